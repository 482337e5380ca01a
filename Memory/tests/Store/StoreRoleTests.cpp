// The store's role interfaces over the SQLite store: every query answers
// through a const reference to its role or to the store, writes do not
// compile through one, and the operations this build cannot perform report
// the store's unavailable case.

#include "Memory/Knowledge/ProfileRenderer.h"
#include "Memory/tests/CardTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::kNow;

// Writes are not const: through a const role only its queries are callable.
template <class S>
concept UpdatesCardsThroughConst = requires(const S& store, const Card& card) { store.updateCard(card); };
template <class S>
concept InsertsMomentsThroughConst =
    requires(const S& store, const std::vector<Moment>& moments) { store.insertMoments(moments); };
template <class S>
concept SetsSettingsThroughConst = requires(const S& store) { store.setSetting("key", "value"); };
static_assert(!UpdatesCardsThroughConst<CardStore> && !UpdatesCardsThroughConst<SQLiteMemoryStore>);
static_assert(!InsertsMomentsThroughConst<MomentStore> && !InsertsMomentsThroughConst<MemoryStore>);
static_assert(!SetsSettingsThroughConst<UpkeepStore>);

class StoreRoleTest : public testing::StoreTest {
protected:
    ProfileFact fact(const std::string& id, std::string text, double weight) {
        ProfileFact f;
        f.id = id;
        f.category = ProfileCategory::preference;
        f.fact = std::move(text);
        f.weight = weight;
        return f;
    }
};

TEST_F(StoreRoleTest, QueriesAnswerThroughConstRoles) {
    store->upsertSession(workSession("s1", 100));
    store->insertMoments({moment("m1", 150, 1, std::string("quarterly budget draft"))});
    store->insertEntity(entity("e1", "Kari Nordmann"));
    store->insertCard(card("c1", 200, "Budget", "Kari owns the budget"), {"m1"}, {"e1"});
    store->upsertProfileFact(fact("f1", "Prefers tea", 0.9));
    store->upsertThread(AgentThread{"t1", 10, 10, std::nullopt, std::nullopt});
    store->appendMessage(AgentMessage{"a1", "t1", 300, AgentRole::user, "hello", std::nullopt});
    store->setSetting("budget.monthly_usd", "20");

    const SQLiteMemoryStore& whole = *store;
    const MomentStore& moments = whole;
    const CardStore& cards = whole;
    const EntityGraphStore& graph = whole;
    const ProfileStore& profile = whole;
    const ConversationStore& conversations = whole;
    const UpkeepStore& upkeep = whole;
    const KnowledgeImportStore& imports = whole;

    EXPECT_EQ(moments.nextMomentSeq(), 2);
    EXPECT_EQ(moments.openSession()->id, "s1");
    ASSERT_EQ(moments.searchMomentsFTS("budget", std::nullopt, 5).size(), 1u);
    EXPECT_EQ(cards.card("c1")->title, "Budget");
    EXPECT_EQ(cards.searchCardsFTS("budget", 5).size(), 1u);
    EXPECT_EQ(cards.momentIds("c1"), std::vector<std::string>{"m1"});
    EXPECT_EQ(graph.entityMatching("kari nordmann")->id, "e1");
    EXPECT_EQ(graph.cardsForEntity("e1", 5).size(), 1u);
    EXPECT_EQ(graph.edgesTouching("e1", std::nullopt, 5).size(), 0u);
    ASSERT_EQ(profile.activeProfileFacts(kNow).size(), 1u);
    EXPECT_EQ(profile.renderProfile(kNow, 100, "tea", {}),
              ProfileRenderer::render(profile.activeProfileFacts(kNow), kNow, 100, "tea", {}));
    EXPECT_EQ(profile.renderProfile(kNow, 100),
              ProfileRenderer::render(whole.activeProfileFacts(kNow), kNow, 100, "", {}).text);
    EXPECT_EQ(conversations.messages("t1", std::set<std::string>{"a1"}).size(), 1u);
    EXPECT_EQ(conversations.latestOpenThread(300, 1000)->id, "t1");
    EXPECT_EQ(upkeep.setting("budget.monthly_usd"), "20");
    EXPECT_TRUE(imports.recentKnowledgeImports(5).empty());
}

} // namespace
} // namespace vesk::memory
