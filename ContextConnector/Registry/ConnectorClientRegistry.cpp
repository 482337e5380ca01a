#include "ContextConnector/Registry/ConnectorClientRegistry.h"

#include "Base/Crypto/CryptoError.h"
#include "Base/Crypto/Hex.h"
#include "Base/Crypto/Random.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Diagnostics/VeskLog.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

#include <algorithm>
#include <map>

namespace vesk::connector {

namespace {

constexpr std::int64_t kMarkSeenInterval = 60'000;

std::string encodeList(const std::vector<ConnectorClientRecord>& records) {
    json::Value array = json::Value::array();
    for (const auto& record : records) array.push_back(record);
    return json::write(array, json::WriteOptions::canonical());
}

std::optional<std::vector<ConnectorClientRecord>> decodeList(const std::string& text) {
    try {
        return json::decode<std::vector<ConnectorClientRecord>>(json::parse(text));
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace

ConnectorRegistryError::ConnectorRegistryError(Case errorCase)
    : CaseError(errorCase, "The stored connector clients could not be read. Reset the connector to pair clients "
                           "again; the stored list has been kept.") {}

ConnectorClientRegistry::ConnectorClientRegistry(std::shared_ptr<ConnectorClientStore> store,
                                                 std::shared_ptr<ConnectorTokenVault> vault,
                                                 std::shared_ptr<ConnectorAuthorizationIndex> authorizationIndex,
                                                 TokenGenerator tokenGenerator, Hook beforeMarkSeenPersist)
    : store_(std::move(store)), vault_(std::move(vault)), authorizationIndex_(std::move(authorizationIndex)),
      tokenGenerator_(std::move(tokenGenerator)), beforeMarkSeenPersist_(std::move(beforeMarkSeenPersist)) {}

std::string ConnectorClientRegistry::randomToken() {
    try {
        return crypto::hexEncode(crypto::randomBytes(32));
    } catch (const crypto::CryptoError&) {
        throw kit::KeychainStore::KeychainError(-1);
    }
}

// ---- loading --------------------------------------------------------------

void ConnectorClientRegistry::loadIfNeeded() {
    enum class Step { done, load, wait };
    std::uint64_t attempt = 0;
    const Step step = state_.withLock([&](State& s) {
        if (s.loadState == LoadState::loaded) return Step::done;
        if (s.loadState == LoadState::loading) {
            attempt = s.loadAttempt;
            return Step::wait;
        }
        s.loadState = LoadState::loading;
        s.loadAttempt += 1;
        return Step::load;
    });
    if (step == Step::done) return;
    if (step == Step::load) {
        load();
        return;
    }
    const std::exception_ptr failure = state_.waitUntil(
        [](const State& s) { return s.loadState != LoadState::loading; },
        [&](State& s) { return s.loadAttempt == attempt ? s.lastLoadError : std::exception_ptr(); });
    if (failure) std::rethrow_exception(failure);
}

void ConnectorClientRegistry::load() {
    try {
        const auto stored = store_->setting(std::string(clientsSettingKey));
        std::optional<std::vector<ConnectorClientRecord>> decoded;
        bool unreadable = false;
        if (stored) {
            decoded = decodeList(*stored);
            if (!decoded) {
                // Keep what cannot be read: a copy beside it, and no write
                // over it until the user resets the connector.
                unreadable = true;
                if (store_->setting(std::string(clientsBackupSettingKey)) != stored) {
                    store_->setSetting(std::string(clientsBackupSettingKey), *stored);
                }
                kit::VeskLog::core().error(
                    "[connector] stored clients are unreadable; kept, and changes are refused until a reset");
            }
        }
        state_.withLock([&](State& s) {
            s.storedValueUnreadable = unreadable;
            if (decoded) {
                s.records = std::move(*decoded);
                s.mutationRevision += 1;
            }
        });
    } catch (...) {
        state_.withLock([&](State& s) {
            s.loadState = LoadState::notLoaded;
            s.lastLoadError = std::current_exception();
        });
        throw;
    }
    rebuildIndex();
    state_.withLock([](State& s) {
        s.loadState = LoadState::loaded;
        s.lastLoadError = nullptr;
    });
}

void ConnectorClientRegistry::requireWritable() {
    if (state_.read([](const State& s) { return s.storedValueUnreadable; })) {
        throw ConnectorRegistryError(ConnectorRegistryErrorCase::storedClientsUnreadable);
    }
}

// ---- shared steps ---------------------------------------------------------

void ConnectorClientRegistry::writeList(const std::vector<ConnectorClientRecord>& records) {
    store_->setSetting(std::string(clientsSettingKey), encodeList(records));
}

void ConnectorClientRegistry::writeUntilStable() {
    for (;;) {
        const auto [revision, records] = state_.read([](const State& s) {
            return std::pair{s.mutationRevision, s.records};
        });
        writeList(records);
        if (state_.read([&](const State& s) { return s.mutationRevision == revision; })) return;
    }
}

void ConnectorClientRegistry::rebuildIndex() {
    for (;;) {
        const auto [revision, records] = state_.read([](const State& s) {
            return std::pair{s.mutationRevision, s.records};
        });
        std::map<std::string, std::string> tokens;
        std::map<std::string, ConnectorGrantSet> grants;
        for (const auto& record : records) {
            if (auto token = vault_->token(record.id)) {
                tokens[record.id] = std::move(*token);
                grants[record.id] = record.grants;
            }
        }
        if (state_.read([&](const State& s) { return s.mutationRevision == revision; })) {
            authorizationIndex_->replace(tokens, grants);
            return;
        }
    }
}

bool ConnectorClientRegistry::hasRecord(const std::string& id) {
    return state_.read([&](const State& s) {
        return std::any_of(s.records.begin(), s.records.end(), [&](const auto& r) { return r.id == id; });
    });
}

bool ConnectorClientRegistry::removeRecords(const std::string& id) {
    return state_.withLock([&](State& s) {
        const auto removed = std::erase_if(s.records, [&](const auto& r) { return r.id == id; });
        if (removed > 0) s.mutationRevision += 1;
        return removed > 0;
    });
}

// ---- operations -----------------------------------------------------------

std::vector<ConnectorClientRecord> ConnectorClientRegistry::clients() {
    loadIfNeeded();
    requireWritable();
    auto records = state_.read([](const State& s) { return s.records; });
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    return records;
}

std::optional<ConnectorClientRecord> ConnectorClientRegistry::client(const std::string& id) {
    loadIfNeeded();
    return state_.read([&](const State& s) -> std::optional<ConnectorClientRecord> {
        for (const auto& record : s.records) {
            if (record.id == id) return record;
        }
        return std::nullopt;
    });
}

ConnectorPairingResult ConnectorClientRegistry::pair(const std::string& name, ConnectorClientType type,
                                                     const ConnectorGrantSet& grants, Date now) {
    if (type == ConnectorClientType::chatGPT) throw ConnectorInputError::invalid("client_type");
    loadIfNeeded();
    requireWritable();
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty()) throw ConnectorInputError::missing("name");
    const std::string token = tokenGenerator_();

    ConnectorClientRecord record;
    record.name = text::prefix(trimmed, 80);
    record.createdAt = now.unixMillis();
    record.id = UUIDv7::generate();
    record.type = type;
    record.grants = grants;

    vault_->store(token, record.id);
    state_.withLock([&](State& s) {
        s.records.push_back(record);
        s.mutationRevision += 1;
    });
    try {
        writeUntilStable();
    } catch (...) {
        removeRecords(record.id);
        vault_->remove(record.id);
        throw;
    }
    rebuildIndex();

    json::Value detail{{"client", record.name},
                       {"client_id", record.id},
                       {"grants", sortedRawValues(record.grants)},
                       {"type", std::string(toString(record.type))}};
    try {
        store_->appendAudit(kit::AuditLogEntry(UUIDv7::generate(), now.unixMillis(), "connector_client_paired",
                                               std::nullopt, {}, compactAuditDetail(detail)));
    } catch (...) {
        const std::exception_ptr auditError = std::current_exception();
        authorizationIndex_->remove(record.id);
        vault_->remove(record.id);
        removeRecords(record.id);
        try {
            writeUntilStable();
        } catch (...) {
            // The audit error is the one reported.
        }
        std::rethrow_exception(auditError);
    }
    return ConnectorPairingResult{record, token};
}

ConnectorPairingResult ConnectorClientRegistry::regenerateToken(const std::string& clientId) {
    loadIfNeeded();
    requireWritable();
    if (!hasRecord(clientId)) throw ConnectorInputError::invalid("client_id");
    writeUntilStable();
    const std::uint64_t revision = state_.read([](const State& s) { return s.mutationRevision; });
    const std::string token = tokenGenerator_();

    authorizationIndex_->remove(clientId);
    vault_->remove(clientId);
    auto unchanged = [&] {
        return state_.read([&](const State& s) { return s.mutationRevision == revision; }) && hasRecord(clientId);
    };
    if (!unchanged()) throw ConnectorInputError::invalid("client_id");
    vault_->store(token, clientId);
    if (!unchanged()) {
        authorizationIndex_->remove(clientId);
        vault_->remove(clientId);
        throw ConnectorInputError::invalid("client_id");
    }
    rebuildIndex();
    auto record = client(clientId);
    if (!record) throw ConnectorInputError::invalid("client_id");
    return ConnectorPairingResult{*record, token};
}

void ConnectorClientRegistry::updateGrants(const std::string& clientId, const ConnectorGrantSet& grants) {
    loadIfNeeded();
    requireWritable();
    auto [revision, copy, held] = state_.read([&](const State& s) {
        auto records = s.records;
        std::optional<ConnectorGrantSet> previous;
        for (auto& record : records) {
            if (record.id == clientId) {
                previous = record.grants;
                record.grants = grants;
                break;
            }
        }
        return std::tuple{s.mutationRevision, records, previous};
    });
    if (!held) throw ConnectorInputError::invalid("client_id");
    const bool narrowing = std::includes(held->begin(), held->end(), grants.begin(), grants.end());

    if (narrowing) {
        // The narrower set applies at once, before it is stored.
        state_.withLock([&](State& s) {
            s.records = copy;
            s.mutationRevision += 1;
        });
        authorizationIndex_->updateGrants(clientId, grants);
        try {
            writeUntilStable();
        } catch (...) {
            // A narrowing that cannot be stored must not be undone by a
            // restart: the client loses access entirely instead.
            authorizationIndex_->remove(clientId);
            vault_->remove(clientId);
            throw;
        }
        return;
    }

    writeList(copy);
    const bool applied = state_.withLock([&](State& s) {
        if (s.mutationRevision != revision) return false;
        s.records = copy;
        s.mutationRevision += 1;
        return true;
    });
    if (applied) {
        authorizationIndex_->updateGrants(clientId, grants);
    } else {
        writeUntilStable();
    }
}

void ConnectorClientRegistry::revoke(const std::string& clientId, Date now) {
    loadIfNeeded();
    requireWritable();
    const auto record = client(clientId);
    if (!record) return;
    authorizationIndex_->remove(clientId);
    vault_->remove(clientId);
    removeRecords(clientId);
    writeUntilStable();
    rebuildIndex();
    json::Value detail{{"client", record->name}, {"client_id", clientId}};
    try {
        store_->appendAudit(kit::AuditLogEntry(UUIDv7::generate(), now.unixMillis(), "connector_client_revoked",
                                               std::nullopt, {}, compactAuditDetail(detail)));
    } catch (...) {
        // The revocation stands without its audit entry.
    }
}

std::optional<ConnectorResolvedClient> ConnectorClientRegistry::resolve(
    const std::optional<std::string>& authorizationHeader) {
    loadIfNeeded();
    const auto [authentication, lease] = authorizationIndex_->authenticateWithLease(authorizationHeader);
    if (!authentication.clientId || !lease) return std::nullopt;
    auto record = client(*authentication.clientId);
    if (!record) return std::nullopt;
    return ConnectorResolvedClient{std::move(*record), *lease};
}

void ConnectorClientRegistry::markSeen(const std::string& clientId, Date now) {
    loadIfNeeded();
    requireWritable();
    const std::int64_t nowMillis = now.unixMillis();
    struct Plan {
        std::uint64_t revision = 0;
        std::vector<ConnectorClientRecord> copy;
        std::size_t position = 0;
        bool write = false;
    };
    Plan plan = state_.read([&](const State& s) {
        Plan p;
        p.revision = s.mutationRevision;
        p.copy = s.records;
        for (std::size_t i = 0; i < p.copy.size(); ++i) {
            if (p.copy[i].id != clientId) continue;
            if (nowMillis - p.copy[i].lastSeenAt.value_or(0) < kMarkSeenInterval) return p;
            p.copy[i].lastSeenAt = nowMillis;
            p.position = i;
            p.write = true;
            return p;
        }
        return p;
    });
    if (!plan.write) return;
    if (beforeMarkSeenPersist_) beforeMarkSeenPersist_();
    writeList(plan.copy);
    const bool applied = state_.withLock([&](State& s) {
        if (s.mutationRevision != plan.revision || plan.position >= s.records.size()) return false;
        const auto& current = s.records[plan.position];
        if (current.id != clientId || current.grants != plan.copy[plan.position].grants) return false;
        s.records = plan.copy;
        s.mutationRevision += 1;
        return true;
    });
    if (!applied) writeUntilStable();
}

void ConnectorClientRegistry::resetClients() {
    loadIfNeeded();
    if (!state_.read([](const State& s) { return s.storedValueUnreadable; })) return;
    writeList({});
    state_.withLock([](State& s) {
        s.records.clear();
        s.mutationRevision += 1;
        s.storedValueUnreadable = false;
    });
    writeUntilStable();
    rebuildIndex();
}

} // namespace vesk::connector
