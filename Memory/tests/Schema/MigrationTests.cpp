// Opening the memory database: the 18 migrations on a new file, upgrades of
// files left at earlier migrations with their data rewrites, failures that
// roll back, and the owner-only files.

#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace vesk::memory {
namespace {

using testing::readCount;
using testing::readText;
using testing::TemporaryFolder;

const std::vector<std::string> kMigrationNames{
    "v1_schema",
    "v2_action_audit",
    "v3_action_observations",
    "v4_open_task_title_claims",
    "v5_knowledge_imports",
    "v6_conversation_recall_index",
    "v7_profile_confidence",
    "v8_entity_lookup",
    "v9_claim_keys",
    "v10_entity_lookup_nordic_folding",
    "v11_entity_name_forms",
    "v12_entity_dossiers",
    "v13_profile_confirmations",
    "v14_repair_entity_dossier_columns",
    "v15_distillation_leases",
    "v16_derived_card_identities",
    "v17_observed_entity_sources",
    "v18_memory_retention",
};

std::vector<std::string> appliedNames(DatabaseWriter& writer) {
    return writer.read([](Database& db) {
        return db.fetchTexts("SELECT identifier FROM vesk_migrations ORDER BY rowid");
    });
}

std::vector<std::string> columns(DatabaseWriter& writer, const std::string& table) {
    return writer.read([&](Database& db) { return db.columnNames(table); });
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

/// A pool at `path` migrated only up to `lastName`.
std::shared_ptr<DatabasePool> openAt(const std::string& path, const std::string& lastName) {
    auto pool = DatabasePool::open(path, {});
    VeskDatabase::migrator().migrate(*pool, lastName);
    return pool;
}

TEST(VeskDatabaseTest, NewFileRunsAllMigrationsInOrder) {
    TemporaryFolder folder;
    auto pool = VeskDatabase::open(folder.file("vesk.db"));
    EXPECT_EQ(VeskDatabase::migrator().names(), kMigrationNames);
    EXPECT_EQ(appliedNames(*pool), kMigrationNames);

    std::set<std::string> tables;
    for (auto& name : pool->read([](Database& db) {
             return db.fetchTexts("SELECT name FROM sqlite_master WHERE type = 'table'");
         })) {
        tables.insert(name);
    }
    for (const char* table :
         {"moments", "moments_fts", "sessions", "cards", "cards_fts", "card_vectors", "entities", "entity_vectors",
          "edges", "card_moments", "card_entities", "profile_facts", "profile_snapshots", "agent_threads",
          "agent_messages", "journal_days", "settings", "blacklist_rules", "audit_log", "sync_ops",
          "action_sessions", "action_steps", "action_observations", "task_title_claims", "knowledge_imports",
          "knowledge_import_items", "conversation_index", "conversation_index_fts", "agent_messages_fts",
          "entity_lookup", "entity_name_forms", "profile_confirmations", "distillation_batches",
          "distillation_batch_moments", "derived_card_identities", "observed_entity_sources",
          "profile_fact_sources"}) {
        EXPECT_TRUE(tables.contains(table)) << table;
    }
    const auto entityColumns = columns(*pool, "entities");
    EXPECT_EQ(std::count(entityColumns.begin(), entityColumns.end(), "dossier_card_count"), 1);
    EXPECT_EQ(entityColumns.size(), 14u) << "v14 found the dossier columns present";
    const auto cardColumns = columns(*pool, "cards");
    EXPECT_EQ(cardColumns.back(), "use_count");
    EXPECT_EQ(cardColumns.size(), 16u);
    EXPECT_EQ(columns(*pool, "profile_facts").size(), 15u);
}

TEST(VeskDatabaseTest, OpeningACurrentFileRunsNothingAndProtectsItsFiles) {
    TemporaryFolder folder;
    const std::string path = folder.file("vesk.db");
    VeskDatabase::open(path)->close();
    ::chmod(path.c_str(), 0644);
    auto pool = VeskDatabase::open(path);
    EXPECT_EQ(appliedNames(*pool).size(), 18u);
    EXPECT_EQ(modeOf(path), 0600);
    pool->write([](Database& db) { db.execute("INSERT INTO settings VALUES ('k', 'v', 1)"); });
    EXPECT_EQ(modeOf(path + "-wal"), 0600);
    EXPECT_EQ(modeOf(path + "-shm"), 0600);
}

TEST(VeskDatabaseTest, ProtectionSkipsMissingCompanionsAndFoldersGetOwnerOnly) {
    TemporaryFolder folder;
    const std::string path = folder.file("plain.db");
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fclose(file);
    ::chmod(path.c_str(), 0666);
    EXPECT_NO_THROW(VeskDatabase::protectDatabaseFiles(path));
    EXPECT_EQ(modeOf(path), 0600);
    const std::string folderPath = folder.file("dir.db");
    ::mkdir(folderPath.c_str(), 0755);
    VeskDatabase::protectDatabaseFiles(folderPath);
    EXPECT_EQ(modeOf(folderPath), 0700);
}

TEST(VeskDatabaseTest, InMemoryDatabaseHasTheWholeSchema) {
    auto queue = VeskDatabase::openInMemory();
    EXPECT_EQ(appliedNames(*queue), kMigrationNames);
    EXPECT_EQ(readCount(*queue, "PRAGMA foreign_keys"), 1);
}

TEST(VeskDatabaseTest, UnknownBookkeepingNamesAreIgnored) {
    TemporaryFolder folder;
    const std::string path = folder.file("vesk.db");
    {
        auto pool = openAt(path, "v3_action_observations");
        pool->write([](Database& db) { db.execute("INSERT INTO vesk_migrations VALUES ('v99_from_the_future')"); });
    }
    auto pool = VeskDatabase::open(path);
    auto names = appliedNames(*pool);
    EXPECT_EQ(names.size(), 19u);
    names.erase(std::remove(names.begin(), names.end(), "v99_from_the_future"), names.end());
    EXPECT_EQ(names, kMigrationNames);
}

TEST(VeskDatabaseTest, RepairAddsOnlyTheMissingDossierColumns) {
    TemporaryFolder folder;
    const std::string path = folder.file("vesk.db");
    {
        auto pool = openAt(path, "v11_entity_name_forms");
        // A file whose dossier migration added only the first two columns.
        pool->barrierWriteWithoutTransaction([](Database& db) {
            db.execute("ALTER TABLE entities ADD COLUMN dossier TEXT;"
                       "ALTER TABLE entities ADD COLUMN dossier_updated_at INTEGER;"
                       "INSERT INTO vesk_migrations VALUES ('v12_entity_dossiers');"
                       "INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('e1', 'topic', 'T', '[]', 0.5)");
        });
        VeskDatabase::migrator().migrate(*pool, "v13_profile_confirmations");
    }
    auto pool = VeskDatabase::open(path);
    const auto names = columns(*pool, "entities");
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"dossier", "dossier_updated_at", "dossier_card_count", "dossier_source_ids"}));
    EXPECT_EQ(readCount(*pool, "SELECT dossier_card_count FROM entities WHERE id = 'e1'"), 0);
    EXPECT_EQ(readText(*pool, "SELECT \"notnull\" FROM pragma_table_info('entities') WHERE name = 'dossier_card_count'"),
              "1");
}

// ---------------------------------------------------------------------------
// An upgrade from a file left before the data rewrites.

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("vesk.db");
        auto pool = openAt(path, "v5_knowledge_imports");
        pool->write([](Database& db) {
            db.execute(R"sql(
INSERT INTO agent_threads VALUES ('t1', 1, 500, '  Trip planning  ', NULL);
INSERT INTO agent_messages VALUES ('m1', 't1', 10, 'user', 'Book the ferry to Bergen', NULL);
INSERT INTO agent_messages VALUES ('m2', 't1', 20, 'assistant', 'Ferry booked for Friday', NULL);
INSERT INTO agent_threads VALUES ('t2', 2, 600, NULL, NULL);
INSERT INTO agent_messages VALUES ('m3', 't2', 30, 'tool', 'tool output about zeppelins', NULL);

INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source)
VALUES ('c1', 1, 1, 'fact', 'Card', 'Body', 0.5, 0, 'distiller');

INSERT INTO profile_facts (id, category, fact, weight, valid_from, source_card, updated_at, user_edited)
VALUES ('f1', 'identity', 'edited, sourced', 0.5, 5, 'c1', 7, 1),
       ('f2', 'identity', 'edited, no source', 0.5, 5, NULL, NULL, 1),
       ('f3', 'goal', 'no times', 0.5, NULL, 'gone', NULL, 0);

INSERT INTO entities (id, kind, name, aliases, salience, deleted_at) VALUES
  ('p1', 'person', 'Kari Nordmann', '["kari nordmann!", "Nordmann"]', 0.5, NULL),
  ('p2', 'place', 'Ærø-Søndergård', '[]', 0.5, NULL),
  ('p3', 'topic', '!!!', '["--"]', 0.5, NULL),
  ('p4', 'person', 'Gone Person', '[]', 0.5, 99);
)sql");
        });
        counts = rowCounts(*pool);
    }

    static std::map<std::string, std::int64_t> rowCounts(DatabaseWriter& writer) {
        std::map<std::string, std::int64_t> out;
        for (const char* table : {"agent_threads", "agent_messages", "cards", "profile_facts", "entities"}) {
            out[table] = readCount(writer, std::string("SELECT COUNT(*) FROM ") + table);
        }
        return out;
    }

    TemporaryFolder folder;
    std::string path;
    std::map<std::string, std::int64_t> counts;
};

TEST_F(UpgradeTest, BackfillsRunAndNothingIsLost) {
    auto pool = VeskDatabase::open(path);
    EXPECT_EQ(appliedNames(*pool), kMigrationNames);
    EXPECT_EQ(rowCounts(*pool), counts);

    // Messages are searchable, tool messages included.
    EXPECT_EQ(readText(*pool, "SELECT rowid FROM agent_messages_fts WHERE agent_messages_fts MATCH 'zeppelins'"),
              readText(*pool, "SELECT rowid FROM agent_messages WHERE id = 'm3'"));
    // The recall index: one row for the thread with a conversation, indexed.
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM conversation_index"), 1);
    EXPECT_EQ(readText(*pool, "SELECT summary FROM conversation_index WHERE thread_id = 't1'"),
              "Topic: Trip planning\nUser: Book the ferry to Bergen\nAssistant: Ferry booked for Friday");
    EXPECT_EQ(readCount(*pool, "SELECT updated_at FROM conversation_index WHERE thread_id = 't1'"), 500);
    EXPECT_EQ(readText(*pool, "SELECT thread_id FROM conversation_index_fts JOIN conversation_index "
                              "ON conversation_index.rowid = conversation_index_fts.rowid "
                              "WHERE conversation_index_fts MATCH 'bergen'"),
              "t1");

    // Profile confidence.
    EXPECT_EQ(readText(*pool, "SELECT origin || '/' || last_confirmed_at || '/' || evidence_count FROM profile_facts "
                              "WHERE id = 'f1'"),
              "seed/7/1");
    EXPECT_EQ(readText(*pool, "SELECT origin || '/' || last_confirmed_at FROM profile_facts WHERE id = 'f2'"),
              "user_stated/5");
    EXPECT_EQ(readText(*pool, "SELECT last_confirmed_at FROM profile_facts WHERE id = 'f3'"), std::nullopt);
    // Source links of facts whose card exists.
    EXPECT_EQ(readText(*pool, "SELECT group_concat(fact_id || ':' || card_id) FROM profile_fact_sources"), "f1:c1");

    // Entity lookup keys and person name forms.
    auto keysOf = [&](const std::string& table, const std::string& id) {
        auto keys = pool->read([&](Database& db) {
            return db.fetchTexts("SELECT normalized FROM " + table + " WHERE entity_id = ?", {id});
        });
        return std::set<std::string>(keys.begin(), keys.end());
    };
    EXPECT_EQ(keysOf("entity_lookup", "p1"), (std::set<std::string>{"kari nordmann", "nordmann"}));
    EXPECT_EQ(keysOf("entity_name_forms", "p1"), (std::set<std::string>{"kari", "k nordmann"}));
    EXPECT_EQ(keysOf("entity_lookup", "p2"), (std::set<std::string>{"aero sondergard"}));
    EXPECT_TRUE(keysOf("entity_name_forms", "p2").empty()) << "only persons have name forms";
    EXPECT_TRUE(keysOf("entity_lookup", "p3").empty()) << "names without letters or digits";
    EXPECT_TRUE(keysOf("entity_lookup", "p4").empty()) << "deleted entities";
    EXPECT_TRUE(keysOf("entity_name_forms", "p4").empty());
}

TEST_F(UpgradeTest, FailingMigrationRollsBackAndTheNextOpenResumes) {
    {
        auto pool = DatabasePool::open(path, {});
        // An entity whose kind no longer decodes makes the lookup backfill fail.
        pool->write([](Database& db) {
            db.execute("INSERT INTO entities (id, kind, name, aliases, salience) VALUES ('bad', 'planet', 'X', '[]', 1)");
        });
    }
    try {
        VeskDatabase::open(path);
        FAIL() << "the open did not fail";
    } catch (const DatabaseDecodingError& e) {
        EXPECT_EQ(e.column(), "kind");
    }

    // The file is usable: everything before the failed migration is applied.
    {
        auto pool = DatabasePool::open(path, {});
        auto names = appliedNames(*pool);
        EXPECT_EQ(names, std::vector<std::string>(kMigrationNames.begin(), kMigrationNames.begin() + 7));
        EXPECT_FALSE(pool->read([](Database& db) { return db.tableExists("entity_lookup"); }));
        EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM conversation_index"), 1);
        EXPECT_EQ(readCount(*pool, "PRAGMA foreign_keys"), 1);
        pool->write([](Database& db) { db.execute("UPDATE entities SET kind = 'topic' WHERE id = 'bad'"); });
    }
    auto pool = VeskDatabase::open(path);
    EXPECT_EQ(appliedNames(*pool), kMigrationNames);
    EXPECT_EQ(readText(*pool, "SELECT normalized FROM entity_lookup WHERE entity_id = 'bad'"), "x");
}

TEST(DatabaseMigratorTest, ForeignKeyViolationFailsTheMigrationAndRestoresEnforcement) {
    auto queue = DatabaseQueue::open(":memory:");
    DatabaseMigrator migrator;
    migrator.registerMigration("one", [](Database& db) {
        db.execute("CREATE TABLE p (id TEXT PRIMARY KEY); CREATE TABLE c (p_id TEXT REFERENCES p(id))");
    });
    migrator.registerMigration("two", [](Database& db) { db.execute("INSERT INTO c VALUES ('nobody')"); });
    try {
        migrator.migrate(*queue);
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.resultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    EXPECT_EQ(appliedNames(*queue), std::vector<std::string>{"one"});
    EXPECT_EQ(readCount(*queue, "SELECT COUNT(*) FROM c"), 0);
    EXPECT_EQ(readCount(*queue, "PRAGMA foreign_keys"), 1);
}

// ---------------------------------------------------------------------------
// Schema behaviour that later code relies on.

class SchemaTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabaseQueue> db = VeskDatabase::openInMemory();

    void exec(const std::string& sql) {
        db->write([&](Database& d) { d.execute(sql); });
    }
    std::int64_t count(const std::string& sql) { return readCount(*db, sql); }
};

TEST_F(SchemaTest, MomentsStayIndexedThroughUpdatesAndEmptyDocumentsMatchNothing) {
    exec("INSERT INTO moments (id, seq, ts, kind, text, device_id) VALUES ('m1', 1, 1, 'ax_text', 'Crème brûlée', 'd');"
         "INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m2', 2, 2, 'ax_text', 'd');"
         "UPDATE moments SET distilled_at = 5 WHERE id = 'm1'");
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments_fts WHERE moments_fts MATCH 'creme'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moments_fts WHERE moments_fts MATCH 'brulee'"), 1);
}

TEST_F(SchemaTest, CardFullTextFollowsTitleAndBodyOnly) {
    exec("INSERT INTO cards (id, created_at, occurred_at, type, title, body, source) "
         "VALUES ('c1', 1, 1, 'fact', 'Alpha', 'first body', 'distiller')");
    exec("UPDATE cards SET title = 'Omega' WHERE id = 'c1'");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards_fts WHERE cards_fts MATCH 'alpha'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards_fts WHERE cards_fts MATCH 'omega'"), 1);
    // Usage writes do not touch the postings: the trigger fires on title and
    // body only.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'cards_au' "
                    "AND sql LIKE '%AFTER UPDATE OF title, body ON cards%'"),
              1);
    exec("UPDATE cards SET use_count = use_count + 1, last_used_at = 9 WHERE id = 'c1'");
    exec("DELETE FROM cards WHERE id = 'c1'");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards_fts WHERE cards_fts MATCH 'omega'"), 0);
}

TEST_F(SchemaTest, DeletingACardCascadesToItsLinks) {
    exec("INSERT INTO cards (id, created_at, occurred_at, type, title, body, source) "
         "VALUES ('c1', 1, 1, 'fact', 'T', 'B', 'distiller');"
         "INSERT INTO entities (id, kind, name, aliases) VALUES ('e1', 'topic', 'E', '[]');"
         "INSERT INTO card_vectors VALUES ('c1', x'00000000', 1);"
         "INSERT INTO card_moments VALUES ('c1', 'm');"
         "INSERT INTO card_entities VALUES ('c1', 'e1');"
         "INSERT INTO profile_facts (id, category, fact, source_card) VALUES ('f1', 'goal', 'F', 'c1');"
         "INSERT INTO edges (id, src, rel, dst, observed_at, source_card) VALUES ('g1', 'e1', 'r', 'e1', 1, 'c1');"
         "DELETE FROM cards WHERE id = 'c1'");
    for (const char* table : {"card_vectors", "card_moments", "card_entities", "profile_fact_sources"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM edges"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts"), 1);
}

TEST_F(SchemaTest, ProfileFactSourceTriggers) {
    exec("INSERT INTO cards (id, created_at, occurred_at, type, title, body, source) VALUES "
         "('a', 1, 1, 'fact', 'A', 'A', 'distiller'), ('b', 1, 1, 'fact', 'B', 'B', 'distiller');"
         "INSERT INTO profile_facts (id, category, fact, source_card) VALUES ('f', 'goal', 'F', 'a');"
         "INSERT INTO profile_fact_sources VALUES ('f', 'b')");
    auto links = [&] {
        return readText(*db, "SELECT group_concat(card_id, ',') FROM (SELECT card_id FROM profile_fact_sources "
                             "ORDER BY card_id)")
            .value_or("");
    };
    EXPECT_EQ(links(), "a,b");
    exec("UPDATE profile_facts SET source_card = 'a' WHERE id = 'f'");
    EXPECT_EQ(links(), "a,b") << "an unchanged source keeps the added links";
    exec("UPDATE profile_facts SET source_card = 'b' WHERE id = 'f'");
    EXPECT_EQ(links(), "b");
    exec("UPDATE profile_facts SET source_card = 'nowhere' WHERE id = 'f'");
    EXPECT_EQ(links(), "");
}

TEST_F(SchemaTest, ConversationRowsAndComputerUseRecordsFollowTheirParents) {
    exec("INSERT INTO agent_threads VALUES ('t', 1, 1, NULL, NULL);"
         "INSERT INTO agent_messages VALUES ('m', 't', 1, 'user', 'hello', NULL);"
         "INSERT INTO conversation_index VALUES ('t', 's', 'k', 1, NULL);"
         "INSERT INTO action_sessions (id, status, created_at, updated_at) VALUES ('s', 'running', 1, 1);"
         "INSERT INTO action_steps (id, session_id, seq, kind, decision, status, requested_at) "
         "VALUES ('st', 's', 1, 'click', 'allow', 'done', 1);"
         "INSERT INTO action_observations (id, session_id, step_id, seq, phase, captured_at, observation_json) "
         "VALUES ('o', 's', 'st', 1, 'before', 1, '{}');"
         "DELETE FROM action_steps WHERE id = 'st'");
    EXPECT_EQ(readText(*db, "SELECT step_id FROM action_observations"), std::nullopt);
    EXPECT_EQ(readText(*db, "SELECT approval_mode FROM action_sessions"), "manual");
    exec("DELETE FROM action_sessions; DELETE FROM agent_threads");
    EXPECT_EQ(count("SELECT COUNT(*) FROM action_observations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM agent_messages"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM conversation_index"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM conversation_index_fts WHERE conversation_index_fts MATCH 's'"), 0);
}

} // namespace
} // namespace vesk::memory
