// Conversation search over a real database: the confidence rule that keeps
// a thread from being recalled on one common word, windows around the best
// match, exclusion, ordering and the limit.

#include "Base/Time/ManualClock.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;

class RecallSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    /// A thread with one message per text, one second apart.
    void conversation(const std::string& id, const std::vector<std::string>& texts, AgentRole role = AgentRole::user) {
        store->upsertThread(AgentThread{id, 0, 0, std::nullopt, std::nullopt});
        std::int64_t ts = 1000;
        for (const auto& text : texts) {
            store->appendMessage(
                AgentMessage{id + "-" + std::to_string(ts), id, ts, role, text, std::nullopt});
            ts += 1000;
        }
    }

    std::vector<std::string> threads(const std::string& query, int limit = 5,
                                     std::optional<std::string> excluding = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& hit : store->searchConversations(query, excluding, limit)) out.push_back(hit.thread.id);
        return out;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(RecallSearchTest, OneCommonWordIsNotEnough) {
    conversation("generic", {"Let us have a conversation about cooking"});
    conversation("pasta", {"I cooked pasta yesterday"});
    conversation("invoice", {"Send the invoice tomorrow"});
    conversation("trip", {"The Oslo trip is booked"});
    conversation("cafe", {"Meet at the cafe by the harbour"});

    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    for (const auto& c : {Case{"conversation", {}}, Case{"conversation cooking", {"generic"}}, Case{"pasta", {}},
                          Case{"invoice", {"invoice"}}, Case{"Oslo trip", {"trip"}}, Case{"to Oslo", {}},
                          Case{"Café harbour", {"cafe"}}, Case{"?!", {}}}) {
        EXPECT_EQ(threads(c.query), c.expected) << c.query;
    }
    EXPECT_TRUE(threads("invoice", 0).empty());
}

TEST_F(RecallSearchTest, ToolRecordsAndTheExcludedThreadAreNeverMatched) {
    conversation("tools", {"invoice reminder"}, AgentRole::tool);
    conversation("current", {"invoice reminder"});
    EXPECT_TRUE(threads("invoice reminder", 5, "current").empty());
    EXPECT_EQ(threads("invoice reminder"), std::vector<std::string>{"current"});
}

TEST_F(RecallSearchTest, TheWindowSurroundsTheBestMatch) {
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i) texts.push_back(i == 15 ? "invoice invoice invoice for Acme" : "invoice " + std::to_string(i));
    conversation("long", texts);
    conversation("short", {"hello", "invoice for Beta"});

    auto hits = store->searchConversations("invoice", std::nullopt, 5);
    ASSERT_EQ(hits.size(), 2u);
    const auto& longHit = hits[0].thread.id == "long" ? hits[0] : hits[1];
    ASSERT_EQ(longHit.messages.size(), 6u);
    EXPECT_TRUE(std::is_sorted(longHit.messages.begin(), longHit.messages.end(),
                               [](const AgentMessage& a, const AgentMessage& b) { return a.ts < b.ts; }));
    EXPECT_TRUE(longHit.matchedMessageIDs.contains("long-16000"));
    for (const auto& id : longHit.matchedMessageIDs) {
        EXPECT_TRUE(std::any_of(longHit.messages.begin(), longHit.messages.end(),
                                [&](const AgentMessage& m) { return m.id == id; }));
    }
    const auto& shortHit = hits[0].thread.id == "short" ? hits[0] : hits[1];
    EXPECT_EQ(shortHit.messages.size(), 2u);
    EXPECT_FALSE(shortHit.index.summary.empty());
}

TEST_F(RecallSearchTest, EqualRanksComeByThreadId) {
    conversation("c", {"trip oslo"});
    conversation("b", {"trip oslo"});
    EXPECT_EQ(threads("trip oslo", 1), std::vector<std::string>{"b"});
    EXPECT_EQ(threads("trip oslo", 5), (std::vector<std::string>{"b", "c"}));
}

TEST_F(RecallSearchTest, AThreadWithoutItsIndexRowIsNotRecalled) {
    conversation("t1", {"invoice for Acme"});
    pool->write([](Database& db) { db.execute("DELETE FROM conversation_index"); });
    EXPECT_TRUE(threads("invoice").empty());
}

} // namespace
} // namespace vesk::memory
