// The default bodies of the store's role interfaces, as a store that
// implements only a role's operations without a default sees them.

#include "Base/Concurrency/Cancellation.h"
#include "Memory/Store/CardStore.h"
#include "Memory/Store/ConversationStore.h"
#include "Memory/Store/EntityGraphStore.h"
#include "Memory/Store/MomentStore.h"
#include "Memory/Store/ProfileStore.h"
#include "Memory/tests/Store/UnavailableOperation.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vesk::memory {
namespace {

using namespace kit;

[[noreturn]] void unused(const char* operation) { throw std::logic_error(std::string("not scripted: ") + operation); }

/// Each minimal role below implements every operation of its role that has
/// no default: the few the defaults call are scripted and recorded, the rest
/// are never reached.
class MinimalMomentStore final : public MomentStore {
public:
    std::vector<std::string> calls;
    std::vector<MomentSearchHit> momentHits;
    mutable int askedMomentLimit = -1;
    std::vector<Moment> rangeMoments;

    void upsertSession(const WorkSession& s) override { calls.push_back("session:" + s.id); }
    void insertMoments(const std::vector<Moment>& moments) override {
        calls.push_back("moments:" + std::to_string(moments.size()));
    }
    std::vector<MomentSearchHit> searchMomentsFTS(const std::string&, const std::optional<ClosedRange>&,
                                                  int limit) const override {
        askedMomentLimit = limit;
        return momentHits;
    }
    std::vector<Moment> moments(ClosedRange, const std::optional<std::vector<MomentKind>>&) const override {
        return rangeMoments;
    }

    std::vector<Moment> moments(const std::vector<std::string>&) const override { unused("moments"); }
    std::int64_t nextMomentSeq() const override { unused("nextMomentSeq"); }
    std::vector<Moment> recentMoments(std::int64_t, int) const override { unused("recentMoments"); }
    std::vector<Moment> undistilledMoments(std::int64_t, int) const override { unused("undistilledMoments"); }
    void markMomentsDistilled(const std::vector<std::string>&, std::int64_t) override { unused("markMomentsDistilled"); }
    std::optional<WorkSession> session(const std::string&) const override { unused("session"); }
    std::vector<WorkSession> sessions(ClosedRange) const override { unused("sessions"); }
    std::optional<WorkSession> openSession() const override { unused("openSession"); }
    std::vector<Card> cardsForSession(const std::string&, int) const override { unused("cardsForSession"); }
    std::vector<Moment> momentsForSession(const std::string&, int) const override { unused("momentsForSession"); }
    void deleteSession(const std::string&) override { unused("deleteSession"); }
};

class MinimalCardStore final : public CardStore {
public:
    std::vector<Card> storedCards;
    mutable std::optional<std::vector<CardType>> askedTypes;

    std::vector<Card> cards(const std::vector<std::string>&) const override { return storedCards; }
    std::vector<Card> cardsInRange(ClosedRange, const std::optional<std::vector<CardType>>& types,
                                   int) const override {
        askedTypes = types;
        return storedCards;
    }

    void insertCard(const Card&, const std::vector<std::string>&, const std::vector<std::string>&) override { unused("insertCard"); }
    void insertCardAtomically(const Card&, const std::vector<std::string>&, const std::vector<std::string>&, const std::vector<float>&) override { unused("insertCardAtomically"); }
    void updateCard(const Card&) override { unused("updateCard"); }
    void supersedeCard(const std::string&, const Card&, const std::vector<std::string>&, const std::vector<std::string>&) override { unused("supersedeCard"); }
    void supersedeCards(const std::vector<std::string>&, const std::string&) override { unused("supersedeCards"); }
    void deleteCard(const std::string&) override { unused("deleteCard"); }
    std::optional<Card> card(const std::string&) const override { unused("card"); }
    std::optional<Card> exactActiveCard(const std::string&, const std::string&) const override { unused("exactActiveCard"); }
    std::optional<Card> currentCardForClaim(const std::string&) const override { unused("currentCardForClaim"); }
    std::int64_t countCardsInRange(ClosedRange, const std::vector<CardType>&) const override { unused("countCardsInRange"); }
    std::vector<std::string> momentIds(const std::string&) const override { unused("momentIds"); }
    std::vector<CardSearchHit> searchCardsFTS(const std::string&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<CardType>>&) const override { unused("searchCardsFTS"); }
    void storeCardEmbedding(const std::string&, const std::vector<float>&) override { unused("storeCardEmbedding"); }
    std::vector<CardVectorHit> searchCardsByVector(const std::vector<float>&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<CardType>>&) const override { unused("searchCardsByVector"); }
    std::vector<Card> taskCards(int) const override { unused("taskCards"); }
    bool claimOpenTaskTitle(const std::string&, const std::string&, std::int64_t) override { unused("claimOpenTaskTitle"); }
    void releaseOpenTaskTitle(const std::string&) override { unused("releaseOpenTaskTitle"); }
    bool insertOpenTaskCard(const kit::Card&, const std::vector<float>&, std::int64_t) override { unused("insertOpenTaskCard"); }
    std::int64_t reconcileOpenTaskTitles() override { unused("reconcileOpenTaskTitles"); }
};

class MinimalEntityGraphStore final : public EntityGraphStore {
public:
    std::vector<Edge> touchingEdges;
    std::map<std::string, Entity> entitiesByName;

    std::vector<Edge> edgesTouching(const std::string&, const std::optional<std::int64_t>&) const override {
        return touchingEdges;
    }
    using EntityGraphStore::edgesTouching;
    std::optional<Entity> entityMatching(const std::string& name) const override {
        if (auto it = entitiesByName.find(name); it != entitiesByName.end()) return it->second;
        return std::nullopt;
    }

    void insertEntity(const Entity&) override { unused("insertEntity"); }
    void updateEntity(const Entity&) override { unused("updateEntity"); }
    void mergeEntity(const std::string&, const std::string&, std::int64_t) override { unused("mergeEntity"); }
    std::optional<Entity> entity(const std::string&) const override { unused("entity"); }
    std::vector<Entity> entities(const std::optional<EntityKind>&) const override { unused("entities"); }
    std::vector<Entity> entityCandidates(const std::string&) const override { unused("entityCandidates"); }
    std::vector<DuplicateEntityPair> duplicateEntityCandidates(int) const override { unused("duplicateEntityCandidates"); }
    std::vector<Card> cardsForEntity(const std::string&, int) const override { unused("cardsForEntity"); }
    std::vector<std::string> entityIds(const std::string&) const override { unused("entityIds"); }
    bool insertEdge(const Edge&) override { unused("insertEdge"); }
    void endEdge(const std::string&, std::int64_t) override { unused("endEdge"); }
    std::vector<Edge> edges(const std::optional<std::int64_t>&, int) const override { unused("edges"); }
    void storeEntityEmbedding(const std::string&, const std::vector<float>&) override { unused("storeEntityEmbedding"); }
    std::vector<EntityVectorHit> searchEntitiesByVector(const std::vector<float>&, int) const override { unused("searchEntitiesByVector"); }
};

class MinimalProfileStore final : public ProfileStore {
public:
    std::vector<ProfileFact> activeProfileFacts(std::int64_t) const override { unused("activeProfileFacts"); }
    void upsertProfileFact(const ProfileFact&) override { unused("upsertProfileFact"); }
    void applyProfileFact(const ProfileFact&, const std::vector<std::string>&, std::int64_t) override { unused("applyProfileFact"); }
    void retireProfileFact(const std::string&, std::int64_t) override { unused("retireProfileFact"); }
    std::vector<Card> evidenceCards(const std::string&) const override { unused("evidenceCards"); }
    std::string renderProfile(std::int64_t, int) const override { unused("renderProfile"); }
    using ProfileStore::renderProfile;
    void recordProfileConfirmation(const ProfileConfirmation&) override { unused("recordProfileConfirmation"); }
    using ProfileStore::recordProfileConfirmation;
    std::optional<ProfileConfirmation> pendingProfileConfirmation() const override { unused("pendingProfileConfirmation"); }
    void resolveProfileConfirmation(const std::string&, ProfileConfirmation::Resolution, std::int64_t) override { unused("resolveProfileConfirmation"); }
};

class MinimalConversationStore final : public ConversationStore {
public:
    std::vector<AgentMessage> threadMessages;
    std::vector<ConversationSearchHit> hits;

    std::vector<AgentMessage> messages(const std::string&) const override { return threadMessages; }
    using ConversationStore::messages;

    void upsertThread(const AgentThread&) override { unused("upsertThread"); }
    void appendMessage(const AgentMessage&) override { unused("appendMessage"); }
    void appendConversationExchange(const AgentMessage&, const AgentMessage&) override { unused("appendConversationExchange"); }
    void closeThread(const std::string&, std::int64_t) override { unused("closeThread"); }
    std::optional<AgentThread> thread(const std::string&) const override { unused("thread"); }
    std::optional<AgentThread> latestOpenThread(std::int64_t, std::int64_t) const override { unused("latestOpenThread"); }
    std::vector<AgentMessage> recentMessages(const std::string&, int) const override { unused("recentMessages"); }
    std::vector<ConversationSearchHit> searchConversations(const std::string&, const std::optional<std::string>&, int) const override { return hits; }
    using ConversationStore::searchConversations;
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
    MinimalMomentStore store;
    store.insertCaptureBatch({moment("m1"), moment("m2")}, {session("s1"), session("s2")});
    EXPECT_EQ(store.calls, (std::vector<std::string>{"session:s1", "session:s2", "moments:2"}));
}

TEST(MemoryStoreDefaultsTest, DistillationClaimsAreMadeInMemory) {
    MinimalMomentStore store;
    EXPECT_FALSE(store.claimDistillationBatch({}, "owner", 100, 50, "v1"));
    auto lease = store.claimDistillationBatch({"a", "a", "b"}, "owner", 100, 0, "v1");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->momentIds, (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(lease->claimedAt, 100);
    EXPECT_EQ(lease->expiresAt, 101) << "the duration is at least 1";
    EXPECT_EQ(store.claimDistillationBatch({"a"}, "o", 100, 50, "v")->expiresAt, 150);
    EXPECT_TRUE(MinimalCardStore().claimDerivedCardIdentity("identity", "card", 1));
}

TEST(MemoryStoreDefaultsTest, PendingMomentSearchClampsTheLimitBeforeFiltering) {
    MinimalMomentStore store;
    store.momentHits = {{moment("m1", 5), 1.0}, {moment("m2"), 2.0}};
    const auto hits = store.searchPendingMomentsFTS("q", ClosedRange{0, 10}, 100);
    EXPECT_EQ(store.askedMomentLimit, 24);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].moment.id, "m2");
    store.searchPendingMomentsFTS("q", ClosedRange{0, 10}, -3);
    EXPECT_EQ(store.askedMomentLimit, 0);
}

TEST(MemoryStoreDefaultsTest, EdgesTouchingKeepsAtMost64) {
    MinimalEntityGraphStore store;
    store.touchingEdges.resize(100);
    EXPECT_EQ(store.edgesTouching("e", std::nullopt, 500).size(), 64u);
    EXPECT_EQ(store.edgesTouching("e", std::nullopt, 10).size(), 10u);
    EXPECT_TRUE(store.edgesTouching("e", std::nullopt, -1).empty());
}

TEST(MemoryStoreDefaultsTest, CardDefaults) {
    MinimalCardStore store;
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

TEST(MemoryStoreDefaultsTest, RangedConversationSearchKeepsHitsMatchedInTheRange) {
    const auto at = [](const std::string& id, std::int64_t ts) {
        auto m = message(id);
        m.ts = ts;
        return m;
    };
    MinimalConversationStore store;
    ConversationSearchHit early;
    early.thread.id = "early";
    early.messages = {at("e1", 100), at("e2", 200)};
    early.matchedMessageIDs = {"e1"};
    ConversationSearchHit mixed;
    mixed.thread.id = "mixed";
    mixed.messages = {at("m1", 150), at("m2", 500), at("m3", 900)};
    mixed.matchedMessageIDs = {"m1", "m2", "m3"};
    store.hits = {early, mixed};

    EXPECT_EQ(store.searchConversations("q", std::nullopt, std::nullopt, 5), store.hits);
    const auto ranged = store.searchConversations("q", std::nullopt, ClosedRange{150, 500}, 5);
    ASSERT_EQ(ranged.size(), 1u);
    EXPECT_EQ(ranged[0].thread.id, "mixed");
    EXPECT_EQ(ranged[0].messages.size(), 3u);
    EXPECT_EQ(ranged[0].matchedMessageIDs, (std::set<std::string>{"m1", "m2"}));
}

TEST(MemoryStoreDefaultsTest, MessagesByIdKeepThreadOrder) {
    MinimalConversationStore store;
    store.threadMessages = {message("m1"), message("m2"), message("m3")};
    EXPECT_TRUE(store.messages("t", std::set<std::string>{}).empty());
    auto picked = store.messages("t", std::set<std::string>{"m3", "m1", "zz"});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].id, "m1");
    EXPECT_EQ(picked[1].id, "m3");
}

TEST(MemoryStoreDefaultsTest, EntitiesMatchingEachOnceAndStopsWhenCancelled) {
    MinimalEntityGraphStore store;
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
    MinimalMomentStore store;
    store.rangeMoments = {moment("a", std::nullopt, "f1", std::nullopt), moment("b", std::nullopt, std::nullopt, "a1"),
                          moment("c", std::nullopt, "f2", "a2")};
    EXPECT_EQ(store.deletionAttachmentPaths(ClosedRange{0, 1}),
              (AttachmentPaths{{"f1", "f2"}, {"a1", "a2"}}));
}

TEST(MemoryStoreDefaultsTest, OperationsWithoutStorageAnswerAsNothing) {
    MinimalConversationStore conversations;
    try {
        conversations.settleConversationRequest("u", AgentMessage{}, std::nullopt);
        FAIL();
    } catch (const ConversationRequestSettlementError& e) {
        EXPECT_EQ(e.errorCase(), ConversationRequestSettlementError::Case::unsupportedStore);
        EXPECT_EQ(e.code(), "unsupportedStore");
        EXPECT_STREQ(e.what(), "The memory store does not support conversation settlement.");
    }
    MinimalCardStore cards;
    EXPECT_FALSE(cards.insertRollup(Card{}, {}));
    EXPECT_FALSE(cards.commitDailySummary(Card{}, {}, "2024-03-10", {}, {}));
    EXPECT_TRUE(cards.searchHistoricalCardsFTS("q", 5, std::nullopt, std::nullopt).empty());
    EXPECT_NO_THROW(cards.recordMemoryUsage({"c"}, {"f"}, 1));
    MinimalProfileStore profile;
    EXPECT_FALSE(profile.confirmProfileFact(ProfileFact{}, "c", 1));
    EXPECT_FALSE(profile.recordProfileConfirmation(ProfileConfirmation{}, ProfileFact{}));
    MinimalEntityGraphStore graph;
    EXPECT_TRUE(graph.graphEvidence({"e"}, 1, 2, [](const Card&) { return true; }).empty());
    EXPECT_FALSE(graph.dossierSourceSnapshot("e", 24, 1));
    EXPECT_FALSE(graph.commitDossier("text", std::nullopt, DossierSourceSnapshot{}, 1));
}

TEST(MemoryStoreDefaultsTest, UnsupportedOperationsReportTheUnavailableCase) {
    MinimalEntityGraphStore graph;
    const MinimalProfileStore profile;
    testing::expectUnavailable(
        {"saveObservedEntity", [&] { graph.saveObservedEntity(Entity{}, {moment("m")}, true); }});
    testing::expectUnavailable({"renderProfile with a query", [&] { profile.renderProfile(1, 100, "tea", {}); }});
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
    EXPECT_NE(ConversationRequestSettlementError(ConversationRequestSettlementError::Case::invalidMessages),
              ConversationRequestSettlementError(ConversationRequestSettlementError::Case::unsupportedStore));
}

} // namespace
} // namespace vesk::memory
