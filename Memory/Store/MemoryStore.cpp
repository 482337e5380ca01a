// Default bodies of the memory store's interface, for implementations that
// leave these operations out.

#include "Memory/Store/MemoryStore.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Memory/Store/MemoryStoreError.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace vesk::memory {

using namespace kit;

void MemoryStore::insertCaptureBatch(const std::vector<Moment>& moments, const std::vector<WorkSession>& sessions) {
    for (const auto& s : sessions) upsertSession(s);
    insertMoments(moments);
}

std::optional<DistillationBatchLease> MemoryStore::claimDistillationBatch(const std::vector<std::string>& momentIds,
                                                                          const std::string& ownerId, std::int64_t at,
                                                                          std::int64_t leaseDurationMillis,
                                                                          const std::string& extractorVersion) {
    if (momentIds.empty()) return std::nullopt;
    DistillationBatchLease lease;
    lease.id = UUIDv7::generate();
    lease.ownerId = ownerId;
    lease.momentIds = momentIds;
    lease.claimedAt = at;
    lease.expiresAt = at + std::max<std::int64_t>(leaseDurationMillis, 1);
    lease.extractorVersion = extractorVersion;
    return lease;
}

void MemoryStore::finishDistillationBatch(const DistillationBatchLease&, std::int64_t) {}

void MemoryStore::releaseDistillationBatch(const DistillationBatchLease&) {}

bool MemoryStore::claimDerivedCardIdentity(const std::string&, const std::string&, std::int64_t) { return true; }

void MemoryStore::finishDerivedCardIdentity(const std::string&, const std::string&, std::int64_t) {}

std::vector<Card> MemoryStore::currentCards(const std::vector<std::string>& ids) {
    std::vector<Card> out;
    for (auto& c : cards(ids)) {
        if (!c.deletedAt && !c.supersededBy) out.push_back(std::move(c));
    }
    return out;
}

bool MemoryStore::insertRollup(const Card&, const std::vector<Card>&) { return false; }

bool MemoryStore::commitDailySummary(const Card&, const std::vector<float>&, const std::string&,
                                     const std::vector<Card>&, const std::vector<WorkSession>&) {
    return false;
}

std::vector<CardSearchHit> MemoryStore::searchHistoricalCardsFTS(const std::string&, int,
                                                                 const std::optional<ClosedRange>&,
                                                                 const std::optional<std::vector<CardType>>&) {
    return {};
}

std::vector<MomentSearchHit> MemoryStore::searchPendingMomentsFTS(const std::string& query, ClosedRange range,
                                                                  int limit) {
    std::vector<MomentSearchHit> out;
    for (auto& hit : searchMomentsFTS(query, range, std::clamp(limit, 0, 24))) {
        if (!hit.moment.distilledAt) out.push_back(std::move(hit));
    }
    return out;
}

std::vector<Card> MemoryStore::latestSavedCards(int limit, const std::vector<CardType>& excludingTypes) {
    if (limit < 1) return {};
    std::vector<CardType> allowed;
    for (CardType type : kAllCardTypes) {
        if (std::find(excludingTypes.begin(), excludingTypes.end(), type) == excludingTypes.end()) {
            allowed.push_back(type);
        }
    }
    auto result = cardsInRange(ClosedRange{0, std::numeric_limits<std::int64_t>::max()}, allowed,
                               std::numeric_limits<int>::max());
    std::sort(result.begin(), result.end(), [](const Card& a, const Card& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.id > b.id;
    });
    if (result.size() > static_cast<std::size_t>(limit)) result.resize(static_cast<std::size_t>(limit));
    return result;
}

void MemoryStore::recordMemoryUsage(const std::vector<std::string>&, const std::vector<std::string>&, std::int64_t) {}

void MemoryStore::saveObservedEntity(const Entity&, const std::vector<Moment>&, bool, const std::optional<Entity>&) {
    throw MemoryStoreError::operationUnavailable("saveObservedEntity");
}

std::optional<DossierSourceSnapshot> MemoryStore::dossierSourceSnapshot(const std::string&, int, std::int64_t) {
    return std::nullopt;
}

bool MemoryStore::commitDossier(const std::string&, const std::optional<std::string>&, const DossierSourceSnapshot&,
                                std::int64_t) {
    return false;
}

void MemoryStore::deferDossierRetry(const DossierSourceSnapshot&, std::int64_t) {}

std::vector<Entity> MemoryStore::entitiesMatching(const std::vector<std::string>& namesOrAliases) {
    std::vector<Entity> out;
    std::unordered_set<std::string> seen;
    for (const auto& name : namesOrAliases) {
        checkCancellation();
        auto found = entityMatching(name);
        if (found && seen.insert(found->id).second) out.push_back(std::move(*found));
    }
    return out;
}

std::vector<GraphEvidenceCandidate> MemoryStore::graphEvidence(const std::vector<std::string>&, std::int64_t, int,
                                                               const CardPredicate&) {
    return {};
}

std::vector<Edge> MemoryStore::edgesTouching(const std::string& entityId, const std::optional<std::int64_t>& activeAt,
                                             int limit) {
    auto result = edgesTouching(entityId, activeAt);
    const auto keep = static_cast<std::size_t>(std::min(std::max(limit, 0), 64));
    if (result.size() > keep) result.resize(keep);
    return result;
}

bool MemoryStore::confirmProfileFact(const ProfileFact&, const std::string&, std::int64_t) { return false; }

bool MemoryStore::reviseObservedProfileFact(const ProfileFact&, const ProfileFact&, std::int64_t) { return false; }

ProfileRenderer::Result MemoryStore::renderProfile(std::int64_t, int, const std::string&,
                                                   const std::vector<ProfileCategory>&) {
    // Rendering ranks and budgets the facts with the profile renderer, which
    // is not part of this build yet.
    throw MemoryStoreError::operationUnavailable("renderProfile with a query");
}

bool MemoryStore::recordProfileConfirmation(const ProfileConfirmation&, const ProfileFact&) { return false; }

std::optional<SettledConversationMessage> MemoryStore::settleConversationRequest(const std::string&,
                                                                                 const AgentMessage&,
                                                                                 const std::optional<AgentMessage>&) {
    throw ConversationRequestSettlementError(ConversationRequestSettlementError::Case::unsupportedStore);
}

std::vector<AgentMessage> MemoryStore::messages(const std::string& threadId, const std::set<std::string>& ids) {
    if (ids.empty()) return {};
    std::vector<AgentMessage> out;
    for (auto& message : messages(threadId)) {
        if (ids.contains(message.id)) out.push_back(std::move(message));
    }
    return out;
}

AttachmentPaths MemoryStore::deletionAttachmentPaths(ClosedRange range) {
    AttachmentPaths paths;
    for (const auto& moment : moments(range, std::nullopt)) {
        if (moment.framePath) paths.frames.push_back(*moment.framePath);
        if (moment.audioPath) paths.audio.push_back(*moment.audioPath);
    }
    return paths;
}

} // namespace vesk::memory
