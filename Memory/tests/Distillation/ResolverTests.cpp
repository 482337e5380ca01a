// Entity resolution against a real store: candidates by name, alias and
// person form, context bonuses, the thresholds and mail-address conflicts.

#include "Base/Time/ManualClock.h"
#include "Memory/Distillation/EntityResolver.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;
using Matched = EntityResolution::Matched;
using Ambiguous = EntityResolution::Ambiguous;
using Create = EntityResolution::Create;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'000 * kDay;

class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(kNow));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    Entity stored(const std::string& id, const std::string& name, EntityKind kind = EntityKind::person,
                  std::vector<std::string> aliases = {}) {
        Entity e;
        e.id = id;
        e.kind = kind;
        e.name = name;
        e.aliases = std::move(aliases);
        return e;
    }
    /// Makes `entityId` share a card with a stored entity named `other`.
    void sharesCardWith(const std::string& entityId, const std::string& other) {
        store->insertEntity(stored("ctx-" + entityId, other, EntityKind::org));
        pool->write([&](Database& db) {
            db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                       "VALUES (?, 1, 1, 'fact', 't', 'b', 0.5, 0, 'distiller')",
                       {"card-" + entityId});
            db.execute("INSERT INTO card_entities (card_id, entity_id) VALUES (?, ?), (?, ?)",
                       {"card-" + entityId, entityId, "card-" + entityId, "ctx-" + entityId});
        });
    }
    static std::optional<std::string> seenIn(const std::string& app) {
        return CloudContentProvenance({app}, {}, true).embedded(std::nullopt);
    }

    EntityResolution resolve(const ExtractedEntity& entity, std::vector<std::string> coOccurring = {},
                             std::optional<std::string> app = std::nullopt) {
        return EntityResolver().resolve(entity, coOccurring, app, kNow, *store);
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(ResolverTest, NamesOfOtherKindsOrDeletedEntitiesAreNeverCandidates) {
    EXPECT_EQ(resolve({EntityKind::org, "Acme", {}}), EntityResolution{Create{}});
    store->insertEntity(stored("p", "Acme", EntityKind::product));
    Entity gone = stored("d", "Acme", EntityKind::org);
    gone.deletedAt = 1;
    store->insertEntity(gone);
    EXPECT_EQ(resolve({EntityKind::org, "Acme", {}}), EntityResolution{Create{}});
    EXPECT_EQ(resolve({EntityKind::org, "--", {}}), EntityResolution{Create{}});
}

TEST_F(ResolverTest, AnExactLoneCandidateMatchesAndEqualOnesAreAmbiguous) {
    store->insertEntity(stored("b", "Acme", EntityKind::org));
    EXPECT_EQ(resolve({EntityKind::org, "ACME", {}}), (EntityResolution{Matched{"b", 0.6}}));
    store->insertEntity(stored("a", "Acme", EntityKind::org));
    EXPECT_EQ(resolve({EntityKind::org, "Acme", {}}), (EntityResolution{Ambiguous{{"a", "b"}}}));
}

TEST_F(ResolverTest, APersonFoundByFormNeedsContextToMatch) {
    Entity initial = stored("o", "O. Nordmann");
    initial.meta = seenIn("com.example.mail");
    initial.lastSeen = kNow - 30 * kDay;
    store->insertEntity(initial);
    const ExtractedEntity ola{EntityKind::person, "Ola Nordmann", {}};

    EXPECT_EQ(resolve(ola), (EntityResolution{Ambiguous{{"o"}}})); // 0.25 + recency
    sharesCardWith("o", "Acme");
    // Co-occurrence and recency: 0.5, still ambiguous.
    EXPECT_EQ(resolve(ola, {"Acme"}), (EntityResolution{Ambiguous{{"o"}}}));
    // Co-occurrence and app context: matched.
    auto matched = resolve(ola, {"Acme", "Ola Nordmann"}, "com.example.mail");
    ASSERT_TRUE(std::holds_alternative<Matched>(matched.value));
    EXPECT_NEAR(std::get<Matched>(matched.value).confidence, 0.6, 1e-9);
    // Co-occurring names that are only the entity's own name give no bonus.
    EXPECT_EQ(resolve(ola, {"ola  NORDMANN"}), (EntityResolution{Ambiguous{{"o"}}}));
}

TEST_F(ResolverTest, RecencyWindowEndsAtThirtyDays) {
    Entity recent = stored("r", "Kari Nordmann");
    recent.lastSeen = kNow - 30 * kDay;
    store->insertEntity(recent);
    Entity older = stored("s", "Kari Nordmann", EntityKind::person, {"K Nordmann"});
    older.lastSeen = kNow - 30 * kDay - 1;
    store->insertEntity(older);
    // 0.65 against 0.6: neither clears the threshold.
    EXPECT_EQ(resolve({EntityKind::person, "Kari Nordmann", {}}), (EntityResolution{Ambiguous{{"r", "s"}}}));
    sharesCardWith("r", "Acme");
    // Only the entity seen exactly thirty days ago earns the recency bonus:
    // 0.85 against 0.6 is a clear lead (0.85 against 0.65 would not be).
    EXPECT_EQ(resolve({EntityKind::person, "Kari Nordmann", {}}, {"Acme"}),
              (EntityResolution{Matched{"r", EntityResolver::kExactNameScore + EntityResolver::kCoOccurrenceScore +
                                                 EntityResolver::kRecencyScore}}));
}

TEST_F(ResolverTest, DisjointMailAddressesBlockAnyMatch) {
    store->insertEntity(stored("k1", "Kari Nordmann", EntityKind::person, {"kari@acme.example"}));
    Entity strong = stored("k2", "Kari Nordmann", EntityKind::person, {"kari@home.example"});
    strong.meta = seenIn("com.example.mail");
    strong.lastSeen = kNow;
    store->insertEntity(strong);
    sharesCardWith("k2", "Acme");

    const ExtractedEntity kari{EntityKind::person, "Kari Nordmann", {" Kari@Home.Example "}};
    EXPECT_EQ(resolve(kari, {"Acme"}, "com.example.mail"), (EntityResolution{Ambiguous{{"k1", "k2"}}}));
    EXPECT_EQ(resolve({EntityKind::person, "Kari Nordmann", {"kari@acme.example"}}),
              (EntityResolution{Ambiguous{{"k1", "k2"}}}));
}

} // namespace
} // namespace vesk::memory
