// The default bodies of the store interface, as a store that implements
// only the operations without a default sees them.

#include "Base/Concurrency/Cancellation.h"
#include "Memory/Store/MemoryStore.h"
#include "Memory/Store/MemoryStoreError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk::memory {
namespace {

using namespace kit;

[[noreturn]] void unused(const char* operation) { throw std::logic_error(std::string("not scripted: ") + operation); }

/// A store with every operation that has no default: the few the defaults
/// call are scripted and recorded, the rest are never reached.
class MinimalStore final : public MemoryStore {
public:
    std::vector<std::string> calls;
    std::vector<MomentSearchHit> momentHits;
    int askedMomentLimit = -1;
    std::vector<Edge> touchingEdges;
    std::vector<Card> storedCards;
    std::optional<std::vector<CardType>> askedTypes;
    std::vector<AgentMessage> threadMessages;
    std::vector<Moment> rangeMoments;
    std::map<std::string, Entity> entitiesByName;

    void upsertSession(const WorkSession& s) override { calls.push_back("session:" + s.id); }
    void insertMoments(const std::vector<Moment>& moments) override {
        calls.push_back("moments:" + std::to_string(moments.size()));
    }
    std::vector<MomentSearchHit> searchMomentsFTS(const std::string&, const std::optional<ClosedRange>&,
                                                  int limit) override {
        askedMomentLimit = limit;
        return momentHits;
    }
    std::vector<Edge> edgesTouching(const std::string&, const std::optional<std::int64_t>&) override {
        return touchingEdges;
    }
    using MemoryStore::edgesTouching;
    std::vector<Card> cards(const std::vector<std::string>&) override { return storedCards; }
    std::vector<Card> cardsInRange(ClosedRange, const std::optional<std::vector<CardType>>& types, int) override {
        askedTypes = types;
        return storedCards;
    }
    std::vector<AgentMessage> messages(const std::string&) override { return threadMessages; }
    using MemoryStore::messages;
    using MemoryStore::recordProfileConfirmation;
    using MemoryStore::saveObservedEntity;
    std::vector<Moment> moments(const std::vector<std::string>&) override { unused("moments"); }
    std::vector<Moment> moments(ClosedRange, const std::optional<std::vector<MomentKind>>&) override {
        return rangeMoments;
    }
    std::optional<Entity> entityMatching(const std::string& name) override {
        if (auto it = entitiesByName.find(name); it != entitiesByName.end()) return it->second;
        return std::nullopt;
    }

    std::int64_t nextMomentSeq() override { unused("nextMomentSeq"); }
    std::vector<kit::Moment> recentMoments(std::int64_t, int) override { unused("recentMoments"); }
    std::vector<kit::Moment> undistilledMoments(std::int64_t, int) override { unused("undistilledMoments"); }
    void markMomentsDistilled(const std::vector<std::string>&, std::int64_t) override { unused("markMomentsDistilled"); }
    std::optional<kit::WorkSession> session(const std::string&) override { unused("session"); }
    std::vector<kit::WorkSession> sessions(ClosedRange) override { unused("sessions"); }
    std::optional<kit::WorkSession> openSession() override { unused("openSession"); }
    std::vector<kit::Card> cardsForSession(const std::string&, int) override { unused("cardsForSession"); }
    std::vector<kit::Moment> momentsForSession(const std::string&, int) override { unused("momentsForSession"); }
    void deleteSession(const std::string&) override { unused("deleteSession"); }
    void insertCard(const kit::Card&, const std::vector<std::string>&, const std::vector<std::string>&) override { unused("insertCard"); }
    void insertCardAtomically(const kit::Card&, const std::vector<std::string>&, const std::vector<std::string>&, const std::vector<float>&) override { unused("insertCardAtomically"); }
    void updateCard(const kit::Card&) override { unused("updateCard"); }
    std::optional<kit::Card> card(const std::string&) override { unused("card"); }
    std::optional<kit::Card> exactActiveCard(const std::string&, const std::string&) override { unused("exactActiveCard"); }
    void supersedeCard(const std::string&, const kit::Card&, const std::vector<std::string>&, const std::vector<std::string>&) override { unused("supersedeCard"); }
    std::optional<kit::Card> currentCardForClaim(const std::string&) override { unused("currentCardForClaim"); }
    void supersedeCards(const std::vector<std::string>&, const std::string&) override { unused("supersedeCards"); }
    std::vector<CardSearchHit> searchCardsFTS(const std::string&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<kit::CardType>>&) override { unused("searchCardsFTS"); }
    std::vector<kit::Card> cardsForEntity(const std::string&, int) override { unused("cardsForEntity"); }
    std::int64_t countCardsInRange(ClosedRange, const std::vector<kit::CardType>&) override { unused("countCardsInRange"); }
    std::vector<kit::Card> taskCards(int) override { unused("taskCards"); }
    bool claimOpenTaskTitle(const std::string&, const std::string&, std::int64_t) override { unused("claimOpenTaskTitle"); }
    void releaseOpenTaskTitle(const std::string&) override { unused("releaseOpenTaskTitle"); }
    std::int64_t reconcileOpenTaskTitles() override { unused("reconcileOpenTaskTitles"); }
    std::vector<std::string> momentIds(const std::string&) override { unused("momentIds"); }
    std::vector<std::string> entityIds(const std::string&) override { unused("entityIds"); }
    void deleteCard(const std::string&) override { unused("deleteCard"); }
    void insertEntity(const kit::Entity&) override { unused("insertEntity"); }
    void updateEntity(const kit::Entity&) override { unused("updateEntity"); }
    std::optional<kit::Entity> entity(const std::string&) override { unused("entity"); }
    std::vector<kit::Entity> entities(const std::optional<kit::EntityKind>&) override { unused("entities"); }
    std::vector<kit::Entity> entityCandidates(const std::string&) override { unused("entityCandidates"); }
    void mergeEntity(const std::string&, const std::string&, std::int64_t) override { unused("mergeEntity"); }
    std::vector<DuplicateEntityPair> duplicateEntityCandidates(int) override { unused("duplicateEntityCandidates"); }
    bool insertEdge(const kit::Edge&) override { unused("insertEdge"); }
    void endEdge(const std::string&, std::int64_t) override { unused("endEdge"); }
    std::vector<kit::Edge> edges(const std::optional<std::int64_t>&, int) override { unused("edges"); }
    std::vector<kit::ProfileFact> activeProfileFacts(std::int64_t) override { unused("activeProfileFacts"); }
    void upsertProfileFact(const kit::ProfileFact&) override { unused("upsertProfileFact"); }
    void applyProfileFact(const kit::ProfileFact&, const std::vector<std::string>&, std::int64_t) override { unused("applyProfileFact"); }
    std::string renderProfile(std::int64_t, int) override { unused("renderProfile"); }
    void retireProfileFact(const std::string&, std::int64_t) override { unused("retireProfileFact"); }
    std::vector<kit::Card> evidenceCards(const std::string&) override { unused("evidenceCards"); }
    void recordProfileConfirmation(const kit::ProfileConfirmation&) override { unused("recordProfileConfirmation"); }
    std::optional<kit::ProfileConfirmation> pendingProfileConfirmation() override { unused("pendingProfileConfirmation"); }
    void resolveProfileConfirmation(const std::string&, kit::ProfileConfirmation::Resolution, std::int64_t) override { unused("resolveProfileConfirmation"); }
    void storeCardEmbedding(const std::string&, const std::vector<float>&) override { unused("storeCardEmbedding"); }
    void storeEntityEmbedding(const std::string&, const std::vector<float>&) override { unused("storeEntityEmbedding"); }
    std::vector<CardVectorHit> searchCardsByVector(const std::vector<float>&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<kit::CardType>>&) override { unused("searchCardsByVector"); }
    std::vector<EntityVectorHit> searchEntitiesByVector(const std::vector<float>&, int) override { unused("searchEntitiesByVector"); }
    void upsertThread(const kit::AgentThread&) override { unused("upsertThread"); }
    void appendMessage(const kit::AgentMessage&) override { unused("appendMessage"); }
    void appendConversationExchange(const kit::AgentMessage&, const kit::AgentMessage&) override { unused("appendConversationExchange"); }
    std::optional<kit::AgentThread> thread(const std::string&) override { unused("thread"); }
    std::optional<kit::AgentThread> latestOpenThread(std::int64_t, std::int64_t) override { unused("latestOpenThread"); }
    std::vector<kit::AgentMessage> recentMessages(const std::string&, int) override { unused("recentMessages"); }
    void closeThread(const std::string&, std::int64_t) override { unused("closeThread"); }
    std::vector<ConversationSearchHit> searchConversations(const std::string&, const std::optional<std::string>&, int) override { unused("searchConversations"); }
    void appendAudit(const kit::AuditLogEntry&) override { unused("appendAudit"); }
    std::vector<kit::AuditLogEntry> auditEntries(int) override { unused("auditEntries"); }
    void upsertActionSession(const kit::ActionSessionRecord&) override { unused("upsertActionSession"); }
    std::optional<kit::ActionSessionRecord> actionSession(const std::string&) override { unused("actionSession"); }
    void bindActionSession(const std::string&, const std::string&) override { unused("bindActionSession"); }
    std::vector<kit::ActionSessionRecord> actionSessions(int) override { unused("actionSessions"); }
    void upsertActionStep(const kit::ActionStepRecord&) override { unused("upsertActionStep"); }
    std::vector<kit::ActionStepRecord> actionSteps(const std::string&) override { unused("actionSteps"); }
    void upsertActionObservation(const kit::ActionObservationRecord&) override { unused("upsertActionObservation"); }
    std::vector<kit::ActionObservationRecord> actionObservations(const std::string&) override { unused("actionObservations"); }
    std::vector<kit::BlacklistRule> blacklistRules() override { unused("blacklistRules"); }
    void saveBlacklistRule(const kit::BlacklistRule&) override { unused("saveBlacklistRule"); }
    void deleteBlacklistRule(const std::string&) override { unused("deleteBlacklistRule"); }
    RangeDeletionReport deleteRange(ClosedRange) override { unused("deleteRange"); }
    void vacuum() override { unused("vacuum"); }
    std::optional<std::string> setting(const std::string&) override { unused("setting"); }
    void setSetting(const std::string&, const std::string&) override { unused("setSetting"); }
};

Moment moment(const std::string& id, std::optional<std::int64_t> distilledAt = std::nullopt,
              std::optional<std::string> frame = std::nullopt, std::optional<std::string> audio = std::nullopt) {
    Moment m;
    m.id = id;
    m.distilledAt = distilledAt;
    m.framePath = std::move(frame);
    m.audioPath = std::move(audio);
    return m;
}

WorkSession session(const std::string& id) {
    WorkSession s;
    s.id = id;
    return s;
}

AgentMessage message(const std::string& id) {
    AgentMessage m;
    m.id = id;
    return m;
}

Card card(const std::string& id, std::int64_t createdAt, bool superseded = false, bool deleted = false) {
    Card c;
    c.id = id;
    c.createdAt = createdAt;
    if (superseded) c.supersededBy = "newer";
    if (deleted) c.deletedAt = 1;
    return c;
}

TEST(MemoryStoreDefaultsTest, CaptureBatchWritesSessionsInOrderThenTheMoments) {
    MinimalStore store;
    store.insertCaptureBatch({moment("m1"), moment("m2")}, {session("s1"), session("s2")});
    EXPECT_EQ(store.calls, (std::vector<std::string>{"session:s1", "session:s2", "moments:2"}));
}

TEST(MemoryStoreDefaultsTest, DistillationClaimsAreMadeInMemory) {
    MinimalStore store;
    EXPECT_FALSE(store.claimDistillationBatch({}, "owner", 100, 50, "v1"));
    auto lease = store.claimDistillationBatch({"a", "a", "b"}, "owner", 100, 0, "v1");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->momentIds, (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(lease->claimedAt, 100);
    EXPECT_EQ(lease->expiresAt, 101) << "the duration is at least 1";
    EXPECT_EQ(store.claimDistillationBatch({"a"}, "o", 100, 50, "v")->expiresAt, 150);
    EXPECT_TRUE(store.claimDerivedCardIdentity("identity", "card", 1));
}

TEST(MemoryStoreDefaultsTest, PendingMomentSearchClampsTheLimitBeforeFiltering) {
    MinimalStore store;
    store.momentHits = {{moment("m1", 5), 1.0}, {moment("m2"), 2.0}};
    const auto hits = store.searchPendingMomentsFTS("q", ClosedRange{0, 10}, 100);
    EXPECT_EQ(store.askedMomentLimit, 24);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].moment.id, "m2");
    store.searchPendingMomentsFTS("q", ClosedRange{0, 10}, -3);
    EXPECT_EQ(store.askedMomentLimit, 0);
}

TEST(MemoryStoreDefaultsTest, EdgesTouchingKeepsAtMost64) {
    MinimalStore store;
    store.touchingEdges.resize(100);
    EXPECT_EQ(store.edgesTouching("e", std::nullopt, 500).size(), 64u);
    EXPECT_EQ(store.edgesTouching("e", std::nullopt, 10).size(), 10u);
    EXPECT_TRUE(store.edgesTouching("e", std::nullopt, -1).empty());
}

TEST(MemoryStoreDefaultsTest, CardDefaults) {
    MinimalStore store;
    store.storedCards = {card("a", 5), card("b", 9, true), card("c", 9), card("d", 9, false, true), card("e", 7)};
    auto current = store.currentCards({"ignored"});
    ASSERT_EQ(current.size(), 3u);
    EXPECT_EQ(current[0].id, "a");
    EXPECT_EQ(current[1].id, "c");
    EXPECT_EQ(current[2].id, "e");

    EXPECT_TRUE(store.latestSavedCards(0, {}).empty());
    auto latest = store.latestSavedCards(3, {CardType::task, CardType::dailySummary});
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0].id, "d");
    EXPECT_EQ(latest[1].id, "c");
    EXPECT_EQ(latest[2].id, "b");
    ASSERT_TRUE(store.askedTypes);
    EXPECT_EQ(store.askedTypes->size(), kAllCardTypes.size() - 2);
    EXPECT_EQ(store.askedTypes->front(), CardType::decision);
}

TEST(MemoryStoreDefaultsTest, MessagesByIdKeepThreadOrder) {
    MinimalStore store;
    store.threadMessages = {message("m1"), message("m2"), message("m3")};
    EXPECT_TRUE(store.messages("t", std::set<std::string>{}).empty());
    auto picked = store.messages("t", std::set<std::string>{"m3", "m1", "zz"});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].id, "m1");
    EXPECT_EQ(picked[1].id, "m3");
}

TEST(MemoryStoreDefaultsTest, EntitiesMatchingEachOnceAndStopsWhenCancelled) {
    MinimalStore store;
    Entity acme;
    acme.id = "e1";
    store.entitiesByName = {{"Acme", acme}, {"ACME Inc", acme}};
    auto found = store.entitiesMatching({"Acme", "nobody", "ACME Inc"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "e1");

    CancellationSource source;
    source.cancel();
    CancellationBinding binding(source.token());
    EXPECT_THROW(store.entitiesMatching({"Acme"}), CancellationError);
    EXPECT_TRUE(store.entitiesMatching({}).empty());
}

TEST(MemoryStoreDefaultsTest, AttachmentPathsInMomentOrder) {
    MinimalStore store;
    store.rangeMoments = {moment("a", std::nullopt, "f1", std::nullopt), moment("b", std::nullopt, std::nullopt, "a1"),
                          moment("c", std::nullopt, "f2", "a2")};
    EXPECT_EQ(store.deletionAttachmentPaths(ClosedRange{0, 1}),
              (AttachmentPaths{{"f1", "f2"}, {"a1", "a2"}}));
}

TEST(MemoryStoreDefaultsTest, OperationsWithoutStorageAnswerAsNothing) {
    MinimalStore store;
    try {
        store.settleConversationRequest("u", AgentMessage{}, std::nullopt);
        FAIL();
    } catch (const ConversationRequestSettlementError& e) {
        EXPECT_EQ(e.errorCase(), ConversationRequestSettlementError::Case::unsupportedStore);
    }
    try {
        store.saveObservedEntity(Entity{}, {}, true);
        ADD_FAILURE() << "saveObservedEntity did not fail";
    } catch (const MemoryStoreError& e) {
        EXPECT_EQ(e.errorCase(), MemoryStoreError::Case::operationUnavailable);
        EXPECT_EQ(e.code(), "operation_unavailable");
        EXPECT_STREQ(e.what(), "The memory store cannot perform saveObservedEntity yet.");
    }
    EXPECT_FALSE(store.insertRollup(Card{}, {}));
    EXPECT_FALSE(store.confirmProfileFact(ProfileFact{}, "c", 1));
    EXPECT_FALSE(store.recordProfileConfirmation(ProfileConfirmation{}, ProfileFact{}));
    EXPECT_TRUE(store.searchHistoricalCardsFTS("q", 5, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(store.graphEvidence({"e"}, 1, 2, [](const Card&) { return true; }).empty());
    EXPECT_FALSE(store.dossierSourceSnapshot("e", 24, 1));
    EXPECT_NO_THROW(store.recordMemoryUsage({"c"}, {"f"}, 1));
}

TEST(MemoryStoreValueTypesTest, EqualityAndDefaults) {
    DistillationBatchLease a{"l", "o", {"m1", "m2"}, 1, 2, "v"};
    DistillationBatchLease b = a;
    b.momentIds = {"m2", "m1"};
    EXPECT_NE(a, b);
    RangeDeletionReport report(3, 2, {"f"}, 0);
    EXPECT_EQ(report.deletedProfileFacts, 0);
    EXPECT_TRUE(report.deletedAudioPaths.empty());
    EXPECT_EQ(report.deletedOrphanedEntities, 0);
    EXPECT_EQ(KnowledgeImportUndoReport{}, (KnowledgeImportUndoReport{0, 0, 0, 0}));
    EXPECT_EQ(ConversationRequestSettlementError(ConversationRequestSettlementError::Case::invalidMessages),
              ConversationRequestSettlementError(ConversationRequestSettlementError::Case::invalidMessages));
}

} // namespace
} // namespace vesk::memory
