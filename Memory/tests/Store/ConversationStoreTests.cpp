// Conversation threads and messages over a real database: activity, the
// recall index kept on every append, reads, settlement exactly once (also
// under concurrency) and finished exchanges.

#include "Base/Time/ManualClock.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

class ConversationStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    void thread(const std::string& id, std::int64_t lastActive = 0, std::optional<std::int64_t> closed = {}) {
        store->upsertThread(AgentThread{id, 0, lastActive, "Trip planning", closed});
    }
    static AgentMessage message(const std::string& id, const std::string& threadId, std::int64_t ts,
                                AgentRole role = AgentRole::user, const std::string& content = "hello there") {
        return AgentMessage{id, threadId, ts, role, content, std::nullopt};
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(ConversationStoreTest, AppendsRaiseActivityAndKeepTheRecallIndex) {
    thread("t1", 4000);
    store->appendMessage(message("tool", "t1", 100, AgentRole::tool, ""));
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM conversation_index"), 0);

    store->appendMessage(message("m1", "t1", 3000, AgentRole::user, "Plan the Oslo trip"));
    EXPECT_EQ(store->thread("t1")->lastActiveAt, 4000);
    EXPECT_EQ(readCount(*pool, "SELECT updated_at FROM conversation_index WHERE thread_id = 't1'"), 3000);
    EXPECT_NE(readText(*pool, "SELECT summary FROM conversation_index")->find("User: Plan the Oslo trip"),
              std::string::npos);

    store->appendMessage(message("m2", "t1", 5000));
    EXPECT_EQ(store->thread("t1")->lastActiveAt, 5000);

    EXPECT_THROW(store->appendMessage(message("m3", "missing", 1)), SQLiteError);
    EXPECT_THROW(store->appendMessage(message("m2", "t1", 6000)), SQLiteError);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM agent_messages"), 3);
    EXPECT_EQ(store->thread("t1")->lastActiveAt, 5000);
}

TEST_F(ConversationStoreTest, ReadsAndThreadLifecycle) {
    thread("open", 400'000);
    thread("stale", 399'999);
    thread("closed", 999'999, 5);
    EXPECT_EQ(store->latestOpenThread(1'000'000, 600'000)->id, "open");
    EXPECT_FALSE(store->latestOpenThread(1'000'001, 600'000));

    for (std::int64_t ts : {10, 20, 30, 40}) store->appendMessage(message("m" + std::to_string(ts), "open", ts));
    store->appendMessage(message("other", "stale", 1));
    auto recent = store->recentMessages("open", 3);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].ts, 20);
    EXPECT_EQ(recent[2].ts, 40);
    EXPECT_TRUE(store->recentMessages("open", 0).empty());
    EXPECT_TRUE(store->recentMessages("open", -1).empty());
    EXPECT_EQ(store->messages("open").size(), 4u);
    EXPECT_TRUE(store->messages("open", std::set<std::string>{}).empty());
    EXPECT_TRUE(store->messages("open", std::set<std::string>{"other"}).empty());
    EXPECT_EQ(store->messages("open", std::set<std::string>{"m30", "m10"}).at(0).id, "m10");

    store->closeThread("open", 700);
    store->closeThread("open", 800);
    EXPECT_EQ(store->thread("open")->closedAt, 700);
    thread("open", 5);
    EXPECT_EQ(store->thread("open")->closedAt, std::nullopt);
}

TEST_F(ConversationStoreTest, SettlementRejectsMismatchedMessagesBeforeTouchingTheDatabase) {
    const auto terminal = message("done", "t1", 5000, AgentRole::tool, "");
    const auto answer = message("answer", "t1", 5000, AgentRole::assistant, "Here it is");
    struct Case {
        const char* label;
        AgentMessage terminal;
        std::optional<AgentMessage> answer;
    };
    AgentMessage wrongRole = terminal;
    wrongRole.role = AgentRole::assistant;
    AgentMessage sameAsRequest = terminal;
    sameAsRequest.id = "request";
    AgentMessage userAnswer = answer;
    userAnswer.role = AgentRole::user;
    AgentMessage otherThread = answer;
    otherThread.threadId = "t2";
    AgentMessage answerNamedTerminal = answer;
    answerNamedTerminal.id = "done";
    for (const auto& c : {Case{"terminal role", wrongRole, std::nullopt}, Case{"terminal id", sameAsRequest, answer},
                          Case{"answer role", terminal, userAnswer}, Case{"answer thread", terminal, otherThread},
                          Case{"answer id", terminal, answerNamedTerminal}}) {
        try {
            // No thread or message exists: only the checks can answer.
            store->settleConversationRequest("request", c.terminal, c.answer);
            ADD_FAILURE() << c.label;
        } catch (const ConversationRequestSettlementError& error) {
            EXPECT_EQ(error.errorCase(), ConversationRequestSettlementError::Case::invalidMessages) << c.label;
            EXPECT_EQ(error.code(), "invalidMessages") << c.label;
            EXPECT_STREQ(error.what(), "The conversation messages cannot be settled.") << c.label;
        }
    }
}

TEST_F(ConversationStoreTest, SettlementStoresAtTheRequestsPlaceOnce) {
    thread("t1", 4000);
    thread("t2", 4000);
    store->appendMessage(message("request", "t1", 1000));
    store->appendMessage(message("assistantMsg", "t1", 1100, AgentRole::assistant));
    store->appendMessage(message("elsewhere", "t2", 1000));
    const auto terminal = message("done", "t1", 5000, AgentRole::tool, "");
    const auto answer = message("answer", "t1", 5000, AgentRole::assistant, "Here it is");

    EXPECT_FALSE(store->settleConversationRequest("nothing", terminal, answer));
    EXPECT_FALSE(store->settleConversationRequest("assistantMsg", terminal, answer));
    EXPECT_FALSE(store->settleConversationRequest("elsewhere", terminal, answer));
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM agent_messages"), 3);

    auto first = store->settleConversationRequest("request", terminal, answer);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->inserted);
    EXPECT_EQ(first->message.ts, 1000);
    EXPECT_EQ(readCount(*pool, "SELECT ts FROM agent_messages WHERE id = 'answer'"), 1000);
    EXPECT_EQ(store->thread("t1")->lastActiveAt, 4000);

    AgentMessage otherAnswer = answer;
    otherAnswer.content = "Different";
    auto second = store->settleConversationRequest("request", terminal, otherAnswer);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->inserted);
    EXPECT_EQ(second->message, first->message);
    EXPECT_EQ(readText(*pool, "SELECT content FROM agent_messages WHERE id = 'answer'"), "Here it is");

    // A terminal id already used by a message of another kind is refused.
    store->appendMessage(message("request2", "t1", 1200));
    EXPECT_THROW(store->settleConversationRequest("request2", message("assistantMsg", "t1", 1, AgentRole::tool, ""),
                                                  std::nullopt),
                 ConversationRequestSettlementError);
}

TEST_F(ConversationStoreTest, ConcurrentSettlementsInsertExactlyOnce) {
    thread("t1");
    store->appendMessage(message("request", "t1", 1000));
    constexpr int kAttempts = 8;
    std::vector<std::optional<SettledConversationMessage>> results(kAttempts);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kAttempts; ++i) {
            threads.emplace_back([&, i] {
                results[static_cast<std::size_t>(i)] = store->settleConversationRequest(
                    "request", message("done", "t1", 9, AgentRole::tool, ""),
                    message("answer", "t1", 9, AgentRole::assistant, "answer " + std::to_string(i)));
            });
        }
    }
    int inserted = 0;
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        if (result->inserted) ++inserted;
    }
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM agent_messages"), 3);
}

TEST_F(ConversationStoreTest, AnExchangeKeepsItsTimesAndIndexesAtTheLatest) {
    thread("t1");
    store->appendConversationExchange(message("u", "t1", 100, AgentRole::user, "Book a table"),
                                      message("a", "t1", 90, AgentRole::assistant, "Done"));
    EXPECT_EQ(readCount(*pool, "SELECT ts FROM agent_messages WHERE id = 'a'"), 90);
    EXPECT_EQ(store->thread("t1")->lastActiveAt, 100);
    EXPECT_EQ(readCount(*pool, "SELECT updated_at FROM conversation_index"), 100);

    EXPECT_THROW(store->appendConversationExchange(message("u2", "t1", 1), message("a", "t1", 2)), SQLiteError);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM agent_messages WHERE id = 'u2'"), 0);
}

} // namespace
} // namespace vesk::memory
