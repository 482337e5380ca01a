#pragma once

#include "Memory/Knowledge/ConversationIndexRecord.h"
#include "Memory/Knowledge/ProfileRenderer.h"
#include "Memory/Store/DossierRecords.h"
#include "Memory/Store/DuplicateEntityPair.h"
#include "Memory/Store/MemoryStoreError.h"
#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/ActionObservationRecord.h"
#include "VeskKit/Records/ActionSessionRecord.h"
#include "VeskKit/Records/ActionStepRecord.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Records/BlacklistRule.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"
#include "VeskKit/Records/Moment.h"
#include "VeskKit/Records/ProfileConfirmation.h"
#include "VeskKit/Records/ProfileFact.h"
#include "VeskKit/Records/WorkSession.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk::memory {

/// The one interface through which every other part of the system reads and
/// writes memory. Every operation is a blocking call that may run
/// concurrently with any other, from any thread, and may fail with the
/// database's error or the operation's own error; the implementation
/// serialises writes and runs reads in parallel.
///
/// Operations with a body here are defaults for implementations that leave
/// them out; the SQLite store implements every operation itself.
class MemoryStore {
public:
    using CardPredicate = std::function<bool(const kit::Card&)>;

    virtual ~MemoryStore() = default;

    // ---- moments and capture batches -------------------------------------
    virtual void insertMoments(const std::vector<kit::Moment>& moments) = 0;
    /// Default: `upsertSession` for each session in order, then
    /// `insertMoments`; separate calls, not atomic.
    virtual void insertCaptureBatch(const std::vector<kit::Moment>& moments,
                                    const std::vector<kit::WorkSession>& sessions);
    virtual std::int64_t nextMomentSeq() = 0;
    virtual std::vector<kit::Moment> moments(const std::vector<std::string>& ids) = 0;
    virtual std::vector<kit::Moment> moments(ClosedRange range,
                                             const std::optional<std::vector<kit::MomentKind>>& kinds) = 0;
    virtual std::vector<kit::Moment> recentMoments(std::int64_t sinceMillis, int limit) = 0;
    virtual std::vector<kit::Moment> undistilledMoments(std::int64_t before, int limit) = 0;
    virtual void markMomentsDistilled(const std::vector<std::string>& ids, std::int64_t at) = 0;

    // ---- distillation leases and derived card identities ------------------
    /// Default: nothing for an empty list; otherwise a lease made in memory
    /// without any check or storage.
    virtual std::optional<DistillationBatchLease> claimDistillationBatch(const std::vector<std::string>& momentIds,
                                                                         const std::string& ownerId, std::int64_t at,
                                                                         std::int64_t leaseDurationMillis,
                                                                         const std::string& extractorVersion);
    /// Default: does nothing.
    virtual void finishDistillationBatch(const DistillationBatchLease& lease, std::int64_t at);
    /// Default: does nothing.
    virtual void releaseDistillationBatch(const DistillationBatchLease& lease);
    /// Default: true.
    virtual bool claimDerivedCardIdentity(const std::string& identity, const std::string& cardId, std::int64_t at);
    /// Default: does nothing.
    virtual void finishDerivedCardIdentity(const std::string& identity, const std::string& cardId, std::int64_t at);

    // ---- work sessions ----------------------------------------------------
    virtual void upsertSession(const kit::WorkSession& session) = 0;
    virtual std::optional<kit::WorkSession> session(const std::string& id) = 0;
    virtual std::vector<kit::WorkSession> sessions(ClosedRange range) = 0;
    virtual std::optional<kit::WorkSession> openSession() = 0;
    virtual std::vector<kit::Card> cardsForSession(const std::string& sessionId, int limit) = 0;
    virtual std::vector<kit::Moment> momentsForSession(const std::string& sessionId, int limit) = 0;
    virtual void deleteSession(const std::string& id) = 0;

    // ---- cards --------------------------------------------------------------
    virtual void insertCard(const kit::Card& card, const std::vector<std::string>& momentIds,
                            const std::vector<std::string>& entityIds) = 0;
    virtual void insertCardAtomically(const kit::Card& card, const std::vector<std::string>& momentIds,
                                      const std::vector<std::string>& entityIds,
                                      const std::vector<float>& embedding) = 0;
    virtual void updateCard(const kit::Card& card) = 0;
    virtual std::optional<kit::Card> card(const std::string& id) = 0;
    virtual std::optional<kit::Card> exactActiveCard(const std::string& title, const std::string& body) = 0;
    virtual std::vector<kit::Card> cards(const std::vector<std::string>& ids) = 0;
    /// Default: `cards(ids)` keeping cards neither deleted nor superseded,
    /// in the order received.
    virtual std::vector<kit::Card> currentCards(const std::vector<std::string>& ids);
    virtual void supersedeCard(const std::string& oldId, const kit::Card& replacement,
                               const std::vector<std::string>& momentIds,
                               const std::vector<std::string>& entityIds) = 0;
    virtual std::optional<kit::Card> currentCardForClaim(const std::string& claimKey) = 0;
    virtual void supersedeCards(const std::vector<std::string>& ids, const std::string& by) = 0;
    /// Default: false.
    virtual bool insertRollup(const kit::Card& card, const std::vector<kit::Card>& sourceCards);
    /// Default: false.
    virtual bool commitDailySummary(const kit::Card& card, const std::vector<float>& embedding,
                                    const std::string& dayKey, const std::vector<kit::Card>& sourceCards,
                                    const std::vector<kit::WorkSession>& sourceSessions);

    // ---- full-text search ---------------------------------------------------
    virtual std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit,
                                                      const std::optional<ClosedRange>& range,
                                                      const std::optional<std::vector<kit::CardType>>& types) = 0;
    /// Convenience: no range, no types.
    std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit) {
        return searchCardsFTS(query, limit, std::nullopt, std::nullopt);
    }
    /// Default: an empty list.
    virtual std::vector<CardSearchHit> searchHistoricalCardsFTS(const std::string& query, int limit,
                                                                const std::optional<ClosedRange>& range,
                                                                const std::optional<std::vector<kit::CardType>>& types);
    virtual std::vector<MomentSearchHit> searchMomentsFTS(const std::string& query,
                                                          const std::optional<ClosedRange>& range, int limit) = 0;
    /// Default: `searchMomentsFTS` with the limit clamped to 0...24, keeping
    /// the undistilled moments.
    virtual std::vector<MomentSearchHit> searchPendingMomentsFTS(const std::string& query, ClosedRange range,
                                                                 int limit);

    // ---- card reads ---------------------------------------------------------
    virtual std::vector<kit::Card> cardsForEntity(const std::string& entityId, int limit) = 0;
    virtual std::vector<kit::Card> cardsInRange(ClosedRange range,
                                                const std::optional<std::vector<kit::CardType>>& types,
                                                int limit) = 0;
    /// Default: `cardsInRange` over all time with the allowed types, sorted
    /// by `createdAt` then `id`, both descending, cut to the limit.
    virtual std::vector<kit::Card> latestSavedCards(int limit, const std::vector<kit::CardType>& excludingTypes);
    virtual std::int64_t countCardsInRange(ClosedRange range, const std::vector<kit::CardType>& excludingTypes) = 0;

    // ---- task cards ---------------------------------------------------------
    virtual std::vector<kit::Card> taskCards(int limit) = 0;
    virtual bool claimOpenTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at) = 0;
    virtual void releaseOpenTaskTitle(const std::string& cardId) = 0;
    virtual std::int64_t reconcileOpenTaskTitles() = 0;

    // ---- card links, deletion, usage ----------------------------------------
    virtual std::vector<std::string> momentIds(const std::string& cardId) = 0;
    virtual std::vector<std::string> entityIds(const std::string& cardId) = 0;
    virtual void deleteCard(const std::string& id) = 0;
    /// Default: does nothing.
    virtual void recordMemoryUsage(const std::vector<std::string>& cardIDs,
                                   const std::vector<std::string>& profileFactIDs, std::int64_t at);

    // ---- entities -----------------------------------------------------------
    virtual void insertEntity(const kit::Entity& entity) = 0;
    virtual void updateEntity(const kit::Entity& entity) = 0;
    /// Default: fails with MemoryStoreError operationUnavailable and writes
    /// nothing.
    virtual void saveObservedEntity(const kit::Entity& entity, const std::vector<kit::Moment>& sourceMoments,
                                    bool inserting, const std::optional<kit::Entity>& expectedIdentity);
    /// Convenience: no expected identity.
    void saveObservedEntity(const kit::Entity& entity, const std::vector<kit::Moment>& sourceMoments, bool inserting) {
        saveObservedEntity(entity, sourceMoments, inserting, std::nullopt);
    }
    /// Default: nothing.
    virtual std::optional<DossierSourceSnapshot> dossierSourceSnapshot(const std::string& entityID, int cardLimit,
                                                                       std::int64_t at);
    /// Default: false.
    virtual bool commitDossier(const std::string& text, const std::optional<std::string>& metadata,
                               const DossierSourceSnapshot& sourceSnapshot, std::int64_t at);
    /// Default: does nothing.
    virtual void deferDossierRetry(const DossierSourceSnapshot& sourceSnapshot, std::int64_t at);
    virtual std::optional<kit::Entity> entity(const std::string& id) = 0;
    virtual std::vector<kit::Entity> entities(const std::optional<kit::EntityKind>& kind) = 0;
    virtual std::optional<kit::Entity> entityMatching(const std::string& nameOrAlias) = 0;
    /// Default: `entityMatching` for each name in order (checking for
    /// cancellation before each), each entity once, in first-found order.
    virtual std::vector<kit::Entity> entitiesMatching(const std::vector<std::string>& namesOrAliases);
    virtual std::vector<kit::Entity> entityCandidates(const std::string& nameOrAlias) = 0;
    /// Default: an empty list. `allows` may be called from any thread.
    virtual std::vector<GraphEvidenceCandidate> graphEvidence(const std::vector<std::string>& startingAt,
                                                              std::int64_t at, int maxHops,
                                                              const CardPredicate& allows);
    virtual void mergeEntity(const std::string& sourceId, const std::string& targetId, std::int64_t at) = 0;
    virtual std::vector<DuplicateEntityPair> duplicateEntityCandidates(int limit) = 0;

    // ---- edges --------------------------------------------------------------
    virtual bool insertEdge(const kit::Edge& edge) = 0;
    virtual void endEdge(const std::string& id, std::int64_t at) = 0;
    virtual std::vector<kit::Edge> edges(const std::optional<std::int64_t>& activeAt, int limit) = 0;
    virtual std::vector<kit::Edge> edgesTouching(const std::string& entityId,
                                                 const std::optional<std::int64_t>& activeAt) = 0;
    /// Default: `edgesTouching(entityId, activeAt)` keeping the first
    /// min(max(limit, 0), 64) edges.
    virtual std::vector<kit::Edge> edgesTouching(const std::string& entityId,
                                                 const std::optional<std::int64_t>& activeAt, int limit);

    // ---- profile facts and confirmations ------------------------------------
    virtual std::vector<kit::ProfileFact> activeProfileFacts(std::int64_t at) = 0;
    virtual void upsertProfileFact(const kit::ProfileFact& fact) = 0;
    /// Default: false.
    virtual bool confirmProfileFact(const kit::ProfileFact& fact, const std::string& sourceCardId, std::int64_t at);
    /// Default: false.
    virtual bool reviseObservedProfileFact(const kit::ProfileFact& fact, const kit::ProfileFact& replacement,
                                           std::int64_t at);
    virtual void applyProfileFact(const kit::ProfileFact& fact, const std::vector<std::string>& retiringIDs,
                                  std::int64_t at) = 0;
    virtual std::string renderProfile(std::int64_t at, int budgetTokens) = 0;
    /// Default: the active facts at `at`, rendered by the profile renderer.
    virtual ProfileRenderer::Result renderProfile(std::int64_t at, int budgetTokens, const std::string& query,
                                                  const std::vector<kit::ProfileCategory>& prioritizedCategories);
    virtual void retireProfileFact(const std::string& id, std::int64_t at) = 0;
    virtual std::vector<kit::Card> evidenceCards(const std::string& profileFactId) = 0;
    virtual void recordProfileConfirmation(const kit::ProfileConfirmation& confirmation) = 0;
    /// Default: false, writing nothing.
    virtual bool recordProfileConfirmation(const kit::ProfileConfirmation& confirmation,
                                           const kit::ProfileFact& expectedFact);
    virtual std::optional<kit::ProfileConfirmation> pendingProfileConfirmation() = 0;
    virtual void resolveProfileConfirmation(const std::string& id, kit::ProfileConfirmation::Resolution resolution,
                                            std::int64_t at) = 0;

    // ---- embeddings ---------------------------------------------------------
    virtual void storeCardEmbedding(const std::string& cardId, const std::vector<float>& embedding) = 0;
    virtual void storeEntityEmbedding(const std::string& entityId, const std::vector<float>& embedding) = 0;
    virtual std::vector<CardVectorHit> searchCardsByVector(const std::vector<float>& embedding, int limit,
                                                           const std::optional<ClosedRange>& range,
                                                           const std::optional<std::vector<kit::CardType>>& types) = 0;
    virtual std::vector<EntityVectorHit> searchEntitiesByVector(const std::vector<float>& embedding, int limit) = 0;

    // ---- conversations ------------------------------------------------------
    virtual void upsertThread(const kit::AgentThread& thread) = 0;
    virtual void appendMessage(const kit::AgentMessage& message) = 0;
    /// Default: fails with ConversationRequestSettlementError unsupportedStore.
    virtual std::optional<SettledConversationMessage> settleConversationRequest(
        const std::string& acceptedUserMessageID, const kit::AgentMessage& terminal,
        const std::optional<kit::AgentMessage>& answer);
    virtual void appendConversationExchange(const kit::AgentMessage& user, const kit::AgentMessage& assistant) = 0;
    virtual std::optional<kit::AgentThread> thread(const std::string& id) = 0;
    virtual std::optional<kit::AgentThread> latestOpenThread(std::int64_t now, std::int64_t idleCutoffMillis) = 0;
    virtual std::vector<kit::AgentMessage> messages(const std::string& threadId) = 0;
    /// Default: nothing for an empty set; otherwise `messages(threadId)`
    /// keeping those whose id is in the set, in order.
    virtual std::vector<kit::AgentMessage> messages(const std::string& threadId, const std::set<std::string>& ids);
    virtual std::vector<kit::AgentMessage> recentMessages(const std::string& threadId, int limit) = 0;
    virtual void closeThread(const std::string& id, std::int64_t at) = 0;
    virtual std::vector<ConversationSearchHit> searchConversations(const std::string& query,
                                                                   const std::optional<std::string>& excludingThreadId,
                                                                   int limit) = 0;

    // ---- audit, computer-use records, blacklist ----------------------------
    virtual void appendAudit(const kit::AuditLogEntry& entry) = 0;
    virtual std::vector<kit::AuditLogEntry> auditEntries(int limit) = 0;
    virtual void upsertActionSession(const kit::ActionSessionRecord& record) = 0;
    virtual std::optional<kit::ActionSessionRecord> actionSession(const std::string& id) = 0;
    virtual void bindActionSession(const std::string& id, const std::string& threadId) = 0;
    virtual std::vector<kit::ActionSessionRecord> actionSessions(int limit) = 0;
    virtual void upsertActionStep(const kit::ActionStepRecord& record) = 0;
    virtual std::vector<kit::ActionStepRecord> actionSteps(const std::string& sessionId) = 0;
    virtual void upsertActionObservation(const kit::ActionObservationRecord& record) = 0;
    virtual std::vector<kit::ActionObservationRecord> actionObservations(const std::string& sessionId) = 0;
    virtual std::vector<kit::BlacklistRule> blacklistRules() = 0;
    virtual void saveBlacklistRule(const kit::BlacklistRule& rule) = 0;
    virtual void deleteBlacklistRule(const std::string& id) = 0;

    // ---- range deletion, maintenance, settings -----------------------------
    virtual RangeDeletionReport deleteRange(ClosedRange range) = 0;
    /// Default: the present frame and audio paths of `moments(range, all
    /// kinds)`, in moment order.
    virtual AttachmentPaths deletionAttachmentPaths(ClosedRange range);
    virtual void vacuum() = 0;
    virtual std::optional<std::string> setting(const std::string& key) = 0;
    virtual void setSetting(const std::string& key, const std::string& value) = 0;
};

} // namespace vesk::memory
