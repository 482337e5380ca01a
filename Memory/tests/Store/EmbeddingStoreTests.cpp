// Vector storage and search over cards and entities.

#include "Memory/tests/CardTestSupport.h"

#include "Memory/SQLite/SQLiteError.h"

#include <cmath>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class EmbeddingStoreTest : public StoreTest {
protected:
    std::vector<std::string> ids(const std::vector<CardVectorHit>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.cardId);
        return out;
    }
};

TEST_F(EmbeddingStoreTest, StoringReplacesTheVectorAndRequiresTheRow) {
    seed<Card>({card("c1")});
    store->storeCardEmbedding("c1", {1, 2, 3});
    store->storeCardEmbedding("c1", {1, 2});
    EXPECT_EQ(count("SELECT dims FROM card_vectors"), 2);
    EXPECT_EQ(count("SELECT length(embedding) FROM card_vectors"), 8);
    store->storeCardEmbedding("c1", {});
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_vectors WHERE length(embedding) = 0 AND dims = 0"), 1);
    EXPECT_THROW(store->storeCardEmbedding("missing", {1}), SQLiteError);
    EXPECT_THROW(store->storeEntityEmbedding("missing", {1}), SQLiteError);
}

TEST_F(EmbeddingStoreTest, CardSearchScoresCurrentCardsOfTheQueryDimensionOnly) {
    Card old = card("old", 100);
    old.supersededBy = "a";
    Card task = card("task", 300);
    task.type = CardType::task;
    seed<Card>({card("a", 100), card("b", 200), card("other-dims", 100), old, task});
    store->storeCardEmbedding("a", {1, 0, 0});
    store->storeCardEmbedding("b", {1, 1, 0});
    store->storeCardEmbedding("other-dims", {1, 0});
    store->storeCardEmbedding("old", {1, 0, 0});
    store->storeCardEmbedding("task", {0, 1, 0});

    auto hits = store->searchCardsByVector({1, 0, 0}, 10, std::nullopt, std::nullopt);
    EXPECT_EQ(ids(hits), (std::vector<std::string>{"a", "b", "task"}));
    EXPECT_EQ(hits[0].similarity, 1.0);
    EXPECT_NEAR(hits[1].similarity, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(ids(store->searchCardsByVector({1, 0, 0}, 10, ClosedRange{150, 250}, std::nullopt)),
              std::vector<std::string>{"b"});
    EXPECT_EQ(ids(store->searchCardsByVector({1, 0, 0}, 10, std::nullopt, std::vector<CardType>{CardType::task})),
              std::vector<std::string>{"task"});
    EXPECT_EQ(store->searchCardsByVector({1, 0, 0}, 10, std::nullopt, std::vector<CardType>{}).size(), 3u);
    EXPECT_EQ(ids(store->searchCardsByVector({1, 0, 0}, 1, std::nullopt, std::nullopt)),
              std::vector<std::string>{"a"});

    store->deleteCard("a");
    EXPECT_EQ(ids(store->searchCardsByVector({1, 0, 0}, 1, std::nullopt, std::nullopt)),
              std::vector<std::string>{"b"});
}

TEST_F(EmbeddingStoreTest, ZeroQueryTiesAreOrderedByIdAndBadQueriesReadNothing) {
    seed<Card>({card("z"), card("m"), card("c")});
    for (const char* id : {"z", "m", "c"}) store->storeCardEmbedding(id, {1, 2});
    EXPECT_EQ(ids(store->searchCardsByVector({0, 0}, 2, std::nullopt, std::nullopt)),
              (std::vector<std::string>{"c", "m"}));

    store->closeForErasure();
    EXPECT_TRUE(store->searchCardsByVector({}, 5, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(store->searchCardsByVector({1, NAN}, 5, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(store->searchCardsByVector({1, 0}, 0, std::nullopt, std::nullopt).empty());
}

TEST_F(EmbeddingStoreTest, EntitySearchKeepsOtherDimensionsAtZeroAndSkipsDeleted) {
    Entity gone = entity("gone", "Gone");
    gone.deletedAt = 1;
    seed<Entity>({entity("e1", "A"), entity("e2", "B"), entity("e3", "C"), entity("novector", "D"), gone});
    store->storeEntityEmbedding("e1", {1, 0});
    store->storeEntityEmbedding("e2", {1, 0, 0});
    store->storeEntityEmbedding("e3", {0.5f, 0.5f});
    store->storeEntityEmbedding("gone", {1, 0});

    auto hits = store->searchEntitiesByVector({1, 0}, 10);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].entityId, "e1");
    EXPECT_EQ(hits[1].entityId, "e3");
    EXPECT_EQ(hits[2], (EntityVectorHit{"e2", 0}));
    EXPECT_EQ(store->searchEntitiesByVector({1, 0}, 1).size(), 1u);
    EXPECT_EQ(store->searchEntitiesByVector({}, 10).size(), 3u);
}

} // namespace
} // namespace vesk::memory
