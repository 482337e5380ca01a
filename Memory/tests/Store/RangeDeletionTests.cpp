// Range deletion over a real database: a window across midnight removes what
// it must (and what was derived from it), keeps the rest, leaves no dangling
// row and writes its audit entry.

#include "Base/Time/ManualClock.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

// 23:30 on 10 March 2024 in Oslo, to 00:10 on 11 March.
constexpr std::int64_t kFrom = 1'710'109'800'000;
constexpr std::int64_t kTo = 1'710'112'200'000;
constexpr std::int64_t kInside = kFrom + 60'000;
constexpr std::int64_t kBefore = kFrom - 3'600'000;

class RangeDeletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedZone_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Oslo"));
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'720'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }
    void TearDown() override { icu::TimeZone::setDefault(*savedZone_); }

    void sql(const std::string& text, const StatementArguments& arguments = {}) {
        pool->write([&](Database& db) { db.execute(text, arguments); });
    }
    void card(const std::string& id, std::int64_t at, const std::string& type = "fact",
              std::optional<std::string> meta = std::nullopt, std::optional<std::string> session = std::nullopt) {
        sql("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source, "
            "session_id, meta) VALUES (?, ?, ?, ?, 't', 'b', 0.5, 0, 'distiller', ?, ?)",
            {id, at, at, type, session, meta});
    }
    void entity(const std::string& id) {
        sql("INSERT INTO entities (id, kind, name, aliases, salience) VALUES (?, 'person', ?, '[]', 0.5)", {id, id});
    }

    std::int64_t count(const std::string& query) { return readCount(*pool, query); }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;

private:
    std::unique_ptr<icu::TimeZone> savedZone_;
};

TEST_F(RangeDeletionTest, DayKeysOfARangeAcrossMidnight) {
    EXPECT_EQ(SQLiteMemoryStore::dayKeys({kFrom, kTo}), (std::vector<std::string>{"2024-03-10", "2024-03-11"}));
    EXPECT_EQ(SQLiteMemoryStore::dayKeys({kFrom, kFrom + 60'000}), std::vector<std::string>{"2024-03-10"});
}

TEST_F(RangeDeletionTest, AWindowAcrossMidnightRemovesWhatItMustAndNothingElse) {
    sql("INSERT INTO sessions (id, started_at, ended_at, apps) VALUES ('s1', ?, ?, '[]')", {kBefore, kInside});
    sql("INSERT INTO moments (id, seq, ts, kind, frame_path, audio_path, session_id, device_id) VALUES "
        "('m_in', 1, ?, 'ax_text', '2024-03-10/m_in.heic.enc', 'm_in.m4a', 's1', 'd'), "
        "('m_out', 2, ?, 'ax_text', '2024-03-10/m_out.heic.enc', NULL, 's1', 'd')",
        {kInside, kBefore});
    card("c_new", kBefore);
    card("c_old", kBefore - 10);
    sql("UPDATE cards SET superseded_by = 'c_new' WHERE id = 'c_old'");
    sql("INSERT INTO card_moments (card_id, moment_id) VALUES ('c_old', 'm_in')");
    card("r1", kBefore, "reflection", R"({"rollup_source_ids":["c_new"]})");
    card("c_keep", kBefore, "fact", std::nullopt, "s1");
    for (const char* id : {"e_card", "e_keep", "e_keep2", "e_orphan"}) entity(id);
    sql("INSERT INTO card_entities (card_id, entity_id) VALUES ('c_old', 'e_card'), ('c_keep', 'e_card'), "
        "('c_keep', 'e_keep'), ('c_keep', 'e_keep2')");
    sql("INSERT INTO edges (id, src, rel, dst, observed_at) VALUES ('x_card', 'e_keep', 'knows', 'e_card', 1), "
        "('x_orphan', 'e_keep', 'knows', 'e_orphan', 1), ('x_keep', 'e_keep', 'knows', 'e_keep2', 1)");
    sql("INSERT INTO profile_facts (id, category, fact, weight, source_card, user_edited, origin) VALUES "
        "('pf_user', 'identity', 'Me', 0.5, 'c_old', 1, 'user_stated'), "
        "('pf_keep', 'goal', 'Run', 0.5, NULL, 0, 'seed')");
    sql("INSERT INTO profile_confirmations (id, fact_id, proposed_fact, created_at) VALUES "
        "('q_in', 'pf_keep', 'Walk', ?), ('q_out', 'pf_keep', 'Swim', ?)",
        {kInside, kBefore});
    sql("INSERT INTO profile_snapshots (id, created_at, rendered) VALUES ('snap', ?, 'x')", {kBefore});
    sql("INSERT INTO agent_threads (id, created_at, last_active_at, title) VALUES ('t_mixed', 1, 1, 'Mixed'), "
        "('t_in', 1, 1, 'In')");
    store->appendMessage(AgentMessage{"a1", "t_mixed", kBefore, AgentRole::user, "before midnight", std::nullopt});
    store->appendMessage(AgentMessage{"a2", "t_mixed", kInside, AgentRole::user, "around midnight", std::nullopt});
    store->appendMessage(AgentMessage{"a3", "t_in", kInside, AgentRole::user, "inside", std::nullopt});
    sql("INSERT INTO journal_days (day) VALUES ('2024-03-10'), ('2024-03-11'), ('2024-03-12')");

    EXPECT_EQ(store->deletionAttachmentPaths({kFrom, kTo}),
              (AttachmentPaths{{"2024-03-10/m_in.heic.enc"}, {"m_in.m4a"}}));
    auto report = store->deleteRange({kFrom, kTo});

    EXPECT_EQ(report.deletedMoments, 1);
    EXPECT_EQ(report.deletedCards, 3); // c_old, its successor and the reflection over it
    EXPECT_EQ(report.deletedFramePaths, std::vector<std::string>{"2024-03-10/m_in.heic.enc"});
    EXPECT_EQ(report.deletedAudioPaths, std::vector<std::string>{"m_in.m4a"});
    EXPECT_EQ(report.deletedProfileFacts, 1);
    EXPECT_EQ(report.flaggedProfileFacts, 0);
    EXPECT_EQ(report.deletedAgentMessages, 2);
    EXPECT_EQ(report.deletedAgentThreads, 1);
    EXPECT_EQ(report.deletedSessions, 1);
    EXPECT_EQ(report.deletedJournalDays, 2);
    EXPECT_EQ(report.deletedOrphanedEntities, 2); // e_card (tied to an affected card) and e_orphan

    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = 'c_keep' AND session_id IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments WHERE id = 'm_out' AND session_id IS NULL"), 1);
    EXPECT_EQ(readText(*pool, "SELECT group_concat(id) FROM entities ORDER BY id"), "e_keep,e_keep2");
    EXPECT_EQ(readText(*pool, "SELECT group_concat(id) FROM edges"), "x_keep");
    EXPECT_EQ(readText(*pool, "SELECT group_concat(id) FROM profile_confirmations"), "q_out");
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts WHERE id = 'pf_keep'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_snapshots"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM agent_threads WHERE id = 't_mixed' AND title IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM conversation_index"), 0);
    EXPECT_EQ(readText(*pool, "SELECT day FROM journal_days"), "2024-03-12");

    // Nothing dangles: every link and edge names rows that exist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM edges WHERE src NOT IN (SELECT id FROM entities) OR dst NOT IN "
                    "(SELECT id FROM entities)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_entities WHERE entity_id NOT IN (SELECT id FROM entities) OR "
                    "card_id NOT IN (SELECT id FROM cards)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_moments WHERE moment_id NOT IN (SELECT id FROM moments)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'privacy_%'"), 0);

    EXPECT_EQ(readText(*pool, "SELECT detail FROM audit_log WHERE event = 'delete_range'"),
              R"({"from":1710109800000,"to":1710112200000,"moments":1,"cards":3,"action_sessions":0,)"
              R"("action_observations":0,"messages":2,"threads":1,"sessions":1,"journal_days":2,"imports":0,)"
              R"("entities":2})");
    EXPECT_EQ(count("SELECT ts FROM audit_log"), 1'720'000'000'000);
}

TEST_F(RangeDeletionTest, AnEmptyWindowStillAuditsAndSweepsOrphans) {
    card("c1", kBefore);
    entity("linked");
    entity("orphan");
    sql("INSERT INTO card_entities (card_id, entity_id) VALUES ('c1', 'linked')");
    sql("INSERT INTO edges (id, src, rel, dst, observed_at) VALUES ('x', 'linked', 'knows', 'orphan', 1)");
    sql("INSERT INTO agent_threads (id, created_at, last_active_at) VALUES ('empty', 1, 1)");
    sql("INSERT INTO profile_snapshots (id, created_at, rendered) VALUES ('snap', ?, 'x')", {kBefore});

    auto report = store->deleteRange({kFrom + 1, kFrom + 2});
    EXPECT_EQ(report.deletedMoments, 0);
    EXPECT_EQ(report.deletedCards, 0);
    EXPECT_EQ(report.deletedAgentThreads, 1);
    EXPECT_EQ(report.deletedOrphanedEntities, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM edges"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_snapshots"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event = 'delete_range'"), 1);
}

TEST_F(RangeDeletionTest, TwoDeletionsInARowOnOneStoreBothSucceed) {
    // "Forget the last 30 minutes", twice: the first deletion's scratch
    // tables must really be gone before the second creates them again.
    sql("INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m1', 1, ?, 'ax_text', 'd'), "
        "('m2', 2, ?, 'ax_text', 'd')",
        {kInside, kTo + 60'000});
    EXPECT_EQ(store->deleteRange({kFrom, kTo}).deletedMoments, 1);
    EXPECT_EQ(store->deleteRange({kTo, kTo + 120'000}).deletedMoments, 1);
    EXPECT_EQ(store->deleteRange({kFrom, kTo}).deletedMoments, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event = 'delete_range'"), 3);
    EXPECT_EQ(pool->write([](Database& db) {
        return db.fetchInt64("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'privacy_%'");
    }),
              0);
}

TEST_F(RangeDeletionTest, AFailureLeavesTheDatabaseAsItWas) {
    card("c1", kInside);
    sql("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(store->deleteRange({kFrom, kTo}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
    sql("DROP TRIGGER refuse_audit");
    EXPECT_EQ(store->deleteRange({kFrom, kTo}).deletedCards, 1);
}

} // namespace
} // namespace vesk::memory
