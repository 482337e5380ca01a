// The relation vocabulary: name normalisation, endpoint kinds and the test
// for a plainly stated end of a relation, in English and Norwegian.

#include "Memory/Knowledge/RelationVocabulary.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using kit::EntityKind;

TEST(RelationVocabularyTest, NormalizesFreeTextNamesOnly) {
    struct Case {
        const char* name;
        std::optional<RelationVocabulary> expected;
    };
    const Case cases[] = {
        {"  Located-In\n", RelationVocabulary::locatedIn},
        {"WORKS ON", RelationVocabulary::worksOn},
        {"reports-to", RelationVocabulary::reportsTo},
        {"blocked_by", RelationVocabulary::blockedBy},
        {"worksAt", std::nullopt},
        {"works  at", std::nullopt},
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {"mentions", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Relations::normalized(c.name), c.expected) << c.name;
    EXPECT_EQ(relationFromString("Works_At"), std::nullopt);
    EXPECT_EQ(relationFromString("works_at"), RelationVocabulary::worksAt);
}

TEST(RelationVocabularyTest, PromptListAndEndpointKinds) {
    EXPECT_EQ(Relations::promptList(),
              "works_at|works_on|client_of|part_of|knows_via|reports_to|located_in|blocked_by");
    EXPECT_TRUE(Relations::acceptsEndpointKinds(RelationVocabulary::worksAt, EntityKind::person, EntityKind::org));
    EXPECT_FALSE(Relations::acceptsEndpointKinds(RelationVocabulary::worksAt, EntityKind::org, EntityKind::org));
    EXPECT_FALSE(Relations::acceptsEndpointKinds(RelationVocabulary::worksAt, EntityKind::person, EntityKind::person));
    EXPECT_TRUE(Relations::acceptsEndpointKinds(RelationVocabulary::partOf, EntityKind::project, EntityKind::project));
    for (auto relation : kAllRelations) EXPECT_FALSE(Relations::isSingleValued(relation));
}

TEST(RelationVocabularyTest, ExplicitEndInBothLanguages) {
    struct Case {
        const char* text;
        bool ended;
    };
    const Case cases[] = {
        {"She no longer works at Acme", true},
        {"If she no longer works at Acme", false},
        {"He will have left by May", false},
        {"Kari jobber ikke lenger hos Acme", true},
        {"Kari skal slutte, hun har sluttet å svare", false},
        {"Ola har sluttet i jobben", true},
        {"He left.", false},
        {"He left the company", true},
        {"It doesn\u2019t work with them", false},
        {"It doesn't work with them", true},
        {"Treated for a cleft palate", true},
        {"Maybe next week", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Relations::supportsExplicitEnd(c.text), c.ended) << c.text;
}

} // namespace
} // namespace vesk::memory
