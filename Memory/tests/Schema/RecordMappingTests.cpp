// Record mappings: every stored record written and read back unchanged, the
// column encodings (lists as canonical JSON, Booleans, enumerations), the
// insert/update/save rules and the decoding failures.

#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

Card sampleCard() {
    return Card{"c1", 1000, 900, CardType::purchaseConsideration, "Title", "Body", 0.25, true,
                CardSource::userExplicit, "s1", R"({"a":1})", "c2", 1500, "claim"};
}

Entity sampleEntity() {
    Entity e;
    e.id = "e1";
    e.kind = EntityKind::person;
    e.name = "Kari";
    e.aliases = {"K", "Kari N."};
    e.summary = "sum";
    e.firstSeen = 1;
    e.lastSeen = 2;
    e.salience = 0.75;
    e.meta = "{}";
    e.deletedAt = 3;
    e.dossier = "dossier";
    e.dossierUpdatedAt = 4;
    e.dossierCardCount = 5;
    e.dossierSourceIds = R"(["c1"])";
    return e;
}

class RecordMappingTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabaseQueue> db = VeskDatabase::openInMemory();

    template <class R>
    void roundTrip(const R& record) {
        db->write([&](Database& d) { insertRecord(d, record); });
        auto read = db->read([&](Database& d) {
            return fetchRecord<R>(d, RecordMapping<R>::primaryKey(record));
        });
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, record) << RecordMapping<R>::kTable;
    }
};

TEST_F(RecordMappingTest, EveryRecordReadsBackAsWritten) {
    db->write([](Database& d) {
        d.execute("INSERT INTO agent_threads VALUES ('t0', 1, 1, NULL, NULL);"
                  "INSERT INTO action_sessions (id, status, created_at, updated_at) VALUES ('as0', 's', 1, 1);"
                  "INSERT INTO action_steps (id, session_id, seq, kind, decision, status, requested_at) "
                  "VALUES ('st0', 'as0', 1, 'k', 'd', 's', 1)");
    });
    roundTrip(Moment{"m1", 7, 8, MomentKind::urlVisit, "com.app", "Window", "https://x.test/a", "text", "f/p",
                     "a/p", "s1", R"({"k":"v"})", "device", 9, 10});
    roundTrip(Moment{"m2", 1, 2, MomentKind::voiceNote, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, "d", std::nullopt, std::nullopt});
    roundTrip(WorkSession{"s1", 1, 2, "title", "summary", {"com.a", "com.b"}, "frame"});
    roundTrip(sampleCard());
    roundTrip(sampleEntity());
    roundTrip(Edge{"g1", "e1", "works_at", "e2", 1, 2, 3, 0.7, "c1"});
    roundTrip(ProfileFact{"f1", ProfileCategory::projectActive, "fact", 0.5, 1, 2, "c1", 3, true, 4, 2,
                          ProfileFactOrigin::imported, true});
    roundTrip(ProfileConfirmation{"pc1", "f1", "proposed", 1, 2, ProfileConfirmation::Resolution::noLonger});
    roundTrip(ProfileConfirmation{"pc2", "f1", "proposed", 1, std::nullopt, std::nullopt});
    roundTrip(AgentThread{"t1", 1, 2, "title", 3});
    roundTrip(AgentMessage{"am1", "t0", 1, AgentRole::assistant, "content", R"({"x":true})"});
    roundTrip(BlacklistRule{"b1", BlacklistRuleKind::urlPattern, "example.com", true});
    roundTrip(AuditLogEntry{"a1", 5, "model_call", "model-x", {"screen", "text/plain"}, "detail"});
    roundTrip(ActionSessionRecord{"as1", "t0", "do it", "running", 2, 1, 2, "auto", "{}"});
    roundTrip(ActionStepRecord{"st1", "as0", 3, "click", "Button", "prev", "why", "allow", "done", 1, 2, 3, "ok",
                               "a1"});
    roundTrip(ActionObservationRecord{"o1", "as0", "st0", 1, "before", 2, "com.app", "App", "Window", "{}", "p"});
    roundTrip(ConversationIndexRecord{"t0", "summary", "a b", 5, R"({"m":1})"});
    roundTrip(KnowledgeImportRecord{"k1", "hash", "file.md", "md", 10, 1, 2, KnowledgeImportStatus::completed, 1, 2,
                                    3, 4, 5, 6, "err"});
}

TEST_F(RecordMappingTest, ListColumnsHoldCanonicalJson) {
    db->write([](Database& d) {
        insertRecord(d, WorkSession{"s1", 1, std::nullopt, std::nullopt, std::nullopt,
                                    {"com.apple.Safari", "com.apple.mail"}, std::nullopt});
        Entity e = sampleEntity();
        e.aliases = {};
        insertRecord(d, e);
        insertRecord(d, AuditLogEntry{"a1", 1, "e", std::nullopt, {"a/b", "ø"}, std::nullopt});
    });
    EXPECT_EQ(readText(*db, "SELECT apps FROM sessions"), R"(["com.apple.Safari","com.apple.mail"])");
    EXPECT_EQ(readText(*db, "SELECT aliases FROM entities"), "[]");
    EXPECT_EQ(readText(*db, "SELECT data_categories FROM audit_log"), R"(["a\/b","ø"])");
}

TEST_F(RecordMappingTest, ColumnsAreTheSnakeCaseFieldNames) {
    EXPECT_EQ(snakeCaseColumn("appBundleId"), "app_bundle_id");
    EXPECT_EQ(snakeCaseColumn("observationJson"), "observation_json");
    EXPECT_EQ(snakeCaseColumn("dossierSourceIds"), "dossier_source_ids");
    EXPECT_EQ(snakeCaseColumn("ts"), "ts");
    db->write([](Database& d) { insertRecord(d, sampleCard()); });
    EXPECT_EQ(readText(*db, "SELECT pinned || '/' || superseded_by || '/' || claim_key FROM cards"), "1/c2/claim");
    EXPECT_EQ(readText(*db, "SELECT type || '/' || source FROM cards"), "purchase_consideration/user_explicit");
}

TEST_F(RecordMappingTest, UpdateRewritesTheRecordAndLeavesUsageColumns) {
    db->write([](Database& d) {
        insertRecord(d, sampleCard());
        d.execute("UPDATE cards SET use_count = 4, last_used_at = 77");
    });
    Card changed = sampleCard();
    changed.title = "New title";
    changed.sessionId.reset();
    db->write([&](Database& d) { updateRecord(d, changed); });
    EXPECT_EQ(db->read([](Database& d) { return fetchRecord<Card>(d, "c1"); }), changed);
    EXPECT_EQ(readText(*db, "SELECT use_count || '/' || last_used_at || '/' || quote(session_id) FROM cards"),
              "4/77/NULL");
}

TEST_F(RecordMappingTest, UpdateOfAMissingRowFailsWithRecordNotFound) {
    try {
        db->write([](Database& d) { updateRecord(d, sampleCard()); });
        FAIL();
    } catch (const RecordNotFoundError& e) {
        EXPECT_EQ(e.table(), "cards");
        EXPECT_EQ(e.key(), "[id:\"c1\"]");
    }
}

TEST_F(RecordMappingTest, SaveInsertsOnceAndThenUpdatesTheOneRow) {
    AgentThread thread{"t1", 1, 2, std::nullopt, std::nullopt};
    db->write([&](Database& d) { saveRecord(d, thread); });
    thread.title = "Named";
    db->write([&](Database& d) { saveRecord(d, thread); });
    EXPECT_EQ(readCount(*db, "SELECT COUNT(*) FROM agent_threads"), 1);
    EXPECT_EQ(readText(*db, "SELECT title FROM agent_threads"), "Named");
}

TEST_F(RecordMappingTest, InsertOfAnExistingKeyFailsAndKeepsTheRow) {
    Moment moment{"m1", 1, 2, MomentKind::axText, std::nullopt, std::nullopt, std::nullopt, "first",
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, "d", std::nullopt, std::nullopt};
    db->write([&](Database& d) { insertRecord(d, moment); });
    Moment other = moment;
    other.text = "second";
    try {
        db->write([&](Database& d) { insertRecord(d, other); });
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.resultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    EXPECT_EQ(readText(*db, "SELECT text FROM moments"), "first");
}

struct BadRow {
    const char* name;
    const char* sql;
    const char* column;
};

class DecodingFailureTest : public RecordMappingTest, public ::testing::WithParamInterface<BadRow> {};

TEST_P(DecodingFailureTest, FailsTheWholeReadNamingTheColumn) {
    db->write([](Database& d) {
        d.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                  "VALUES ('ok', 1, 1, 'fact', 'T', 'B', 0.5, 0, 'agent')");
    });
    db->write([&](Database& d) { d.execute(GetParam().sql); });
    try {
        db->read([](Database& d) {
            (void)fetchRecords<Card>(d);
            (void)fetchRecords<Entity>(d);
            (void)fetchRecords<Moment>(d);
        });
        FAIL() << "the read did not fail";
    } catch (const DatabaseDecodingError& e) {
        EXPECT_EQ(e.column(), GetParam().column);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecodingFailureTest,
    ::testing::Values(
        BadRow{"UnknownMomentKind",
               "INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m', 1, 1, 'hologram', 'd')", "kind"},
        BadRow{"UnknownCardSource",
               "INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
               "VALUES ('c', 1, 1, 'fact', 'T', 'B', 0.5, 0, 'oracle')",
               "source"},
        BadRow{"NullRequiredDouble",
               "INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
               "VALUES ('c', 1, 1, 'fact', 'T', 'B', NULL, 0, 'agent')",
               "importance"},
        BadRow{"AliasesNotJson", "INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e', 'topic', 'n', 'nope', 1)",
               "aliases"},
        BadRow{"AliasesNotTexts", "INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e', 'topic', 'n', '[1]', 1)",
               "aliases"},
        BadRow{"TextWhereIntegerBelongs",
               "INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m', 'one', 1, 'ax_text', 'd')", "seq"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordMappingTest, EntityRowsWithoutDossierColumnsDecode) {
    auto queue = DatabaseQueue::open(":memory:");
    VeskDatabase::migrator().migrate(*queue, "v11_entity_name_forms");
    queue->write([](Database& d) {
        d.execute("INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e', 'org', 'Acme', '[]', 0.5)");
    });
    auto entity = queue->read([](Database& d) { return fetchRecord<Entity>(d, "e"); });
    ASSERT_TRUE(entity.has_value());
    EXPECT_EQ(entity->dossierCardCount, 0);
    EXPECT_FALSE(entity->dossier.has_value());
}

TEST_F(RecordMappingTest, BooleansReadAnyNonZeroNumberAsTrue) {
    db->write([](Database& d) {
        d.execute("INSERT INTO blacklist_rules VALUES ('b', 'app', 'com.x', 7)");
    });
    auto rule = db->read([](Database& d) { return fetchRecord<BlacklistRule>(d, "b"); });
    ASSERT_TRUE(rule.has_value());
    EXPECT_TRUE(rule->builtin);
    EXPECT_EQ(rule->kind, BlacklistRuleKind::appBundleId);
}

} // namespace
} // namespace vesk::memory
