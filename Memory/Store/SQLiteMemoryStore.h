#pragma once

#include "Base/Concurrency/AsyncStream.h"
#include "Base/Time/Clock.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseWriter.h"
#include "Memory/Store/CardVectorIndex.h"
#include "Memory/Store/KnowledgeImportStore.h"
#include "Memory/Store/MemoryStore.h"
#include "Memory/Store/MemoryStoreError.h"

#include <cstdint>
#include <memory>

namespace vesk::memory {

/// The memory store over the memory database: every role of `MemoryStore`
/// and `KnowledgeImportStore`. It holds only the database writer (and the
/// clock it stamps times with), so one instance is shared by every task and
/// thread: each write is one transaction on the serialised writer, each query
/// (a const member) one deferred read transaction on a reader of the pool,
/// and `vacuum` alone a write outside any transaction. The writer is shared,
/// so a const member reaches it as any other does; const promises only that
/// the operation changes nothing. A failed write leaves the database as it
/// was; errors reach the caller unchanged; nothing is retried or logged here.
///
/// It overrides every default of the roles.
///
/// The operations are implemented one family per source file under
/// Memory/Store/Operations/.
class SQLiteMemoryStore final : public MemoryStore, public KnowledgeImportStore {
public:
    /// Does no I/O. Times the store stamps itself come from
    /// `clock` (Unix milliseconds, rounded half away from zero).
    explicit SQLiteMemoryStore(std::shared_ptr<DatabaseWriter> writer,
                               std::shared_ptr<const Clock> clock = SystemClock::shared());

    /// The database writer the store runs on, shared with the upkeep services.
    const std::shared_ptr<DatabaseWriter>& writer() const { return writer_; }

    /// A live view of the current cards and active profile facts: a first
    /// snapshot at once, then a new one after every committed write that
    /// changes `cards`, `profile_facts` or `profile_fact_sources` and alters
    /// what is visible. Only the newest undelivered snapshot is kept. A failed
    /// read ends the stream with its error; ending the stream stops the
    /// observation.
    AsyncStream<CurrentMemorySnapshot> currentMemorySnapshots();

    /// Closes the database, writer and readers, so its files can be deleted.
    /// Every later operation fails with the database's closed-connection
    /// error; closing again does nothing.
    void closeForErasure();

    // ---- static routines, run inside the caller's write transaction --------

    /// The update of a stored entity with the identity correction, the
    /// dossier fields kept, the lookup rebuilt and, when its names, kind or
    /// deletion change, the dossiers of it and its neighbours invalidated.
    /// RecordNotFoundError when no row has the id. Times come from `clock`.
    static void updateEntityRecord(const kit::Entity& entity, const Clock& clock, Database& db);

    /// Every roll-up card (reflection or day summary) whose lineage lists one
    /// of `sourceCardIDs`, directly or through other roll-ups, in discovery
    /// order; the given identifiers themselves are never part of the result.
    static std::vector<std::string> dependentRollupIDs(const std::vector<std::string>& sourceCardIDs, Database& db);
    /// Withdraws what was derived from the cards `ids` (profile facts, edges,
    /// dossiers, dependent roll-ups) as they are revised (`deleting` false) or
    /// removed. Never changes the rows of `ids` themselves; deletes the
    /// dependent roll-up rows. Throws the database's error.
    static void invalidateCardDerivations(const std::vector<std::string>& ids, std::int64_t at, bool deleting,
                                          Database& db);
    /// Flags the facts sharing a card with the given facts for re-derivation,
    /// invalidates those cards' dossiers and removes their dependent roll-ups.
    static void invalidateProfileDerivations(const std::vector<std::string>& factIDs, Database& db);
    /// Clears the dossier of each existing entity and gives it a fresh source
    /// revision, so that no dossier drafted from older sources can commit.
    static void invalidateDossiers(const std::vector<std::string>& entityIDs, Database& db);
    /// Inserts the card, its links and (when not empty) its embedding inside
    /// the caller's transaction.
    static void insertCardRows(const kit::Card& card, const std::vector<std::string>& momentIds,
                               const std::vector<std::string>& entityIds, const std::vector<float>& embedding,
                               Database& db);
    /// Claims the normalised title for `cardId` inside the caller's
    /// transaction; false for an empty key or one a live open task holds.
    static bool claimTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at, Database& db);
    /// Removes the day summaries naming any of the work sessions, with their
    /// derivations (withdrawn as of `at`); clears the day-summary checkpoint
    /// when it holds one of their days.
    static void invalidateSessionSummaries(const std::vector<std::string>& sessionIDs, std::int64_t at, Database& db);
    /// Sets the day-summary checkpoint ("daily_summary.last_day") to the day
    /// key, stamped `at`.
    static void setDailySummaryCheckpoint(const std::string& dayKey, std::int64_t at, Database& db);
    /// Whether the card's meta marks it as invalidated by an identity
    /// correction.
    static bool isIdentityInvalidated(const kit::Card& card);
    /// The meta to store with a new card: unchanged unless its title and
    /// body mention a name rejected for one of `entityIDs` (the name's tokens
    /// as one run of the card's tokens); then its object with
    /// "_vesk_identity_invalidated" true.
    static std::optional<std::string> identityCheckedMetadata(const kit::Card& card,
                                                              const std::vector<std::string>& entityIDs, Database& db);
    /// Records the aliases `updated` drops from `previous` as rejected (in
    /// `updated`'s meta), fences the moments the entity was observed in and
    /// invalidates the entity's cards that mention a dropped alias, stamped
    /// with `clock`'s time when each statement runs.
    static void recordIdentityCorrection(const kit::Entity& previous, kit::Entity& updated, const Clock& clock,
                                         Database& db);
    /// The names rejected for the entity, earlier rejections first.
    static std::vector<std::string> rejectedAliases(const kit::Entity& entity);
    /// The survivor's meta after absorbing `source`'s rejections (minus names
    /// the survivor bears).
    static std::optional<std::string> mergingIdentityRejections(const kit::Entity& source, const kit::Entity& target);
    /// Removes one card with everything hanging on it, inside the caller's
    /// write transaction.
    static void deleteCard(const std::string& id, std::int64_t at, Database& db);
    /// `deleteCard` for retention deletes (pruning, caps): the roll-ups built
    /// on the card stay, with the card's id taken out of their
    /// "rollup_source_ids"; everything else goes as `deleteCard` removes it.
    static void deleteCardKeepingRollups(const std::string& id, std::int64_t at, Database& db);
    /// Rewrites the "rollup_source_ids" of every roll-up card (deleted and
    /// superseded ones included) that lists `from`: each `from` becomes `to`,
    /// or is dropped when `to` is nothing; the list loses repeats and is
    /// sorted. Other roll-ups are left alone.
    static void rewriteRollupLineage(const std::string& from, const std::optional<std::string>& to, Database& db);
    /// The folder of the memory clean-up's backup copy beside the database
    /// file at `databasePath`: the path with ".before-memory-cleanup" added.
    static std::string cleanupBackupFolder(const std::string& databasePath);
    /// Removes the clean-up's backup copy ("recovery.sqlite" and its journal
    /// companions) of the database `db` is open on, deletes the settings row
    /// naming it and stamps "memory.cleanup.backup_discarded_at" with `at`,
    /// so a backup taken before this write is never put in place. For
    /// deletions whose data must not survive in the copy. Throws the removal's
    /// SystemError (a missing file is no error).
    static void discardCleanupBackup(std::int64_t at, Database& db);
    /// The condition every current-card read embeds (it names `cards`
    /// unaliased): the card is not invalidated by an identity correction and
    /// no profile fact drawn from it awaits re-derivation or has ended by
    /// `nowMillis`, which is written into the text. Touches no database.
    static std::string currentCardEvidenceSQL(std::int64_t nowMillis);
    /// The same with the system clock's current time.
    static std::string currentCardEvidenceSQL();
    /// The FTS5 MATCH expression of free text: its lower-cased letter, mark
    /// and number runs of two or more characters, each quoted, joined with
    /// " OR "; empty when no such run exists. Pure.
    static std::string ftsQuery(std::string_view text);
    /// The "yyyy-MM-dd" keys of the local calendar days a range touches, in
    /// order and without repeats; at least one. Pure.
    static std::vector<std::string> dayKeys(ClosedRange range);

    // The roles' convenience overloads, which the overrides below would hide.
    using CardStore::searchCardsFTS;
    using EntityGraphStore::saveObservedEntity;

    // The overrides of the roles' operations (their contracts are in the role
    // headers), grouped by the source file that implements them.

    // ---- moments and capture batches (Operations/Moments.cpp)
    void insertMoments(const std::vector<kit::Moment>& moments) override;
    void insertCaptureBatch(const std::vector<kit::Moment>& moments, const std::vector<kit::WorkSession>& sessions) override;
    std::int64_t nextMomentSeq() const override;
    std::vector<kit::Moment> moments(const std::vector<std::string>& ids) const override;
    std::vector<kit::Moment> moments(ClosedRange range, const std::optional<std::vector<kit::MomentKind>>& kinds) const override;
    std::vector<kit::Moment> recentMoments(std::int64_t sinceMillis, int limit) const override;
    std::vector<kit::Moment> undistilledMoments(std::int64_t before, int limit) const override;
    void markMomentsDistilled(const std::vector<std::string>& ids, std::int64_t at) override;

    // ---- distillation batch leases (Operations/DistillationLeases.cpp)
    std::optional<DistillationBatchLease> claimDistillationBatch(const std::vector<std::string>& momentIds, const std::string& ownerId, std::int64_t at, std::int64_t leaseDurationMillis, const std::string& extractorVersion) override;
    void finishDistillationBatch(const DistillationBatchLease& lease, std::int64_t at) override;
    void releaseDistillationBatch(const DistillationBatchLease& lease) override;

    // ---- derived card identities (Operations/DerivedCardIdentities.cpp)
    bool claimDerivedCardIdentity(const std::string& identity, const std::string& cardId, std::int64_t at) override;
    void finishDerivedCardIdentity(const std::string& identity, const std::string& cardId, std::int64_t at) override;

    // ---- work sessions (Operations/Sessions.cpp)
    void upsertSession(const kit::WorkSession& session) override;
    std::optional<kit::WorkSession> session(const std::string& id) const override;
    std::vector<kit::WorkSession> sessions(ClosedRange range) const override;
    std::optional<kit::WorkSession> openSession() const override;
    std::vector<kit::Card> cardsForSession(const std::string& sessionId, int limit) const override;
    std::vector<kit::Moment> momentsForSession(const std::string& sessionId, int limit) const override;
    void deleteSession(const std::string& id) override;

    // ---- card writes (Operations/CardWrites.cpp)
    void insertCard(const kit::Card& card, const std::vector<std::string>& momentIds, const std::vector<std::string>& entityIds) override;
    void insertCardAtomically(const kit::Card& card, const std::vector<std::string>& momentIds, const std::vector<std::string>& entityIds, const std::vector<float>& embedding) override;
    void updateCard(const kit::Card& card) override;
    void deleteCard(const std::string& id) override;

    // ---- card supersession and claim keys (Operations/CardSupersession.cpp)
    std::optional<kit::Card> exactActiveCard(const std::string& title, const std::string& body) const override;
    void supersedeCard(const std::string& oldId, const kit::Card& replacement, const std::vector<std::string>& momentIds, const std::vector<std::string>& entityIds) override;
    std::optional<kit::Card> currentCardForClaim(const std::string& claimKey) const override;
    void supersedeCards(const std::vector<std::string>& ids, const std::string& by) override;

    // ---- card reads and usage (Operations/CardReads.cpp)
    std::optional<kit::Card> card(const std::string& id) const override;
    std::vector<kit::Card> cards(const std::vector<std::string>& ids) const override;
    std::vector<kit::Card> currentCards(const std::vector<std::string>& ids) const override;
    std::vector<kit::Card> cardsForEntity(const std::string& entityId, int limit) const override;
    std::vector<kit::Card> cardsInRange(ClosedRange range, const std::optional<std::vector<kit::CardType>>& types, int limit) const override;
    std::vector<kit::Card> latestSavedCards(int limit, const std::vector<kit::CardType>& excludingTypes) const override;
    std::int64_t countCardsInRange(ClosedRange range, const std::vector<kit::CardType>& excludingTypes) const override;
    std::vector<std::string> momentIds(const std::string& cardId) const override;
    std::vector<std::string> entityIds(const std::string& cardId) const override;
    void recordMemoryUsage(const std::vector<std::string>& cardIDs, const std::vector<std::string>& profileFactIDs, std::int64_t at) override;

    // ---- roll-ups and dossiers (Operations/Rollups.cpp)
    bool insertRollup(const kit::Card& card, const std::vector<kit::Card>& sourceCards) override;
    std::optional<DossierSourceSnapshot> dossierSourceSnapshot(const std::string& entityID, int cardLimit, std::int64_t at) const override;
    bool commitDossier(const std::string& text, const std::optional<std::string>& metadata, const DossierSourceSnapshot& sourceSnapshot, std::int64_t at) override;
    void deferDossierRetry(const DossierSourceSnapshot& sourceSnapshot, std::int64_t at) override;
    std::vector<GraphEvidenceCandidate> graphEvidence(const std::vector<std::string>& startingAt, std::int64_t at, int maxHops, const CardPredicate& allows) const override;

    // ---- daily summaries (Operations/DailySummaries.cpp)
    bool commitDailySummary(const kit::Card& card, const std::vector<float>& embedding, const std::string& dayKey, const std::vector<kit::Card>& sourceCards, const std::vector<kit::WorkSession>& sourceSessions) override;

    // ---- full-text search (Operations/FullTextSearch.cpp)
    std::vector<CardSearchHit> searchCardsFTS(const std::string& query, int limit, const std::optional<ClosedRange>& range, const std::optional<std::vector<kit::CardType>>& types) const override;
    std::vector<CardSearchHit> searchHistoricalCardsFTS(const std::string& query, int limit, const std::optional<ClosedRange>& range, const std::optional<std::vector<kit::CardType>>& types) const override;
    std::vector<MomentSearchHit> searchMomentsFTS(const std::string& query, const std::optional<ClosedRange>& range, int limit) const override;
    std::vector<MomentSearchHit> searchPendingMomentsFTS(const std::string& query, ClosedRange range, int limit) const override;

    // ---- task cards and open task title claims (Operations/TaskCards.cpp)
    std::vector<kit::Card> taskCards(int limit) const override;
    bool claimOpenTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at) override;
    void releaseOpenTaskTitle(const std::string& cardId) override;
    bool insertOpenTaskCard(const kit::Card& card, const std::vector<float>& embedding, std::int64_t at) override;
    std::int64_t reconcileOpenTaskTitles() override;

    // ---- entities and name lookup (Operations/Entities.cpp)
    void insertEntity(const kit::Entity& entity) override;
    void updateEntity(const kit::Entity& entity) override;
    std::optional<kit::Entity> entity(const std::string& id) const override;
    std::vector<kit::Entity> entities(const std::optional<kit::EntityKind>& kind) const override;
    std::optional<kit::Entity> entityMatching(const std::string& nameOrAlias) const override;
    std::vector<kit::Entity> entitiesMatching(const std::vector<std::string>& namesOrAliases) const override;
    std::vector<kit::Entity> entityCandidates(const std::string& nameOrAlias) const override;

    // ---- observed entities (Operations/ObservedEntities.cpp)
    void saveObservedEntity(const kit::Entity& entity, const std::vector<kit::Moment>& sourceMoments, bool inserting, const std::optional<kit::Entity>& expectedIdentity) override;

    // ---- entity merge and duplicate candidates (Operations/EntityMerge.cpp)
    void mergeEntity(const std::string& sourceId, const std::string& targetId, std::int64_t at) override;
    std::vector<DuplicateEntityPair> duplicateEntityCandidates(int limit) const override;

    // ---- edges (Operations/Edges.cpp)
    bool insertEdge(const kit::Edge& edge) override;
    void endEdge(const std::string& id, std::int64_t at) override;
    std::vector<kit::Edge> edges(const std::optional<std::int64_t>& activeAt, int limit) const override;
    std::vector<kit::Edge> edgesTouching(const std::string& entityId, const std::optional<std::int64_t>& activeAt) const override;
    std::vector<kit::Edge> edgesTouching(const std::string& entityId, const std::optional<std::int64_t>& activeAt, int limit) const override;

    // ---- profile facts (Operations/ProfileFacts.cpp)
    std::vector<kit::ProfileFact> activeProfileFacts(std::int64_t at) const override;
    void upsertProfileFact(const kit::ProfileFact& fact) override;
    bool confirmProfileFact(const kit::ProfileFact& fact, const std::string& sourceCardId, std::int64_t at) override;
    bool reviseObservedProfileFact(const kit::ProfileFact& fact, const kit::ProfileFact& replacement, std::int64_t at) override;
    void applyProfileFact(const kit::ProfileFact& fact, const std::vector<std::string>& retiringIDs, std::int64_t at) override;
    std::string renderProfile(std::int64_t at, int budgetTokens) const override;
    ProfileRenderer::Result renderProfile(std::int64_t at, int budgetTokens, const std::string& query, const std::vector<kit::ProfileCategory>& prioritizedCategories) const override;
    void retireProfileFact(const std::string& id, std::int64_t at) override;
    std::vector<kit::Card> evidenceCards(const std::string& profileFactId) const override;

    // ---- profile confirmations (Operations/ProfileConfirmations.cpp)
    void recordProfileConfirmation(const kit::ProfileConfirmation& confirmation) override;
    bool recordProfileConfirmation(const kit::ProfileConfirmation& confirmation, const kit::ProfileFact& expectedFact) override;
    std::optional<kit::ProfileConfirmation> pendingProfileConfirmation() const override;
    void resolveProfileConfirmation(const std::string& id, kit::ProfileConfirmation::Resolution resolution, std::int64_t at) override;

    // ---- embeddings and vector search (Operations/Embeddings.cpp)
    void storeCardEmbedding(const std::string& cardId, const std::vector<float>& embedding) override;
    void storeEntityEmbedding(const std::string& entityId, const std::vector<float>& embedding) override;
    std::vector<CardVectorHit> searchCardsByVector(const std::vector<float>& embedding, int limit, const std::optional<ClosedRange>& range, const std::optional<std::vector<kit::CardType>>& types) const override;
    std::vector<EntityVectorHit> searchEntitiesByVector(const std::vector<float>& embedding, int limit) const override;

    // ---- agent threads and messages (Operations/Conversations.cpp)
    void upsertThread(const kit::AgentThread& thread) override;
    void appendMessage(const kit::AgentMessage& message) override;
    std::optional<kit::AgentThread> thread(const std::string& id) const override;
    std::optional<kit::AgentThread> latestOpenThread(std::int64_t now, std::int64_t idleCutoffMillis) const override;
    std::vector<kit::AgentMessage> messages(const std::string& threadId) const override;
    std::vector<kit::AgentMessage> messages(const std::string& threadId, const std::set<std::string>& ids) const override;
    std::vector<kit::AgentMessage> recentMessages(const std::string& threadId, int limit) const override;
    void closeThread(const std::string& id, std::int64_t at) override;

    // ---- conversation request settlement (Operations/ConversationSettlement.cpp)
    std::optional<SettledConversationMessage> settleConversationRequest( const std::string& acceptedUserMessageID, const kit::AgentMessage& terminal, const std::optional<kit::AgentMessage>& answer) override;
    void appendConversationExchange(const kit::AgentMessage& user, const kit::AgentMessage& assistant) override;

    // ---- conversation search (Operations/ConversationSearch.cpp)
    std::vector<ConversationSearchHit> searchConversations(const std::string& query, const std::optional<std::string>& excludingThreadId, int limit) const override;
    std::vector<ConversationSearchHit> searchConversations(const std::string& query, const std::optional<std::string>& excludingThreadId, const std::optional<ClosedRange>& range, int limit) const override;

    // ---- audit log, computer-use records and blacklist rules (Operations/AuditAndActions.cpp)
    void appendAudit(const kit::AuditLogEntry& entry) override;
    std::vector<kit::AuditLogEntry> auditEntries(int limit) const override;
    void upsertActionSession(const kit::ActionSessionRecord& record) override;
    std::optional<kit::ActionSessionRecord> actionSession(const std::string& id) const override;
    void bindActionSession(const std::string& id, const std::string& threadId) override;
    std::vector<kit::ActionSessionRecord> actionSessions(int limit) const override;
    void upsertActionStep(const kit::ActionStepRecord& record) override;
    std::vector<kit::ActionStepRecord> actionSteps(const std::string& sessionId) const override;
    void upsertActionObservation(const kit::ActionObservationRecord& record) override;
    std::vector<kit::ActionObservationRecord> actionObservations(const std::string& sessionId) const override;
    std::vector<kit::BlacklistRule> blacklistRules() const override;
    void saveBlacklistRule(const kit::BlacklistRule& rule) override;
    void deleteBlacklistRule(const std::string& id) override;

    // ---- range deletion (Operations/RangeDeletion.cpp)
    RangeDeletionReport deleteRange(ClosedRange range) override;
    AttachmentPaths deletionAttachmentPaths(ClosedRange range) const override;

    // ---- settings and maintenance (Operations/Maintenance.cpp)
    void vacuum() override;
    std::optional<std::string> setting(const std::string& key) const override;
    void setSetting(const std::string& key, const std::string& value) override;

    // ---- knowledge import bookkeeping (Operations/KnowledgeImports.cpp)
    std::optional<kit::KnowledgeImportRecord> completedKnowledgeImport(const std::string& contentHash) const override;
    void saveKnowledgeImport(const kit::KnowledgeImportRecord& record) override;
    std::vector<kit::KnowledgeImportRecord> recentKnowledgeImports(int limit) const override;
    void insertImportedCard(const kit::Card& card, const std::string& importId, const std::vector<std::string>& entityIds) override;
    void supersedeImportedCard(const std::string& oldId, const kit::Card& replacement, const std::string& importId, const std::vector<std::string>& entityIds) override;
    void insertImportedProfileFact(const kit::ProfileFact& fact, const std::string& importId) override;
    void replaceImportedProfileFact(const std::string& oldId, const kit::ProfileFact& replacement, const std::string& importId, std::int64_t at) override;
    void insertImportedEntity(const kit::Entity& entity, const std::string& importId) override;
    KnowledgeImportUndoReport undoKnowledgeImports(const std::vector<std::string>& ids) override;

private:
    /// Now, in Unix milliseconds.
    std::int64_t nowMillis() const;
    /// The profile facts active at `at` (not flagged, started, not ended), by
    /// weight descending, read inside the caller's access.
    static std::vector<kit::ProfileFact> activeProfileFacts(Database& db, std::int64_t at);
    /// Appends a profile snapshot stamped `at` when the profile rendered at
    /// `at` differs from the latest one, inside the caller's write.
    void snapshotProfileIfChanged(std::int64_t at, Database& db) const;
    /// Rebuilds the thread's recall index row from its 40 latest messages and
    /// its prior row, inside the caller's write; leaves the row as it is
    /// when the builder yields nothing, and writes nothing for a missing
    /// thread.
    static void refreshConversationIndex(Database& db, const std::string& threadId, std::int64_t updatedAt);

    std::shared_ptr<DatabaseWriter> writer_;
    std::shared_ptr<const Clock> clock_;
    /// The card vectors in memory for vector search, marked out of date by
    /// every committed write to `card_vectors`.
    std::shared_ptr<CardVectorIndex> cardVectors_ = std::make_shared<CardVectorIndex>();
    DatabaseObservation cardVectorsObservation_;
};

} // namespace vesk::memory
