// The store over a real database file: settings, vacuum, closing for
// erasure, the audit log, computer-use records and the capture blacklist.

#include "Base/Time/ManualClock.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

class SQLiteMemoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("vesk.db");
        pool = VeskDatabase::open(path);
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    ActionSessionRecord session(const std::string& id, std::optional<std::string> thread = std::nullopt) {
        return ActionSessionRecord{id, std::move(thread), "open the report", "running", 1, 10, 11, "manual",
                                   std::nullopt};
    }
    ActionStepRecord step(const std::string& id, const std::string& sessionId, std::int64_t seq) {
        return ActionStepRecord{id,      sessionId, seq, "click", std::nullopt, std::nullopt, std::nullopt, "allow",
                                "done", 100 + seq, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }

    testing::TemporaryFolder folder;
    std::string path;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(SQLiteMemoryStoreTest, SettingsRoundTrip) {
    EXPECT_EQ(store->setting("budget.monthly_usd"), std::nullopt);
    store->setSetting("budget.monthly_usd", "20");
    EXPECT_EQ(store->setting("budget.monthly_usd"), "20");

    clock->advance(std::chrono::milliseconds(2500));
    store->setSetting("budget.monthly_usd", "35");
    EXPECT_EQ(store->setting("budget.monthly_usd"), "35");
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM settings"), 1);
    EXPECT_EQ(readCount(*pool, "SELECT updated_at FROM settings"), 1'700'000'002'500);

    store->setSetting("retention.text_days", "");
    EXPECT_EQ(store->setting("retention.text_days"), std::string());
}

TEST_F(SQLiteMemoryStoreTest, ConcurrentSettingWritesBothSucceed) {
    std::vector<std::jthread> writers;
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&, i] { store->setSetting("connector.port", std::to_string(4000 + i)); });
    }
    writers.clear();
    const auto value = store->setting("connector.port");
    EXPECT_TRUE(value == "4000" || value == "4001");
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM settings"), 1);
}

TEST_F(SQLiteMemoryStoreTest, VacuumEmptiesTheWriteAheadLog) {
    for (int i = 0; i < 50; ++i) store->setSetting("key." + std::to_string(i), std::string(500, 'x'));
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    store->vacuum();
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(store->setting("key.49"), std::string(500, 'x'));
}

TEST_F(SQLiteMemoryStoreTest, ClosedForErasureEveryOperationFails) {
    store->setSetting("k", "v");
    store->closeForErasure();
    try {
        (void)store->setting("k");
        FAIL() << "a closed store answered";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_MISUSE);
    }
    EXPECT_THROW(store->appendAudit(AuditLogEntry{}), SQLiteError);
    EXPECT_NO_THROW(store->closeForErasure());
    EXPECT_THROW(store->vacuum(), SQLiteError);
    // The files can go now.
    std::filesystem::remove(path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SQLiteMemoryStoreTest, AuditEntriesAreAppendOnlyAndReadNewestFirst) {
    for (int i = 0; i < 5; ++i) {
        store->appendAudit(AuditLogEntry{"a" + std::to_string(i), 100 + (i * 7) % 5, "event_" + std::to_string(i),
                                         std::nullopt, {"text"}, std::nullopt});
    }
    EXPECT_THROW(store->appendAudit(AuditLogEntry{"a0", 999, "replacement", std::nullopt, {}, std::nullopt}),
                 SQLiteError);
    const auto newest = store->auditEntries(3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].ts, 104);
    EXPECT_EQ(newest[1].ts, 103);
    EXPECT_EQ(newest[2].ts, 102);
    EXPECT_TRUE(store->auditEntries(0).empty());
    EXPECT_EQ(readText(*pool, "SELECT event FROM audit_log WHERE id = 'a0'"), "event_0");
}

TEST_F(SQLiteMemoryStoreTest, SessionUpsertKeepsAThreadBindingUnlessReplaced) {
    store->bindActionSession("s1", "early");  // not stored yet: lost
    store->upsertActionSession(session("s1"));
    EXPECT_EQ(store->actionSession("s1")->threadId, std::nullopt);

    store->bindActionSession("s1", "t1");
    auto updated = session("s1");
    updated.status = "finished";
    store->upsertActionSession(updated);
    auto stored = store->actionSession("s1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->threadId, "t1");
    EXPECT_EQ(stored->status, "finished");

    store->upsertActionSession(session("s1", "t2"));
    EXPECT_EQ(store->actionSession("s1")->threadId, "t2");
    EXPECT_EQ(store->actionSession("missing"), std::nullopt);
}

TEST_F(SQLiteMemoryStoreTest, SessionsAreListedNewestFirst) {
    const std::vector<std::pair<std::string, std::int64_t>> created{{"s0", 0}, {"s1", 90}, {"s2", 20}, {"s3", 70}};
    for (const auto& [id, at] : created) {
        auto s = session(id);
        s.createdAt = at;
        store->upsertActionSession(s);
    }
    const auto sessions = store->actionSessions(2);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].id, "s1");
    EXPECT_EQ(sessions[1].id, "s3");
}

TEST_F(SQLiteMemoryStoreTest, StepsAndObservationsNeedTheirSessionAndComeInSeqOrder) {
    EXPECT_THROW(store->upsertActionStep(step("st1", "s1", 1)), SQLiteError);
    store->upsertActionSession(session("s1"));
    for (std::int64_t seq : {3, 1, 2}) store->upsertActionStep(step("st" + std::to_string(seq), "s1", seq));
    auto changed = step("st2", "s1", 2);
    changed.status = "failed";
    store->upsertActionStep(changed);

    const auto steps = store->actionSteps("s1");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].seq, 1);
    EXPECT_EQ(steps[1].seq, 2);
    EXPECT_EQ(steps[1].status, "failed");
    EXPECT_EQ(steps[2].seq, 3);
    EXPECT_TRUE(store->actionSteps("other").empty());

    ActionObservationRecord observation{"o1", "s1", "missing-step", 1, "before", 5, std::nullopt, std::nullopt,
                                        std::nullopt, "{}", std::nullopt};
    EXPECT_THROW(store->upsertActionObservation(observation), SQLiteError);
    observation.stepId = "st1";
    store->upsertActionObservation(observation);
    observation.id = "o0";
    observation.seq = 0;
    observation.stepId.reset();
    store->upsertActionObservation(observation);
    const auto observations = store->actionObservations("s1");
    ASSERT_EQ(observations.size(), 2u);
    EXPECT_EQ(observations[0].id, "o0");
    EXPECT_EQ(observations[1].stepId, "st1");
}

TEST_F(SQLiteMemoryStoreTest, BlacklistRulesAreSavedReplacedAndDeleted) {
    store->saveBlacklistRule(BlacklistRule{"r1", BlacklistRuleKind::appBundleId, "com.bank", true});
    store->saveBlacklistRule(BlacklistRule{"r2", BlacklistRuleKind::urlPattern, "bank.example", false});
    store->saveBlacklistRule(BlacklistRule{"r2", BlacklistRuleKind::urlPattern, "other.example", true});
    auto rules = store->blacklistRules();
    ASSERT_EQ(rules.size(), 2u);
    std::sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    EXPECT_EQ(rules[1], (BlacklistRule{"r2", BlacklistRuleKind::urlPattern, "other.example", true}));

    store->deleteBlacklistRule("r1");  // built in, deleted all the same
    store->deleteBlacklistRule("nothing");
    ASSERT_EQ(store->blacklistRules().size(), 1u);
    EXPECT_EQ(store->blacklistRules()[0].id, "r2");
}

TEST_F(SQLiteMemoryStoreTest, ChangesReachObserversOfThePool) {
    int heard = 0;
    auto observation = pool->observe({"settings"}, [&](const std::set<std::string>&) { ++heard; });
    store->setSetting("a", "1");
    store->appendAudit(AuditLogEntry{"x", 1, "e", std::nullopt, {}, std::nullopt});
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace vesk::memory
