// Entities over a real database: the name lookup in both languages, the
// dossier and identity bookkeeping of updates, merges and duplicate search.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Reader.h"
#include "Base/Time/ManualClock.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

class EntityStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    static Entity make(const std::string& id, const std::string& name, std::vector<std::string> aliases = {},
                       EntityKind kind = EntityKind::person, double salience = 0.5) {
        Entity entity;
        entity.id = id;
        entity.kind = kind;
        entity.name = name;
        entity.aliases = std::move(aliases);
        entity.salience = salience;
        return entity;
    }

    static std::vector<std::string> ids(const std::vector<Entity>& entities) {
        std::vector<std::string> out;
        for (const auto& entity : entities) out.push_back(entity.id);
        std::sort(out.begin(), out.end());
        return out;
    }

    /// An entity whose dossier is filled, so invalidation shows.
    Entity withDossier(Entity entity) {
        entity.summary = "summary";
        entity.dossier = "dossier";
        entity.dossierUpdatedAt = 5;
        entity.dossierCardCount = 3;
        entity.meta = R"({"dossierSynthesis":"s","dossierSourceRevision":"r0"})";
        return entity;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(EntityStoreTest, NordicNamesAreFoundUnderTheirFoldedKeysAndPersonForms) {
    store->insertEntity(make("e1", "Ærø-Søndergård", {"Ærø"}));
    store->insertEntity(make("e2", "Kari Nordmann", {"Kari"}));

    for (const char* input : {"aero sondergard", "ÆRØ SØNDERGÅRD", "Aerø–Sondergard", "aero"}) {
        auto found = store->entityMatching(input);
        ASSERT_TRUE(found) << input;
        EXPECT_EQ(found->id, "e1") << input;
    }
    // Person forms are candidates only, never unambiguous matches.
    EXPECT_FALSE(store->entityMatching("k nordmann"));
    EXPECT_EQ(ids(store->entityCandidates("K. Nordmann")), std::vector<std::string>{"e2"});
    EXPECT_EQ(ids(store->entityCandidates("sondergard")), std::vector<std::string>{"e1"});
    EXPECT_EQ(readText(*pool, "SELECT entity_id FROM entity_lookup WHERE normalized = 'aero sondergard'"), "e1");

    EXPECT_FALSE(store->entityMatching("  -- "));
    EXPECT_TRUE(store->entityCandidates("!!").empty());
    EXPECT_TRUE(store->entitiesMatching({}).empty());
}

TEST_F(EntityStoreTest, SharedKeysAreAmbiguousForExactMatchesButNotForCandidates) {
    store->insertEntity(make("a1", "Alex Berg", {"Alex"}));
    store->insertEntity(make("a2", "Alex Dahl", {"Alex"}));
    store->insertEntity(make("k1", "Kari Nordmann", {"Kari"}));
    store->insertEntity(make("p1", "Atlas", {}, EntityKind::person));
    store->insertEntity(make("p2", "Atlas", {}, EntityKind::project));

    EXPECT_FALSE(store->entityMatching("alex"));
    EXPECT_FALSE(store->entityMatching("atlas"));
    EXPECT_EQ(ids(store->entityCandidates("ALEX")), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(ids(store->entitiesMatching({"Alex", "Kari Nordmann"})), std::vector<std::string>{"k1"});
    EXPECT_EQ(ids(store->entitiesMatching({"Kari Nordmann", "kari nordmann", "Kari"})), std::vector<std::string>{"k1"});
}

TEST_F(EntityStoreTest, ManyNamesAreAnsweredAcrossChunks) {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "Person " + std::to_string(i);
        store->insertEntity(make("id" + std::to_string(i), name));
        names.push_back(name);
    }
    EXPECT_EQ(store->entitiesMatching(names).size(), 1000u);
    EXPECT_EQ(store->entitiesMatching(names)[999].id, "id999");
}

TEST_F(EntityStoreTest, InsertOfAnExistingIdFailsAndADeletedEntityGetsNoLookupRows) {
    store->insertEntity(make("e1", "Kari Nordmann"));
    EXPECT_THROW(store->insertEntity(make("e1", "Other")), SQLiteError);
    EXPECT_EQ(store->entity("e1")->name, "Kari Nordmann");

    Entity gone = make("e2", "Ola Nordmann");
    gone.deletedAt = 10;
    store->insertEntity(gone);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entity_lookup WHERE entity_id = 'e2'"), 0);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entity_name_forms WHERE entity_id = 'e2'"), 0);
    EXPECT_TRUE(store->entity("e2"));
}

TEST_F(EntityStoreTest, EntitiesByKindAreLiveAndBySalience) {
    store->insertEntity(make("low", "Low", {}, EntityKind::project, 0.1));
    store->insertEntity(make("high", "High", {}, EntityKind::person, 0.9));
    Entity gone = make("gone", "Gone", {}, EntityKind::project, 1.0);
    gone.deletedAt = 1;
    store->insertEntity(gone);

    auto all = store->entities(std::nullopt);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "high");
    auto projects = store->entities(EntityKind::project);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].id, "low");
}

TEST_F(EntityStoreTest, UpdateKeepsDossierFieldsAndBookkeepingKeys) {
    store->insertEntity(withDossier(make("e1", "Kari Nordmann")));
    Entity update = make("e1", "Kari Nordmann");
    update.salience = 0.9;
    update.summary = "caller summary";
    update.dossier = "caller dossier";
    update.meta = R"({"dossierAttemptCount":4,"own":1})";
    store->updateEntity(update);

    auto stored = store->entity("e1");
    EXPECT_EQ(stored->summary, "summary");
    EXPECT_EQ(stored->dossier, "dossier");
    EXPECT_EQ(stored->dossierCardCount, 3);
    EXPECT_EQ(stored->salience, 0.9);
    // Only salience and meta changed: nothing was invalidated.
    EXPECT_EQ(stored->meta, R"({"dossierSourceRevision":"r0","dossierSynthesis":"s","own":1})");

    update.meta = "not json";
    store->updateEntity(update);
    EXPECT_EQ(store->entity("e1")->meta, R"({"dossierSourceRevision":"r0","dossierSynthesis":"s"})");

    store->insertEntity(make("e2", "Plain"));
    Entity plain = make("e2", "Plain");
    plain.meta = "[1]";
    store->updateEntity(plain);
    EXPECT_EQ(store->entity("e2")->meta, "{}");
}

TEST_F(EntityStoreTest, UpdateOfAMissingEntityFailsAndWritesNothing) {
    EXPECT_THROW(store->updateEntity(make("nope", "Nobody")), RecordNotFoundError);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entity_lookup"), 0);
}

TEST_F(EntityStoreTest, DeletionThroughUpdateDropsLookupAndInvalidatesNeighbours) {
    store->insertEntity(withDossier(make("e1", "Kari Nordmann", {"Kari"})));
    store->insertEntity(withDossier(make("e2", "Acme", {}, EntityKind::org)));
    store->insertEntity(withDossier(make("e3", "Bystranda", {}, EntityKind::place)));
    // Written directly so that inserting it does not already clear dossiers.
    pool->write([&](Database& db) {
        db.execute("INSERT INTO edges (id, src, rel, dst, valid_to, observed_at, confidence) "
                   "VALUES ('x1', 'e1', 'worksAt', 'e2', 100, 50, 0.7)");
    });

    Entity deleted = make("e1", "Kari Nordmann", {"Kari"});
    deleted.deletedAt = 2000;
    store->updateEntity(deleted);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entity_lookup WHERE entity_id = 'e1'"), 0);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entity_name_forms WHERE entity_id = 'e1'"), 0);
    EXPECT_FALSE(store->entityMatching("kari"));
    EXPECT_TRUE(store->entity("e1"));
    EXPECT_EQ(store->entity("e1")->dossier, std::nullopt);
    EXPECT_EQ(store->entity("e2")->dossier, std::nullopt);
    EXPECT_EQ(store->entity("e2")->dossierCardCount, 0);
    EXPECT_NE(json::parse(*store->entity("e2")->meta)["dossierSourceRevision"], "r0");
    EXPECT_FALSE(json::parse(*store->entity("e2")->meta).contains("dossierSynthesis"));
    EXPECT_EQ(store->entity("e3")->dossier, "dossier");

    deleted.deletedAt.reset();
    store->updateEntity(deleted);
    EXPECT_EQ(store->entityMatching("kari")->id, "e1");
}

TEST_F(EntityStoreTest, DroppedAliasIsRememberedAsRejected) {
    store->insertEntity(make("e1", "Kari Nordmann", {"Kari", "Nordmann"}));
    pool->write([&](Database& db) {
        db.execute("INSERT INTO moments (id, seq, ts, kind, device_id, distilled_at) VALUES "
                   "('m1', 1, 10, 'ax_text', 'd', 5)");
        db.execute("INSERT INTO observed_entity_sources (entity_id, moment_id) VALUES ('e1', 'm1')");
    });
    store->updateEntity(make("e1", "Kari Nordmann", {"Kari"}));
    auto stored = store->entity("e1");
    EXPECT_EQ(SQLiteMemoryStore::rejectedAliases(*stored), std::vector<std::string>{"Nordmann"});
    // A distillation still holding the moment as read must now fail its fence.
    EXPECT_GT(readCount(*pool, "SELECT distilled_at FROM moments WHERE id = 'm1'"), 5);

    // A later update that omits the key keeps the stored list.
    Entity later = make("e1", "Kari Nordmann", {"Kari"});
    later.meta = R"({"identityRejectedAliases":[]})";
    store->updateEntity(later);
    EXPECT_EQ(SQLiteMemoryStore::rejectedAliases(*store->entity("e1")), std::vector<std::string>{"Nordmann"});
}

TEST_F(EntityStoreTest, MergeFoldsNamesDatesAndLinksIntoTheTarget) {
    Entity target = withDossier(make("t", "Kari Nordmann", {"Kari"}, EntityKind::person, 0.4));
    target.firstSeen = 1000;
    Entity source = make("s", "K. Nordmann", {"Kari N"}, EntityKind::person, 0.7);
    source.lastSeen = 9000;
    store->insertEntity(target);
    store->insertEntity(source);
    store->insertEntity(make("o", "Acme", {}, EntityKind::org));
    pool->write([&](Database& db) {
        db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                   "VALUES ('c1', 1, 1, 'fact', 't', 'b', 0.5, 0, 'distiller')");
        db.execute("INSERT INTO card_entities (card_id, entity_id) VALUES ('c1', 's'), ('c1', 't')");
        db.execute("INSERT INTO edges (id, src, rel, dst, observed_at, confidence) VALUES "
                   "('st', 's', 'knows', 't', 1, 0.7), ('so', 's', 'worksAt', 'o', 1, 0.7)");
    });

    store->mergeEntity("s", "t", 5000);
    auto merged = store->entity("t");
    EXPECT_EQ(merged->aliases, (std::vector<std::string>{"Kari", "K. Nordmann", "Kari N"}));
    EXPECT_EQ(merged->firstSeen, 1000);
    EXPECT_EQ(merged->lastSeen, 9000);
    EXPECT_EQ(merged->salience, 0.7);
    EXPECT_EQ(merged->dossier, std::nullopt);
    EXPECT_EQ(store->entity("s")->deletedAt, 5000);
    EXPECT_EQ(store->entityMatching("kari n")->id, "t");
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM entity_lookup WHERE entity_id = 's'"), 0);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM card_entities"), 1);
    EXPECT_EQ(readText(*pool, "SELECT entity_id FROM card_entities"), "t");
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM edges WHERE id = 'st'"), 0);
    EXPECT_EQ(readText(*pool, "SELECT src FROM edges WHERE id = 'so'"), "t");
}

TEST_F(EntityStoreTest, MergesThatCannotApplyWriteNothing) {
    store->insertEntity(make("p", "Kari", {}, EntityKind::person));
    store->insertEntity(make("q", "Atlas", {}, EntityKind::project));
    Entity gone = make("d", "Kari Gone", {}, EntityKind::person);
    gone.deletedAt = 7;
    store->insertEntity(gone);

    struct Case {
        const char* source;
        const char* target;
    };
    for (const auto& c : {Case{"p", "p"}, Case{"p", "missing"}, Case{"missing", "p"}, Case{"p", "q"},
                          Case{"p", "d"}}) {
        store->mergeEntity(c.source, c.target, 99);
        EXPECT_EQ(store->entity("p")->deletedAt, std::nullopt) << c.source << "->" << c.target;
        EXPECT_EQ(store->entity("p")->aliases, std::vector<std::string>{}) << c.source << "->" << c.target;
    }
    // A merge into a deleted entity would have left the live one unfindable.
    EXPECT_EQ(store->entityMatching("kari")->id, "p");
    EXPECT_EQ(store->entity("d")->aliases, std::vector<std::string>{});
}

TEST_F(EntityStoreTest, DuplicateCandidatesWithTheirReasons) {
    store->insertEntity(make("k1", "Kari Nordmann", {}, EntityKind::person, 0.9));
    store->insertEntity(make("k2", "K. Nordmann", {}, EntityKind::person, 0.8));
    store->insertEntity(make("o1", "Ola Nordmann", {}, EntityKind::person, 0.1));
    store->insertEntity(make("a1", "Alpha", {"Atlas"}, EntityKind::project, 0.7));
    store->insertEntity(make("a2", "Beta", {"ATLAS"}, EntityKind::project, 0.6));
    store->insertEntity(make("a3", "Atlas", {}, EntityKind::org, 0.5));

    auto pairs = store->duplicateEntityCandidates(10);
    std::vector<std::string> found;
    for (const auto& pair : pairs) found.push_back(pair.id() + " " + pair.reason);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a1|a2 shares a name or alias",
                                               "k1|k2 same person name in a different form"}));
    EXPECT_EQ(store->duplicateEntityCandidates(1).size(), 1u);
    EXPECT_TRUE(store->duplicateEntityCandidates(0).empty());

    store->insertEntity(make("x1", "Dash", {"--"}, EntityKind::topic));
    store->insertEntity(make("x2", "Other", {"--"}, EntityKind::topic));
    pairs = store->duplicateEntityCandidates(10);
    EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [](const DuplicateEntityPair& pair) {
        return pair.id() == "x1|x2" && pair.reason == "shares a name or alias";
    }));
}

class ObservedEntityTest : public EntityStoreTest {
protected:
    Moment moment(const std::string& id) {
        Moment m;
        m.id = id;
        m.seq = 1;
        m.ts = 10;
        m.kind = MomentKind::axText;
        m.text = "Kari said hello";
        m.deviceId = "device";
        store->insertMoments({m});
        return m;
    }
};

TEST_F(ObservedEntityTest, ASightingFromChangedOrMissingMomentsStoresNothing) {
    Moment kept = moment("m1");
    Moment changed = moment("m2");
    store->markMomentsDistilled({"m2"}, 50);
    Moment never = kept;
    never.id = "m3";

    struct Case {
        const char* label;
        std::vector<Moment> sources;
    };
    for (const auto& c : {Case{"none", {}}, Case{"changed", {kept, changed}}, Case{"missing", {never}}}) {
        EXPECT_THROW(store->saveObservedEntity(make("e1", "Kari"), c.sources, true, std::nullopt), CancellationError)
            << c.label;
        EXPECT_FALSE(store->entity("e1")) << c.label;
    }

    store->saveObservedEntity(make("e1", "Kari"), {kept}, true, std::nullopt);
    store->saveObservedEntity(make("e1", "Kari"), {kept}, false, std::nullopt);
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM observed_entity_sources WHERE entity_id = 'e1'"), 1);
    EXPECT_THROW(store->saveObservedEntity(make("e1", "Kari"), {kept}, true, std::nullopt), SQLiteError);
}

TEST_F(ObservedEntityTest, MergingASightingKeepsRejectedAliasesOutAndWidensDates) {
    Moment source = moment("m1");
    Entity stored = make("e1", "Kari Nordmann", {"Kari", "K. Nordmann"});
    stored.firstSeen = 1000;
    stored.lastSeen = 2000;
    stored.meta = R"({"identityRejectedAliases":["Kari N"]})";
    store->insertEntity(stored);

    Entity seen = make("e1", "Kari Nordmann", {"kari", "Kari N", "Nordmann, Kari"});
    seen.firstSeen = 1500;
    auto expected = store->entity("e1");
    Entity stale = *expected;
    stale.salience = 0.9;
    EXPECT_THROW(store->saveObservedEntity(seen, {source}, false, stale), CancellationError);

    store->saveObservedEntity(seen, {source}, false, expected);
    auto merged = store->entity("e1");
    EXPECT_EQ(merged->aliases, (std::vector<std::string>{"Kari", "K. Nordmann", "Nordmann, Kari"}));
    EXPECT_EQ(merged->firstSeen, 1000);
    EXPECT_EQ(merged->lastSeen, 2000);
    EXPECT_EQ(SQLiteMemoryStore::rejectedAliases(*merged), std::vector<std::string>{"Kari N"});

    Entity gone = make("e2", "Gone");
    gone.deletedAt = 1;
    store->insertEntity(gone);
    EXPECT_THROW(store->saveObservedEntity(make("e2", "Gone"), {source}, false, std::nullopt), CancellationError);
}

} // namespace
} // namespace vesk::memory
