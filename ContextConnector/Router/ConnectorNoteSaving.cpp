// save_note: deduplication, the four authorisation re-checks, the daily write
// budget and the card itself, with compensation on every failure after the
// budget was touched.

#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <charconv>

namespace vesk::connector {

namespace {

constexpr std::string_view kAlreadyPresent =
    "This note was already present in Tavren memory, so no duplicate was created.";
constexpr std::size_t kTitleCharacters = 72;
constexpr double kNoteImportance = 0.8;

struct WriteKeys {
    std::string cache;
    std::string setting;
};

WriteKeys writeKeys(const std::string& clientId, Date now) {
    const std::string day = ConnectorToolRouter::utcDay(now);
    return {clientId + ":" + day, "connector.write_count." + clientId + "." + day};
}

/// An optional sign, then decimal digits; nothing for anything else.
std::optional<std::int64_t> decimal(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

ConnectorToolRouter::SaveOutcome ConnectorToolRouter::saveNote(const std::string& note,
                                                               const ConnectorClientRecord& client,
                                                               std::uint64_t lease,
                                                               const ConnectorClientAuthorizationLease& clientLease,
                                                               Date now) {
    const auto denied = [](Denial denial) {
        SaveOutcome outcome;
        outcome.message = denial.message;
        outcome.denial = std::move(denial);
        return outcome;
    };

    const std::vector<float> vector = embedder_->embed(note);
    if (hasVisibleDuplicate(vector, clientLease)) {
        SaveOutcome outcome;
        outcome.message = std::string(kAlreadyPresent);
        outcome.deduplicated = true;
        return outcome;
    }

    if (auto denial = currentDenial(client, ConnectorGrant::write, lease, clientLease)) return denied(*denial);
    auditAccess(client, "save_note", note, "pending local note write", {}, "connector_write_requested", now,
                clock_->now(), {});
    if (auto denial = currentDenial(client, ConnectorGrant::write, lease, clientLease)) return denied(*denial);

    if (!reserveWrite(client.id, now)) {
        SaveOutcome outcome;
        outcome.message = std::string(ConnectorMessages::writeLimit);
        outcome.writeLimitReached = true;
        return outcome;
    }
    if (auto denial = currentDenial(client, ConnectorGrant::write, lease, clientLease)) {
        releaseWrite(client.id, now);
        return denied(*denial);
    }

    if (beforeNoteCommit_) beforeNoteCommit_();
    const kit::Card card = noteCard(note, client, now);
    const auto undoWrite = [&] {
        try {
            store_->deleteCard(card.id);
        } catch (const std::exception&) {
            // The original failure is the one to report.
        }
        releaseWrite(client.id, now);
    };
    try {
        store_->insertCard(card, {}, {});
    } catch (const std::exception&) {
        undoWrite();
        throw;
    }
    try {
        store_->storeCardEmbedding(card.id, vector);
    } catch (const std::exception&) {
        undoWrite();
        throw;
    }

    if (auto denial = currentDenial(client, ConnectorGrant::write, lease, clientLease)) {
        // A failed delete is reported; the card and its counted write stay.
        store_->deleteCard(card.id);
        releaseWrite(client.id, now);
        return denied(*denial);
    }

    SaveOutcome outcome;
    outcome.message = "Saved to Tavren memory via " + client.name + ".";
    outcome.cardId = card.id;
    return outcome;
}

bool ConnectorToolRouter::hasVisibleDuplicate(const std::vector<float>& vector,
                                              const ConnectorClientAuthorizationLease& clientLease) const {
    // "Already present" must not tell a client anything it could not read
    // itself: only fact cards it may see through its memory grant, under the
    // current cloud-content policy, count. Without that grant, or without a
    // readable policy, every note is written.
    if (!clientLease.grants.contains(ConnectorGrant::memory)) return false;
    const std::optional<kit::CloudContentPolicy> policy = visibility_.current();
    if (!policy) return false;

    const auto hits = store_->searchCardsByVector(vector, noteDuplicateCandidates, std::nullopt,
                                                  std::vector<kit::CardType>{kit::CardType::fact});
    std::vector<std::string> close;
    for (const auto& hit : hits) {
        if (hit.similarity >= noteDuplicateSimilarity) close.push_back(hit.cardId);
    }
    if (close.empty()) return false;
    const auto cards = store_->cards(close);
    return std::any_of(cards.begin(), cards.end(),
                       [&](const kit::Card& card) { return visibility_.allows(card, *policy); });
}

kit::Card ConnectorToolRouter::noteCard(const std::string& note, const ConnectorClientRecord& client,
                                        Date now) const {
    std::string flattened = note;
    std::replace(flattened.begin(), flattened.end(), '\n', ' ');

    kit::Card card;
    card.id = UUIDv7::generate(clock_->now());
    card.createdAt = now.unixMillis();
    card.occurredAt = card.createdAt;
    card.type = kit::CardType::fact;
    card.title = text::prefix(text::trimmingWhitespaceAndNewlines(flattened), kTitleCharacters);
    card.body = note;
    card.importance = kNoteImportance;
    card.pinned = false;
    card.source = kit::CardSource::agent;
    try {
        card.meta = json::write(json::Value{{"connector_client", client.name}}, json::WriteOptions::canonical());
    } catch (const std::exception&) {
        card.meta.reset();
    }
    return card;
}

std::optional<ConnectorToolRouter::Denial> ConnectorToolRouter::currentDenial(
    const ConnectorClientRecord& client, ConnectorGrant requiredGrant, std::uint64_t lease,
    const ConnectorClientAuthorizationLease& clientLease) {
    const auto denial = [](std::optional<ConnectorClientRecord> who, ConnectorDenialReason reason) {
        return Denial{std::move(who), reason, std::string(denialMessage(reason))};
    };
    const auto leaseDenial =
        [&](const std::optional<ConnectorClientRecord>& who) -> std::optional<Denial> {
        if (!runtimeGate_->isCurrent(lease)) return denial(who, ConnectorDenialReason::connectorDisabled);
        switch (registry_->authorizationIndex()->status(clientLease)) {
        case ConnectorClientAuthorizationLeaseStatus::current: return std::nullopt;
        case ConnectorClientAuthorizationLeaseStatus::revoked:
            return denial(std::nullopt, ConnectorDenialReason::badToken);
        case ConnectorClientAuthorizationLeaseStatus::stale: break;
        }
        return denial(who, ConnectorDenialReason::noGrant);
    };

    if (auto first = leaseDenial(client)) return first;
    if (privacy_->isPrivateMode()) return denial(client, ConnectorDenialReason::privateMode);
    std::optional<ConnectorClientRecord> fresh;
    try {
        fresh = registry_->client(clientLease.clientId);
    } catch (const std::exception&) {
        fresh.reset();
    }
    if (!fresh) return denial(std::nullopt, ConnectorDenialReason::badToken);
    if (!fresh->grants.contains(requiredGrant)) return denial(fresh, ConnectorDenialReason::noGrant);
    return leaseDenial(fresh);
}

std::int64_t ConnectorToolRouter::loadWriteCount(const std::string& settingKey) const {
    try {
        const auto stored = store_->setting(settingKey);
        return stored ? decimal(*stored).value_or(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool ConnectorToolRouter::reserveWrite(const std::string& clientId, Date now) {
    const WriteKeys keys = writeKeys(clientId, now);

    // The first reservations of a key share one read of the stored count.
    using Load = std::shared_future<std::int64_t>;
    std::optional<std::promise<std::int64_t>> loader;
    const auto pending = writeState_.withLock([&](WriteCounts& state) -> std::optional<Load> {
        if (state.writeCounts.contains(keys.cache)) return std::nullopt;
        if (const auto running = state.writeCountLoads.find(keys.cache); running != state.writeCountLoads.end()) {
            return running->second;
        }
        loader.emplace();
        auto future = loader->get_future().share();
        state.writeCountLoads.emplace(keys.cache, future);
        return future;
    });
    if (pending) {
        if (loader) loader->set_value(loadWriteCount(keys.setting));
        const std::int64_t loaded = pending->get();
        writeState_.withLock([&](WriteCounts& state) {
            state.writeCountLoads.erase(keys.cache);
            state.writeCounts.try_emplace(keys.cache, loaded);
        });
    }

    // Read, compare and raise in one step, so a concurrent reservation sees
    // this one before the count is stored.
    const auto reserved = writeState_.withLock([&](WriteCounts& state) -> std::optional<std::int64_t> {
        std::int64_t& count = state.writeCounts[keys.cache];
        if (count >= writesPerClientPerUTCDay) return std::nullopt;
        return ++count;
    });
    if (!reserved) return false;
    try {
        store_->setSetting(keys.setting, std::to_string(*reserved));
    } catch (const std::exception&) {
        writeState_.withLock([&](WriteCounts& state) { --state.writeCounts[keys.cache]; });
        throw;
    }
    settleWriteCount(keys.cache, keys.setting, *reserved);
    return true;
}

void ConnectorToolRouter::settleWriteCount(const std::string& cacheKey, const std::string& settingKey,
                                           std::int64_t stored) {
    // Concurrent reservations store their counts in any order; whoever finds
    // the cache moved on after its own write stores the newer count, so the
    // row never ends below the count (which a restart would read).
    for (;;) {
        const std::int64_t current =
            writeState_.read([&](const WriteCounts& state) { return state.writeCounts.at(cacheKey); });
        if (current == stored) return;
        try {
            store_->setSetting(settingKey, std::to_string(current));
        } catch (const std::exception&) {
            return;
        }
        stored = current;
    }
}

void ConnectorToolRouter::releaseWrite(const std::string& clientId, Date now) {
    const WriteKeys keys = writeKeys(clientId, now);
    const auto lowered = writeState_.withLock([&](WriteCounts& state) -> std::optional<std::int64_t> {
        const auto found = state.writeCounts.find(keys.cache);
        if (found == state.writeCounts.end() || found->second <= 0) return std::nullopt;
        return --found->second;
    });
    if (!lowered) return;
    try {
        store_->setSetting(keys.setting, std::to_string(*lowered));
    } catch (const std::exception&) {
        // The stored row still counts the write; so does the cache again.
        writeState_.withLock([&](WriteCounts& state) { ++state.writeCounts[keys.cache]; });
        return;
    }
    settleWriteCount(keys.cache, keys.setting, *lowered);
}

} // namespace vesk::connector
