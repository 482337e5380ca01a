// The personal information lexicon: topic words and their synonym groups,
// information and first-person requests, owner names and fact relevance.

#include "Memory/Knowledge/PersonalInformationLexicon.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using Lexicon = PersonalInformationLexicon;
using kit::ProfileCategory;
using kit::ProfileFact;

ProfileFact fact(const std::string& text, ProfileCategory category = ProfileCategory::identity) {
    ProfileFact f;
    f.id = "f";
    f.category = category;
    f.fact = text;
    return f;
}

TEST(LexiconTest, TopicWordsWidenThroughTheirGroups) {
    EXPECT_EQ(Lexicon::topicWords("What is my name?"), Lexicon::nameWords());
    EXPECT_EQ(Lexicon::topicWords("Hva heter jeg?"), Lexicon::nameWords());
    EXPECT_TRUE(Lexicon::topicWords("What am I called?").empty());
    EXPECT_EQ(Lexicon::expandedQuery("Where do I live?"),
              "address adresse adressen bor bosted bustad heimstad hometown live lives living residence");
    EXPECT_EQ(Lexicon::expandedQuery("Who are you?"), "");
}

TEST(LexiconTest, RequestsAndOwnerNames) {
    struct Case {
        const char* text;
        bool expected;
    };
    for (const auto& c : {Case{"What do I like to eat?", true}, Case{"What is my name?", false},
                          Case{"How do I export my notes?", false}, Case{"Can I see what I said?", false},
                          Case{"Hva heter jeg?", true}, Case{"Hva skjer i dag?", false},
                          Case{"I wonder where I parked", true}, Case{"Yes, I know that, but what do I like?", true},
                          Case{"Jeg lurer på hva jeg liker", true}}) {
        EXPECT_EQ(Lexicon::firstPersonInformationRequest(c.text), c.expected) << c.text;
    }
    EXPECT_TRUE(Lexicon::isInformationRequest("Tell me about Oslo"));
    EXPECT_FALSE(Lexicon::isInformationRequest("Book a table"));
    EXPECT_TRUE(Lexicon::requestsOwnerName("What's my name"));
    EXPECT_TRUE(Lexicon::statesOwnerName("The user\u2019s name was Ola"));
    EXPECT_TRUE(Lexicon::hasSelfAttribution("vår hytte"));

    for (const auto& c : {Case{"Name: Kari Nordmann", true}, Case{"Kari Nordmann is the founder of Acme", true},
                          Case{"The user is a designer", false}, Case{"kari is a designer", false}}) {
        EXPECT_EQ(Lexicon::isNamedOwnerProfile(fact(c.text)), c.expected) << c.text;
        EXPECT_FALSE(Lexicon::isNamedOwnerProfile(fact(c.text, ProfileCategory::goal))) << c.text;
    }
}

TEST(LexiconTest, RelevanceOfFactsToQuestions) {
    struct Case {
        ProfileFact fact;
        const char* query;
        double expected;
    };
    for (const auto& c : {Case{fact("Kari Nordmann is the founder of Acme"), "What is my name?", 10},
                          Case{fact("Lives in Bergen"), "Where do I live?", 22},
                          Case{fact("Likes tea", ProfileCategory::preference), "What do I prefer?", 10},
                          Case{fact("Run a marathon", ProfileCategory::goal), "What do I prefer?", 0},
                          Case{fact("Likes coffee"), "Do I like coffee?", 11},
                          Case{fact("Lives in Bergen"), "Who are you?", 0}}) {
        EXPECT_EQ(Lexicon::relevance(c.fact, c.query), c.expected) << c.fact.fact << " / " << c.query;
    }
}

} // namespace
} // namespace vesk::memory
