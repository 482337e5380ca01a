// Knowledge import bookkeeping over a real database: import rows, the items
// each write records, and undo restoring what an import replaced.

#include "Base/Time/ManualClock.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

class ImportStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    static KnowledgeImportRecord record(const std::string& id, const std::string& hash, std::int64_t startedAt,
                                        KnowledgeImportStatus status, std::optional<std::int64_t> completedAt = {}) {
        KnowledgeImportRecord r;
        r.id = id;
        r.contentHash = hash;
        r.fileName = id + ".pdf";
        r.fileType = "pdf";
        r.startedAt = startedAt;
        r.completedAt = completedAt;
        r.status = status;
        return r;
    }
    static Card card(const std::string& id, const std::string& title = "Imported") {
        Card c;
        c.id = id;
        c.createdAt = 10;
        c.occurredAt = 10;
        c.type = CardType::fact;
        c.title = title;
        c.body = "body";
        c.importance = 0.5;
        c.source = CardSource::userExplicit;
        return c;
    }
    static ProfileFact fact(const std::string& id, std::optional<std::int64_t> validTo = std::nullopt) {
        ProfileFact f;
        f.id = id;
        f.fact = "Fact " + id;
        f.weight = 0.5;
        f.validTo = validTo;
        f.origin = ProfileFactOrigin::imported;
        f.userEdited = true;
        return f;
    }
    static Entity entity(const std::string& id) {
        Entity e;
        e.id = id;
        e.name = "Acme " + id;
        e.kind = EntityKind::org;
        return e;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(ImportStoreTest, ImportRowsAreFoundByHashAndListedNewestFirst) {
    store->saveKnowledgeImport(record("i1", "h", 100, KnowledgeImportStatus::completed, 150));
    store->saveKnowledgeImport(record("i2", "h", 200, KnowledgeImportStatus::completed, 250));
    store->saveKnowledgeImport(record("i3", "h", 300, KnowledgeImportStatus::failed, 350));
    EXPECT_EQ(store->completedKnowledgeImport("h")->id, "i2");
    EXPECT_FALSE(store->completedKnowledgeImport("other"));

    auto recent = store->recentKnowledgeImports(2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, "i3");
    EXPECT_TRUE(store->recentKnowledgeImports(0).empty());
    EXPECT_TRUE(store->recentKnowledgeImports(-3).empty());

    auto updated = record("i3", "h", 300, KnowledgeImportStatus::completed, 400);
    store->saveKnowledgeImport(updated);
    EXPECT_EQ(store->completedKnowledgeImport("h"), updated);
}

TEST_F(ImportStoreTest, AFailedWriteLeavesNeitherTheRecordNorItsItem) {
    store->saveKnowledgeImport(record("i1", "h", 100, KnowledgeImportStatus::processing));
    EXPECT_THROW(store->insertImportedCard(card("c1"), "i1", {"no-such-entity"}), SQLiteError);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM cards"), 0);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM knowledge_import_items"), 0);
}

TEST_F(ImportStoreTest, UndoRemovesWhatWasAddedAndRestoresWhatWasReplaced) {
    store->saveKnowledgeImport(record("i1", "h", 100, KnowledgeImportStatus::completed, 150));
    store->insertEntity(entity("kept"));
    store->insertImportedEntity(entity("new"), "i1");
    store->insertImportedEntity(entity("used"), "i1");
    store->insertImportedCard(card("c1"), "i1", {"new", "kept"});

    pool->write([](Database& db) {
        db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                   "VALUES ('old', 1, 1, 'fact', 'Old', 'b', 0.5, 0, 'distiller'), "
                   "('survivor', 1, 1, 'fact', 'S', 'b', 0.5, 0, 'distiller')");
        db.execute("INSERT INTO card_entities (card_id, entity_id) VALUES ('survivor', 'used')");
    });
    store->supersedeImportedCard("old", card("c2", "Newer"), "i1", {});
    EXPECT_EQ(readText(*pool, "SELECT superseded_by FROM cards WHERE id = 'old'"), "c2");

    store->upsertProfileFact(fact("endless"));
    store->upsertProfileFact(fact("bounded", 900));
    store->replaceImportedProfileFact("endless", fact("f1"), "i1", 500);
    store->replaceImportedProfileFact("bounded", fact("f2"), "i1", 500);
    store->replaceImportedProfileFact("missing", fact("f3"), "i1", 500);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'endless'"), 500);
    EXPECT_EQ(readText(*pool, "SELECT action FROM knowledge_import_items WHERE item_id = 'f3'"), "insert");

    const KnowledgeImportUndoReport expected{2, 1, 3, 2};
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(store->undoKnowledgeImports({"i1"}), expected);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM cards WHERE id IN ('c1', 'c2')"), 0);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM cards WHERE id = 'old' AND superseded_by IS NULL"), 1);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts WHERE id = 'endless' AND valid_to IS NULL"), 1);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'bounded'"), 900);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM profile_facts WHERE id IN ('f1', 'f2', 'f3')"), 0);
    // An imported entity still used by a surviving card stays.
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entities WHERE id = 'new'"), 0);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entities WHERE id IN ('used', 'kept')"), 2);
    EXPECT_EQ(readText(*pool, "SELECT status FROM knowledge_imports WHERE id = 'i1'"), "undone");
    EXPECT_EQ(readCount(*pool, "SELECT completed_at FROM knowledge_imports WHERE id = 'i1'"), 1'700'000'001'000);

    // Undoing again runs the same steps: the same counts, the same restores.
    pool->write([](Database& db) { db.execute("UPDATE profile_facts SET valid_to = 5 WHERE id = 'bounded'"); });
    EXPECT_EQ(store->undoKnowledgeImports({"i1"}), expected);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM profile_facts WHERE id = 'bounded'"), 900);
    EXPECT_EQ(store->undoKnowledgeImports({}), KnowledgeImportUndoReport{});
}

} // namespace
} // namespace vesk::memory
