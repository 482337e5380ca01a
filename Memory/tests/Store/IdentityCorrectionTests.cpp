// Identity corrections: dropped aliases become rejected names, fence the
// entity's moments and mark the cards that mention them; rejections merge
// into a surviving entity.

#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class IdentityCorrectionTest : public StoreTest {
protected:
    Entity correct(const Entity& previous, Entity updated) {
        pool->write([&](Database& db) { SQLiteMemoryStore::recordIdentityCorrection(previous, updated, *clock, db); });
        return updated;
    }
    static Entity withRejected(Entity e, const std::string& list) {
        e.meta = R"({"identityRejectedAliases":)" + list + "}";
        return e;
    }
};

TEST_F(IdentityCorrectionTest, DroppedAliasIsRejectedFencedAndMarksMentioningCards) {
    Entity before = entity("e1", "Kari Nordmann", {"Kari", "Nordmann"});
    seed<Entity>({before});
    Moment m = moment("m1", 10);
    m.distilledAt = 5;
    store->insertMoments({m});
    execute("INSERT INTO observed_entity_sources (entity_id, moment_id) VALUES ('e1', 'm1')");
    store->insertCard(card("mentions", 1, "Lunch", "with NORDMANN today"), {}, {"e1"});
    store->insertCard(card("other", 1, "Lunch", "with Kari"), {}, {"e1"});
    store->insertCard(card("longer", 1, "Lunch", "with the Nordmannsens"), {}, {"e1"});
    execute("INSERT INTO profile_facts (id, category, fact, source_card) VALUES ('f', 'goal', 'x', 'mentions')");

    Entity after = correct(before, entity("e1", "Kari Nordmann", {"kari!"}));
    EXPECT_EQ(SQLiteMemoryStore::rejectedAliases(after), std::vector<std::string>{"Nordmann"});
    EXPECT_EQ(count("SELECT distilled_at FROM moments"), testing::kNow) << "stamped with the store's clock";
    EXPECT_TRUE(SQLiteMemoryStore::isIdentityInvalidated(*store->card("mentions")));
    EXPECT_FALSE(SQLiteMemoryStore::isIdentityInvalidated(*store->card("other")));
    EXPECT_FALSE(SQLiteMemoryStore::isIdentityInvalidated(*store->card("longer")));
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts"), 1);
    EXPECT_TRUE(store->currentCards({"mentions"}).empty());
}

// A rejected name counts only where its tokens stand as whole words: rejecting
// "AI" must not withdraw every card that "said" something or sent "mail".
TEST_F(IdentityCorrectionTest, RejectedNameInsideLongerWordsDoesNotMarkTheCard) {
    seed<Entity>({entity("e1", "Kari", {"AI", "Kari N."})});
    struct Case {
        const char* title;
        const char* body;
        bool marked;
    };
    const std::vector<Case> cases{
        {"Lunch", "She said the mail was late", false},
        {"Plans", "Using AI tools", true},
        {"AI", "Notes", true},
        {"Meeting", "kari-n's notes", true},
        {"Meeting", "Kari Nilsen", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        store->insertCard(card("c" + std::to_string(i), 1, cases[i].title, cases[i].body), {}, {"e1"});
    }
    correct(*store->entity("e1"), entity("e1", "Kari"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(SQLiteMemoryStore::isIdentityInvalidated(*store->card("c" + std::to_string(i))), cases[i].marked)
            << cases[i].body;
    }
}

TEST_F(IdentityCorrectionTest, RejectionListCases) {
    struct Case {
        const char* name;
        Entity previous;
        Entity updated;
        std::optional<std::string> meta;
    };
    const std::vector<Case> cases{
        {"renaming rejects nothing", entity("e", "A", {"Al"}), entity("e", "B", {"Al"}), std::nullopt},
        {"alias made the name is rejected", entity("e", "A", {"Al"}), entity("e", "Al", {}),
         R"({"identityRejectedAliases":["Al"]})"},
        {"re-added rejection is withdrawn", withRejected(entity("e", "A", {}), R"(["Al"])"),
         entity("e", "A", {"al"}), std::nullopt},
        {"already rejected is not repeated", withRejected(entity("e", "A", {"AL"}), R"(["Al"])"),
         entity("e", "A", {}), R"({"identityRejectedAliases":["Al"]})"},
        {"other keys stay", withRejected(entity("e", "A", {}), R"(["Al"])"),
         withRejected(entity("e", "A", {"Al"}), R"([],"keep":1)"), R"({"keep":1})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(correct(c.previous, c.updated).meta, c.meta) << c.name;
    }
}

TEST_F(IdentityCorrectionTest, MergeCarriesRejectionsExceptNamesTheSurvivorBears) {
    Entity target = withRejected(entity("t", "Kari", {"KN"}), R"(["Karin"])");
    Entity source = withRejected(entity("s", "K"), R"(["kari","KARIN","Kjell","kn"])");
    EXPECT_EQ(SQLiteMemoryStore::mergingIdentityRejections(source, target),
              R"({"identityRejectedAliases":["Karin","Kjell"]})");
    EXPECT_EQ(SQLiteMemoryStore::mergingIdentityRejections(entity("s", "x"), entity("t", "y")), std::nullopt);
}

TEST_F(IdentityCorrectionTest, NewCardsAreCheckedAgainstRejectedNames) {
    seed<Entity>({withRejected(entity("e1", "Ann"), R"(["Annie"])"), entity("e2", "Bo")});
    pool->write([](Database& db) {
        Card quiet = card("c", 1, "Plan", "with Ann");
        EXPECT_EQ(SQLiteMemoryStore::identityCheckedMetadata(quiet, {"e1", "missing"}, db), std::nullopt);
        Card loud = card("c", 1, "Plan", "with annie");
        loud.meta = R"({"a":1})";
        EXPECT_EQ(SQLiteMemoryStore::identityCheckedMetadata(loud, {"e2", "e1"}, db),
                  R"({"_vesk_identity_invalidated":true,"a":1})");
        EXPECT_EQ(SQLiteMemoryStore::identityCheckedMetadata(loud, {}, db), loud.meta);
        Card longer = card("c", 1, "Plan", "with Annies");
        EXPECT_EQ(SQLiteMemoryStore::identityCheckedMetadata(longer, {"e1"}, db), std::nullopt);
    });
}

} // namespace
} // namespace vesk::memory
