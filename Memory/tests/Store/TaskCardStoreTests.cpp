// Task cards and open task title claims: one open task per normalised title,
// stale claims replaced, claims racing from several threads, reconciliation.

#include "Memory/tests/CardTestSupport.h"

#include <atomic>
#include <thread>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

constexpr const char* kOpen = R"({"automaticallyCompleted":false,"status":"open"})";
constexpr const char* kDone =
    R"({"automaticallyCompleted":false,"completedAt":5,"status":"completed"})";

class TaskCardStoreTest : public StoreTest {
protected:
    static Card task(const std::string& id, std::int64_t at, std::string title, const char* meta = kOpen) {
        Card c = card(id, at, std::move(title));
        c.type = CardType::task;
        if (meta) c.meta = meta;
        return c;
    }
    std::optional<std::string> holderOf(const std::string& key) {
        return text("SELECT card_id FROM task_title_claims WHERE title_key = ?", {key});
    }
};

TEST_F(TaskCardStoreTest, OpenTaskHoldsItsTitleUntilCompleted) {
    seed<Card>({task("A", 1, "Buy milk")});
    EXPECT_TRUE(store->claimOpenTaskTitle("Buy milk", "A", 10));
    EXPECT_FALSE(store->claimOpenTaskTitle("buy  milk!", "B", 20));
    EXPECT_TRUE(store->claimOpenTaskTitle("Buy milk", "A", 30));
    EXPECT_EQ(count("SELECT claimed_at FROM task_title_claims"), 10);

    Card done = *store->card("A");
    done.meta = kDone;
    store->updateCard(done);
    EXPECT_TRUE(store->claimOpenTaskTitle("buy milk", "B", 40));
    EXPECT_EQ(holderOf("buy milk"), "B");
    EXPECT_EQ(count("SELECT claimed_at FROM task_title_claims"), 40);
}

TEST_F(TaskCardStoreTest, StaleHoldersAreReplacedAndEmptyKeysNeverClaim) {
    Card notTask = card("fact", 1, "Call mum");
    Card superseded = task("old", 1, "Water plants");
    superseded.supersededBy = "x";
    seed<Card>({notTask, superseded});
    execute("INSERT INTO task_title_claims VALUES ('call mum', 'fact', 1), ('water plants', 'old', 1), "
            "('pay rent', 'missing', 1)");
    for (const auto& [title, key] : std::vector<std::pair<std::string, std::string>>{
             {"Call mum", "call mum"}, {"Water plants", "water plants"}, {"Pay rent", "pay rent"}}) {
        EXPECT_TRUE(store->claimOpenTaskTitle(title, "new", 5)) << title;
        EXPECT_EQ(holderOf(key), "new");
    }
    EXPECT_FALSE(store->claimOpenTaskTitle("?!  ...", "new", 5));
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 3);
}

TEST_F(TaskCardStoreTest, ConcurrentClaimsOfOneTitleGrantOne) {
    std::vector<Card> cards;
    for (int i = 0; i < 8; ++i) cards.push_back(task("t" + std::to_string(i), i, "Renew passport"));
    seed<Card>(cards);
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            if (store->claimOpenTaskTitle(i % 2 ? "renew passport" : "Renew the passport", "t" + std::to_string(i),
                                          100 + i)) {
                ++granted;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(granted.load(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 1);
}

TEST_F(TaskCardStoreTest, ReleaseRemovesOnlyThatCardsClaims) {
    execute("INSERT INTO task_title_claims VALUES ('a', 'A', 1), ('b', 'A', 1), ('c', 'C', 1)");
    store->releaseOpenTaskTitle("A");
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 1);
    EXPECT_EQ(holderOf("c"), "C");
}

TEST_F(TaskCardStoreTest, ReconcileSupersedesLaterDuplicatesAndRebuildsClaims) {
    Card first = task("first", 1, "Call the dentist");
    Card second = task("second", 2, "call dentist");
    Card third = task("third", 3, "Call  dentist!");
    Card done = task("done", 4, "Call dentist", kDone);
    Card other = task("other", 5, "Book flights");
    seed<Card>({third, first, second, done, other, task("unmanaged", 6, "Call dentist", R"({"x":1})")});
    execute("INSERT INTO task_title_claims VALUES ('stale', 'gone', 1)");
    execute("INSERT INTO profile_facts (id, category, fact, source_card) VALUES ('f', 'goal', 'x', 'second')");

    EXPECT_EQ(store->reconcileOpenTaskTitles(), 2);
    EXPECT_EQ(store->card("second")->supersededBy, "first");
    EXPECT_EQ(store->card("third")->supersededBy, "first");
    EXPECT_EQ(store->card("done")->supersededBy, std::nullopt);
    EXPECT_EQ(text("SELECT card_id || '@' || claimed_at FROM task_title_claims WHERE title_key = 'call dentist'"),
              "first@1");
    EXPECT_EQ(holderOf("book flights"), "other");
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 2);
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts"), 1);

    execute("DELETE FROM cards");
    EXPECT_EQ(store->reconcileOpenTaskTitles(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM task_title_claims"), 0);
}

TEST_F(TaskCardStoreTest, TaskCardsListManagedTasksNewestFirstUpToTheLimit) {
    seed<Card>({task("a", 1, "A"), task("b", 2, "B", kDone), task("c", 3, "C", R"({"x":1})"),
                task("d", 4, "D", nullptr), task("e", 5, "E"), card("fact", 6)});
    std::vector<std::string> ids;
    for (const auto& c : store->taskCards(2)) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"e", "b"}));
    EXPECT_EQ(store->taskCards(10).size(), 3u);
}

} // namespace
} // namespace vesk::memory
