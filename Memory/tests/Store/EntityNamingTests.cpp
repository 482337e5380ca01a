// Name comparison of the knowledge graph and the lookup rows the store keeps
// from it.

#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Schema/EntityLookupRows.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/DuplicateEntityPair.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using Forms = std::set<std::string>;

TEST(EntityNamingTest, NormalizeFoldsCaseDiacriticsAndNordicLetters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  Ola   NORDMANN!  ", "ola nordmann"},
        {"Ærø-Søndergård", "aero sondergard"},
        {"aero  sondergard", "aero sondergard"},
        {"Þór Straße", "thor strasse"},
        {"Crème Brûlée", "creme brulee"},
        {"Åse Ðoe", "ase doe"},
        {"Jean-Luc O'Brien", "jean luc o brien"},
        {"ola@example.com", "ola example com"},
        {"", ""},
        {"!!! -- ???", ""},
    };
    for (const auto& [input, key] : cases) EXPECT_EQ(EntityNaming::normalize(input), key) << input;
    EXPECT_EQ(EntityNaming::fold("Ørjan"), "orjan");
}

TEST(EntityNamingTest, PersonNamePartsOfMailAddressesUseTheLocalPart) {
    EXPECT_EQ(EntityNaming::personNameParts("ola.nordmann@example.com"),
              (std::vector<std::string>{"ola", "nordmann"}));
    EXPECT_EQ(EntityNaming::personNameParts("@@kari@x"), std::vector<std::string>{"kari"});
    EXPECT_TRUE(EntityNaming::personNameParts("@@@").empty());
    EXPECT_EQ(EntityNaming::personNameParts("Kari Nordmann"), (std::vector<std::string>{"kari", "nordmann"}));
}

TEST(EntityNamingTest, NameForms) {
    EXPECT_EQ(EntityNaming::nameForms("Ola Nordmann"), (Forms{"ola nordmann", "ola", "nordmann", "o nordmann"}));
    EXPECT_EQ(EntityNaming::nameForms("O. Nordmann"), (Forms{"o nordmann", "nordmann"}));
    EXPECT_EQ(EntityNaming::nameForms("Ola"), Forms{"ola"});
    EXPECT_TRUE(EntityNaming::nameForms("O").empty());
    EXPECT_EQ(EntityNaming::nameForms("ola@example.com"), (Forms{"ola", "ola example com"}));
}

TEST(EntityNamingTest, CouldBeSamePerson) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Ola Nordmann", "O. Nordmann", true},
        {"Ola Nordmann", "Kari Nordmann", false},
        {"Ola Nordmann", "Olav Nordmann", false},
        {"Ola Nordmann", "Ola Hansen", false},
        {"Ola", "Ola Nordmann", true},
        {"O", "Ola", false},
        {"ola.nordmann@example.com", "Ola Nordmann", true},
        {"", "Ola", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntityNaming::couldBeSamePerson(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(EntityNaming::couldBeSamePerson(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(EntityNamingTest, DuplicatePairIdentity) {
    DuplicateEntityPair pair;
    pair.a.id = "e1";
    pair.b.id = "e2";
    pair.reason = "shares a name or alias";
    EXPECT_EQ(pair.id(), "e1|e2");
}

// ---------------------------------------------------------------------------
// Lookup rows

class EntityLookupTest : public ::testing::Test {
protected:
    kit::Entity entity(const std::string& id, kit::EntityKind kind, const std::string& name,
                       std::vector<std::string> aliases = {}) {
        kit::Entity e;
        e.id = id;
        e.kind = kind;
        e.name = name;
        e.aliases = std::move(aliases);
        return e;
    }

    void save(const kit::Entity& e) {
        db->write([&](Database& d) {
            saveRecord(d, e);
            rebuildEntityLookup(e, d);
        });
    }

    Forms rows(const std::string& table, const std::string& id) {
        auto keys = db->read([&](Database& d) {
            return d.fetchTexts("SELECT normalized FROM " + table + " WHERE entity_id = ?", {id});
        });
        return Forms(keys.begin(), keys.end());
    }

    std::shared_ptr<DatabaseQueue> db = VeskDatabase::openInMemory();
};

TEST_F(EntityLookupTest, PersonGetsKeysAndTheFurtherNameForms) {
    save(entity("p", kit::EntityKind::person, "Kari Nordmann", {"Nordmann"}));
    save(entity("q", kit::EntityKind::project, "Kari Nordmann", {"Nordmann"}));
    EXPECT_EQ(rows("entity_lookup", "p"), (Forms{"kari nordmann", "nordmann"}));
    EXPECT_EQ(rows("entity_name_forms", "p"), (Forms{"kari", "k nordmann"}));
    EXPECT_EQ(rows("entity_lookup", "q"), (Forms{"kari nordmann", "nordmann"}));
    EXPECT_TRUE(rows("entity_name_forms", "q").empty());
}

TEST_F(EntityLookupTest, RebuildReplacesOldRowsAndDeletedEntitiesKeepNone) {
    auto e = entity("p", kit::EntityKind::person, "Kari Nordmann");
    save(e);
    e.name = "Kari Hansen";
    save(e);
    EXPECT_EQ(rows("entity_lookup", "p"), Forms{"kari hansen"});
    EXPECT_EQ(rows("entity_name_forms", "p"), (Forms{"kari", "hansen", "k hansen"}));
    e.deletedAt = 5;
    save(e);
    EXPECT_TRUE(rows("entity_lookup", "p").empty());
    EXPECT_TRUE(rows("entity_name_forms", "p").empty());
    e.deletedAt.reset();
    save(e);
    EXPECT_EQ(rows("entity_lookup", "p"), Forms{"kari hansen"});
}

TEST_F(EntityLookupTest, NamesWithoutLettersOrDigitsGetNoRows) {
    save(entity("p", kit::EntityKind::person, "!!!", {"--", "?"}));
    EXPECT_TRUE(rows("entity_lookup", "p").empty());
    EXPECT_TRUE(rows("entity_name_forms", "p").empty());
}

TEST_F(EntityLookupTest, BeforeTheNameFormsTableOnlyTheLookupIsTouched) {
    db = DatabaseQueue::open(":memory:");
    VeskDatabase::migrator().migrate(*db, "v10_entity_lookup_nordic_folding");
    db->write([&](Database& d) {
        d.execute("INSERT INTO entities (id, kind, name, aliases) VALUES ('p', 'person', 'Kari Nordmann', '[]')");
        rebuildEntityLookup(entity("p", kit::EntityKind::person, "Kari Nordmann"), d);
    });
    EXPECT_EQ(rows("entity_lookup", "p"), Forms{"kari nordmann"});
}

} // namespace
} // namespace vesk::memory
