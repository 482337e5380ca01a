// Card writes, supersession and reads: links, the source fence, identity
// marks, what a content change invalidates, the deletion path, the current
// card condition and usage stamps.

#include "Memory/tests/CardTestSupport.h"

#include "Base/Concurrency/Cancellation.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Store/Operations/SourceFence.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::kNow;
using testing::StoreTest;

class CardStoreTest : public StoreTest {
protected:
    void fact(const std::string& id, const std::string& sourceCard, const std::string& extra = "") {
        execute("INSERT INTO profile_facts (id, category, fact, weight, source_card, user_edited, evidence_count, "
                "origin, needs_rederivation" +
                    std::string(extra.empty() ? "" : ", valid_to") + ") VALUES (?, 'goal', 'x', 1, ?, 0, 1, "
                    "'observed', 0" +
                    (extra.empty() ? "" : ", " + extra) + ")",
                {id, sourceCard});
    }
    void edge(const std::string& id, const std::string& src, const std::string& dst, const std::string& sourceCard) {
        execute("INSERT INTO edges (id, src, rel, dst, observed_at, confidence, source_card) VALUES (?, ?, 'knows', "
                "?, 1, 1, ?)",
                {id, src, dst, sourceCard});
    }
    std::vector<std::string> ids(const std::vector<Card>& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards) out.push_back(c.id);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::optional<std::string> dossierRevision(const std::string& entityId) {
        return text("SELECT json_extract(meta, '$.dossierSourceRevision') FROM entities WHERE id = ?", {entityId});
    }
};

TEST_F(CardStoreTest, InsertWritesLinksOnceAndInvalidatesDossiersOfLiveCards) {
    Entity ann = entity("e1", "Ann");
    ann.dossier = "Old dossier";
    ann.dossierCardCount = 3;
    ann.meta = R"({"dossierRetryAfter":5,"keep":1})";
    seed<Entity>({ann, entity("e2", "Bo")});

    store->insertCard(card("c1"), {"m1", "m1", "m2"}, {"e1"});
    EXPECT_EQ(store->momentIds("c1").size(), 2u);
    EXPECT_EQ(store->entityIds("c1"), std::vector<std::string>{"e1"});
    auto stored = pool->read([](Database& db) { return fetchRecord<Entity>(db, "e1"); });
    EXPECT_EQ(stored->dossier, std::nullopt);
    EXPECT_EQ(stored->dossierCardCount, 0);
    EXPECT_EQ(text("SELECT json_extract(meta, '$.keep') FROM entities WHERE id = 'e1'"), "1");
    EXPECT_EQ(text("SELECT json_extract(meta, '$.dossierRetryAfter') FROM entities WHERE id = 'e1'"), std::nullopt);
    EXPECT_TRUE(dossierRevision("e1"));

    Card superseded = card("c2");
    superseded.supersededBy = "c1";
    store->insertCard(superseded, {}, {"e2"});
    EXPECT_EQ(store->entityIds("c2"), std::vector<std::string>{"e2"});
    EXPECT_EQ(dossierRevision("e2"), std::nullopt);
}

TEST_F(CardStoreTest, UnknownEntityFailsInsertAndLeavesNothing) {
    EXPECT_THROW(store->insertCard(card("c1"), {"m1"}, {"nobody"}), SQLiteError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_moments"), 0);
}

TEST_F(CardStoreTest, FenceRefusesChangedSourcesAndMarksRejectedAliases) {
    store->insertMoments({moment("m1", 10)});
    const auto read = store->moments(std::vector<std::string>{"m1"});
    Entity ann = entity("e1", "Ann");
    ann.meta = R"({"identityRejectedAliases":["Annie"]})";
    seed<Entity>({ann});

    const auto& fence = ObservedSourceFence::moments();
    Card mention = card("c1", 1000, "Call", "Ring ANNIE tomorrow");
    fence.withValue(read, [&] { store->insertCard(mention, {"m1"}, {"e1"}); });
    EXPECT_TRUE(SQLiteMemoryStore::isIdentityInvalidated(*store->card("c1")));
    EXPECT_TRUE(store->currentCards({"c1"}).empty());

    Card unfenced = card("c2", 1000, "Call", "Ring ANNIE tomorrow");
    store->insertCard(unfenced, {"m1"}, {"e1"});
    EXPECT_EQ(store->card("c2")->meta, std::nullopt);

    store->markMomentsDistilled({"m1"}, 50);
    EXPECT_THROW(fence.withValue(read, [&] { store->insertCard(card("c3"), {"m1"}, {}); }), CancellationError);
    EXPECT_EQ(store->card("c3"), std::nullopt);
}

TEST_F(CardStoreTest, InsertAtomicallyStoresTheVectorBytes) {
    store->insertCardAtomically(card("c1"), {}, {}, {});
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_vectors"), 0);
    store->insertCardAtomically(card("c2"), {}, {}, std::vector<float>(768, 0.25f));
    EXPECT_EQ(count("SELECT length(embedding) FROM card_vectors WHERE card_id = 'c2'"), 3072);
    EXPECT_EQ(count("SELECT dims FROM card_vectors WHERE card_id = 'c2'"), 768);
}

TEST_F(CardStoreTest, UpdateInvalidatesOnlyOnContentChange) {
    store->insertMoments({moment("m1", 10)});
    seed<Entity>({entity("e1", "Ann"), entity("e2", "Bo")});
    store->insertCard(card("c1"), {"m1"}, {});
    fact("f1", "c1");
    edge("g1", "e1", "e2", "c1");

    Card weightier = *store->card("c1");
    weightier.importance = 0.9;
    weightier.pinned = true;
    store->updateCard(weightier);
    EXPECT_EQ(store->card("c1")->importance, 0.9);
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts"), 0);
    EXPECT_EQ(text("SELECT distilled_at FROM moments"), std::nullopt);
    EXPECT_EQ(dossierRevision("e1"), std::nullopt);

    Card deleted = weightier;
    deleted.deletedAt = 5;
    store->updateCard(deleted);
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts"), 1);
    EXPECT_EQ(text("SELECT valid_to FROM edges"), std::to_string(kNow));
    EXPECT_EQ(text("SELECT distilled_at FROM moments"), std::to_string(kNow));
    EXPECT_TRUE(dossierRevision("e1"));
    EXPECT_EQ(store->momentIds("c1").size(), 1u);

    EXPECT_THROW(store->updateCard(card("missing")), RecordNotFoundError);
}

TEST_F(CardStoreTest, DeleteRemovesCardAndDerivationsAndMovesSourcesForward) {
    Moment m = moment("m1", 10);
    m.distilledAt = kNow + 5000;
    store->insertMoments({m});
    seed<Entity>({entity("e1", "Ann"), entity("e2", "Bo")});
    store->insertCardAtomically(card("c1"), {"m1"}, {"e1"}, {1.0f});
    fact("f1", "c1");
    execute("INSERT INTO profile_confirmations (id, fact_id, proposed_fact, created_at) VALUES ('p1', 'f1', 'y', 1)");
    execute("INSERT INTO profile_snapshots (id, created_at, rendered) VALUES ('s1', 1, 'x')");
    edge("g1", "e1", "e2", "c1");
    execute("INSERT INTO task_title_claims (title_key, card_id, claimed_at) VALUES ('k', 'c1', 1)");
    EXPECT_TRUE(store->claimDerivedCardIdentity("x", "c9", 1));
    execute("UPDATE derived_card_identities SET card_id = 'c1'");

    store->deleteCard("c1");
    EXPECT_EQ(store->card("c1"), std::nullopt);
    for (const char* table : {"card_moments", "card_entities", "card_vectors", "profile_facts",
                              "profile_confirmations", "profile_snapshots", "edges", "task_title_claims",
                              "derived_card_identities"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(text("SELECT distilled_at FROM moments"), std::to_string(kNow + 5001));
    EXPECT_NO_THROW(store->deleteCard("c1"));
}

TEST_F(CardStoreTest, SupersedeCardLinksReplacementAndKeepsFactsOfEquivalentWording) {
    seed<Entity>({entity("e1", "Ann"), entity("e2", "Bo")});
    store->insertCard(card("old"), {}, {});
    fact("f1", "old");
    edge("g1", "e1", "e2", "old");

    Card same = card("new", 2000);
    store->supersedeCard("old", same, {"m9"}, {"e1"});
    EXPECT_EQ(store->card("old")->supersededBy, "new");
    EXPECT_EQ(store->momentIds("new"), std::vector<std::string>{"m9"});
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts"), 0);
    EXPECT_EQ(text("SELECT valid_to FROM edges"), "2000");

    fact("f2", "new");
    store->supersedeCard("new", card("newest", 3000, "Title", "Changed"), {}, {});
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts WHERE id = 'f2'"), 1);

    EXPECT_NO_THROW(store->supersedeCard("ghost", card("orphan"), {}, {}));
    EXPECT_TRUE(store->card("orphan"));
}

TEST_F(CardStoreTest, IdentityInvalidatedReplacementGoesBehindTheOldCard) {
    store->insertCard(card("old"), {}, {});
    Card marked = card("new");
    marked.meta = R"({"_vesk_identity_invalidated":true})";
    store->supersedeCard("old", marked, {}, {});
    EXPECT_EQ(store->card("new")->supersededBy, "old");
    EXPECT_EQ(store->card("old")->supersededBy, std::nullopt);
    EXPECT_EQ(ids(store->currentCards({"old", "new"})), std::vector<std::string>{"old"});
}

TEST_F(CardStoreTest, SupersedeCardsFoldsGroupIntoSurvivorWhichStaysCurrent) {
    std::vector<Card> cards{card("s", 500), card("a"), card("b")};
    seed<Card>(cards);
    fact("fa", "a");
    store->supersedeCards({"a", "s", "b"}, "s");
    EXPECT_EQ(store->card("a")->supersededBy, "s");
    EXPECT_EQ(store->card("b")->supersededBy, "s");
    EXPECT_EQ(store->card("s")->supersededBy, std::nullopt);
    EXPECT_EQ(ids(store->currentCards({"a", "b", "s"})), std::vector<std::string>{"s"});
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts"), 1);

    // A list holding only the survivor changes nothing, not even its facts.
    fact("fs", "s");
    store->supersedeCards({"s"}, "s");
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts WHERE id = 'fs'"), 0);
}

TEST_F(CardStoreTest, SupersedeCardsSplitsLongListsIntoChunks) {
    std::vector<Card> cards;
    std::vector<std::string> listed;
    for (int i = 0; i < 401; ++i) {
        cards.push_back(card("c" + std::to_string(i)));
        listed.push_back(cards.back().id);
    }
    seed<Card>(cards);
    store->supersedeCards(listed, "survivor");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE superseded_by = 'survivor'"), 401);
    store->closeForErasure();
    EXPECT_NO_THROW(store->supersedeCards({}, "survivor"));
}

TEST_F(CardStoreTest, ClaimLookupPrefersLatestOccurrenceThenCreation) {
    Card older = card("older", 100);
    older.claimKey = "k";
    Card later = card("later", 200);
    later.claimKey = "k";
    later.createdAt = 1;
    Card tie = card("tie", 200);
    tie.claimKey = "k";
    tie.createdAt = 2;
    seed<Card>({older, later, tie});
    EXPECT_EQ(store->currentCardForClaim("k")->id, "tie");
    fact("f", "tie", std::to_string(kNow));
    EXPECT_EQ(store->currentCardForClaim("k")->id, "later");
    EXPECT_EQ(store->currentCardForClaim("K"), std::nullopt);
}

TEST_F(CardStoreTest, ExactActiveCardComparesBytes) {
    seed<Card>({card("c1", 1, "Plan", "Body")});
    EXPECT_EQ(store->exactActiveCard("Plan", "Body")->id, "c1");
    EXPECT_EQ(store->exactActiveCard("plan", "Body"), std::nullopt);
    EXPECT_EQ(store->exactActiveCard("Plan ", "Body"), std::nullopt);
}

TEST_F(CardStoreTest, EvidenceConditionEmbedsTheTimeAndDiscreditsCards) {
    const auto a = SQLiteMemoryStore::currentCardEvidenceSQL(1000);
    const auto b = SQLiteMemoryStore::currentCardEvidenceSQL(1001);
    EXPECT_NE(a, b);
    EXPECT_NE(a.find("valid_to <= 1000))"), std::string::npos);

    Card marked = card("marked");
    marked.meta = R"({"_vesk_identity_invalidated":1})";
    Card notMarked = card("notMarked");
    notMarked.meta = R"({"_vesk_identity_invalidated":false})";
    Card ended = card("ended");
    Card future = card("future");
    Card flagged = card("flagged");
    seed<Card>({marked, notMarked, ended, future, flagged, card("plain")});
    fact("f1", "ended", std::to_string(kNow));
    fact("f2", "future", std::to_string(kNow + 1));
    fact("f3", "other");
    execute("UPDATE profile_facts SET needs_rederivation = 1 WHERE id = 'f3'");
    execute("INSERT INTO profile_fact_sources (fact_id, card_id) VALUES ('f3', 'flagged')");
    EXPECT_EQ(ids(store->currentCards({"marked", "notMarked", "ended", "future", "flagged", "plain"})),
              (std::vector<std::string>{"future", "notMarked", "plain"}));
    EXPECT_TRUE(store->card("marked"));
}

TEST_F(CardStoreTest, RangeAndLatestReadsFilterAndOrder) {
    Card task = card("task", 200);
    task.type = CardType::task;
    Card a = card("a", 100);
    a.createdAt = 50;
    Card b = card("b", 150);
    b.createdAt = 50;
    Card gone = card("gone", 150);
    gone.deletedAt = 1;
    seed<Card>({task, a, b, gone, card("late", 201)});

    auto inRange = store->cardsInRange(ClosedRange{100, 200}, std::nullopt, 10);
    ASSERT_EQ(inRange.size(), 3u);
    EXPECT_EQ(inRange[0].id, "task");
    EXPECT_EQ(inRange[2].id, "a");
    EXPECT_TRUE(store->cardsInRange(ClosedRange{100, 200}, std::vector<CardType>{}, 10).empty());
    EXPECT_EQ(store->cardsInRange(ClosedRange{150, 150}, std::nullopt, 10).size(), 1u);
    EXPECT_EQ(store->countCardsInRange(ClosedRange{100, 200}, {}), 3);
    EXPECT_EQ(store->countCardsInRange(ClosedRange{100, 200}, {CardType::task}), 2);

    auto latest = store->latestSavedCards(2, {CardType::task});
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].id, "late");
    EXPECT_EQ(latest[1].id, "b");  // same millisecond as "a": greater id first
    EXPECT_TRUE(store->latestSavedCards(5, std::vector<CardType>(kAllCardTypes.begin(), kAllCardTypes.end())).empty());
}

TEST_F(CardStoreTest, CardsForEntityListsCurrentLinkedCardsNewestFirst) {
    seed<Entity>({entity("e1", "Ann")});
    store->insertCard(card("a", 100), {}, {"e1"});
    store->insertCard(card("b", 300), {}, {"e1"});
    Card old = card("old", 400);
    old.supersededBy = "b";
    store->insertCard(old, {}, {"e1"});
    store->insertCard(card("unlinked", 500), {}, {});
    auto cards = store->cardsForEntity("e1", 10);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].id, "b");
    EXPECT_EQ(ids(store->cards({"a", "a", "old"})), (std::vector<std::string>{"a", "old"}));
}

TEST_F(CardStoreTest, UsageCountsEachDistinctIdOncePerCallAndNeverMovesBack) {
    std::vector<Card> cards;
    std::vector<std::string> many;
    for (int i = 0; i < 450; ++i) {
        cards.push_back(card("c" + std::to_string(i)));
        many.push_back(cards.back().id);
    }
    seed<Card>(cards);
    store->recordMemoryUsage({"c1", "c1", "c1"}, {}, 500);
    store->recordMemoryUsage({"c1"}, {}, 400);
    EXPECT_EQ(text("SELECT use_count || ':' || last_used_at FROM cards WHERE id = 'c1'"), "2:500");
    store->recordMemoryUsage(many, {}, 600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE last_used_at = 600"), 450);
    store->closeForErasure();
    EXPECT_NO_THROW(store->recordMemoryUsage({}, {}, 1));
}

} // namespace
} // namespace vesk::memory
