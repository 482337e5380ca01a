// Full-text search: MATCH expressions built from free text, current and
// historical card searches with their filters, ranks and tie-breaks, and the
// moment searches.

#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::kNow;
using testing::StoreTest;

TEST(SearchQueryTest, BuildsQuotedWordsJoinedWithOr) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Meet Anna at the caf\u00e9 at 5pm!",
         "\"meet\" OR \"anna\" OR \"at\" OR \"the\" OR \"caf\u00e9\" OR \"at\" OR \"5pm\""},
        {"I'm here", R"("here")"},
        {"x + y = z", ""},
        {"a I x", ""},
        {"don't", R"("don")"},
        {"Q3-budget", R"("q3" OR "budget")"},
        {"2024-05-01", R"("2024" OR "05" OR "01")"},
        {"\"quoted\" OR NEAR(x*)", R"("quoted" OR "or" OR "near")"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(SQLiteMemoryStore::ftsQuery(input), expected) << input;
    }
}

class SearchStoreTest : public StoreTest {
protected:
    std::vector<std::string> cardIds(const std::vector<CardSearchHit>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.card.id);
        return out;
    }
};

TEST_F(SearchStoreTest, EmptyExpressionMakesNoDatabaseRead) {
    store->closeForErasure();
    EXPECT_TRUE(store->searchCardsFTS("a I x", 10, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(store->searchHistoricalCardsFTS("x", 10, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(store->searchMomentsFTS("+", std::nullopt, 10).empty());
    EXPECT_TRUE(store->searchPendingMomentsFTS("", ClosedRange{0, 1}, 10).empty());
}

TEST_F(SearchStoreTest, CurrentSearchFoldsCaseAndDiacriticsAndRanksByBm25) {
    seed<Card>({card("weak", 100, "Notes", "caf\u00e9 and many other words about nothing much"),
                card("strong", 200, "Caf\u00e9", "cafe cafe"), card("none", 300, "Other", "Nothing")});
    auto hits = store->searchCardsFTS("CAFE", 10, std::nullopt, std::nullopt);
    EXPECT_EQ(cardIds(hits), (std::vector<std::string>{"strong", "weak"}));
    EXPECT_LT(hits[0].rank, hits[1].rank);
    EXPECT_LT(hits[1].rank, 0);
    EXPECT_EQ(hits[0].card, *store->card("strong"));
}

TEST_F(SearchStoreTest, CurrentSearchFiltersRangeTypesAndNonCurrentCards) {
    Card task = card("task", 200, "Budget", "q3");
    task.type = CardType::task;
    Card old = card("old", 150, "Budget", "q3");
    old.supersededBy = "task";
    Card gone = card("gone", 150, "Budget", "q3");
    gone.deletedAt = 1;
    seed<Card>({card("fact", 100, "Budget", "q3"), task, old, gone});
    auto search = [&](std::optional<ClosedRange> range, std::optional<std::vector<CardType>> types) {
        auto found = cardIds(store->searchCardsFTS("budget", 10, range, types));
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(search(std::nullopt, std::nullopt), (std::vector<std::string>{"fact", "task"}));
    EXPECT_EQ(search(std::nullopt, std::vector<CardType>{}), (std::vector<std::string>{"fact", "task"}));
    EXPECT_EQ(search(std::nullopt, std::vector<CardType>{CardType::task}), std::vector<std::string>{"task"});
    EXPECT_EQ(search(ClosedRange{100, 150}, std::nullopt), std::vector<std::string>{"fact"});
    EXPECT_TRUE(search(ClosedRange{200, 100}, std::nullopt).empty());
}

TEST_F(SearchStoreTest, HistoricalSearchFindsReplacedAndDiscreditedCardsOnly) {
    Card replaced = card("replaced", 100, "Budget", "x");
    replaced.supersededBy = "current";
    Card marked = card("marked", 300, "Budget", "x");
    marked.meta = R"({"_vesk_identity_invalidated":true})";
    Card gone = card("gone", 100, "Budget", "x");
    gone.deletedAt = 1;
    gone.supersededBy = "current";
    seed<Card>({replaced, marked, gone, card("current", 200, "Budget", "x"), card("expiring", 50, "Budget", "x")});
    execute(
        "INSERT INTO profile_facts (id, category, fact, source_card, valid_to) VALUES ('f', 'goal', 'x', "
        "'expiring', ?)",
        {kNow});
    // Equal ranks: newest occurrence first, then by id.
    EXPECT_EQ(cardIds(store->searchHistoricalCardsFTS("budget", 10, std::nullopt, std::nullopt)),
              (std::vector<std::string>{"marked", "replaced", "expiring"}));
    EXPECT_EQ(cardIds(store->searchCardsFTS("budget", 10, std::nullopt, std::nullopt)),
              std::vector<std::string>{"current"});
    EXPECT_TRUE(store->searchHistoricalCardsFTS("budget", 0, std::nullopt, std::nullopt).empty());
}

TEST_F(SearchStoreTest, HistoricalSearchReturnsAtMostFifty) {
    std::vector<Card> cards;
    for (int i = 0; i < 60; ++i) {
        cards.push_back(card("c" + std::to_string(100 + i), 100, "Budget", "x"));
        cards.back().supersededBy = "s";
    }
    seed<Card>(cards);
    EXPECT_EQ(store->searchHistoricalCardsFTS("budget", 80, std::nullopt, std::nullopt).size(), 50u);
}

TEST_F(SearchStoreTest, MomentSearchesSkipDeletedAndPendingSkipsDistilledWithLimitCap) {
    std::vector<Moment> moments;
    for (int i = 0; i < 30; ++i) moments.push_back(moment("p" + std::to_string(i), 100 + i, i, "Caf\u00e9 visit"));
    Moment distilled = moment("distilled", 50, 100, "cafe");
    distilled.distilledAt = 1;
    Moment deleted = moment("deleted", 51, 101, "cafe");
    deleted.deletedAt = 1;
    moments.push_back(distilled);
    moments.push_back(deleted);
    store->insertMoments(moments);

    EXPECT_EQ(store->searchMomentsFTS("CAFE", std::nullopt, -1).size(), 31u);
    EXPECT_EQ(store->searchMomentsFTS("cafe", ClosedRange{50, 100}, 10).size(), 2u);
    auto pending = store->searchPendingMomentsFTS("cafe", ClosedRange{0, 1000}, 100);
    EXPECT_EQ(pending.size(), 24u);
    for (const auto& hit : pending) EXPECT_EQ(hit.moment.distilledAt, std::nullopt);
    EXPECT_TRUE(store->searchPendingMomentsFTS("cafe", ClosedRange{0, 1000}, -3).empty());
}

} // namespace
} // namespace vesk::memory
