// Profile rendering: eligibility, the token budget, sections and ranking;
// relevance of facts to questions about organisations and roles; fact
// strength; and the facts a new batch may revise.

#include "Memory/Knowledge/ProfileRenderer.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cmath>

namespace vesk::memory {
namespace {

using kit::ProfileCategory;
using kit::ProfileFact;
using kit::ProfileFactOrigin;
using Reason = ProfileRenderer::OmissionReason;

ProfileFact fact(const std::string& id, const std::string& text, ProfileCategory category = ProfileCategory::identity,
                 double weight = 0.5) {
    ProfileFact f;
    f.id = id;
    f.category = category;
    f.fact = text;
    f.weight = weight;
    return f;
}

TEST(ProfileRendererTest, IneligibleFactsAreOmittedWithTheirFirstReason) {
    ProfileFact flagged = fact("flagged", "A");
    flagged.needsRederivation = true;
    flagged.validFrom = 5000;
    ProfileFact future = fact("future", "B");
    future.validFrom = 1001;
    ProfileFact starts = fact("starts", "C");
    starts.validFrom = 1000;
    ProfileFact ended = fact("ended", "D");
    ended.validTo = 1000;

    auto result = ProfileRenderer::render({flagged, future, starts, ended}, 1000, 100, "", {});
    EXPECT_EQ(result.omitted, (std::vector<ProfileRenderer::Omission>{
                                  {"flagged", Reason::invalidated}, {"future", Reason::notYetValid},
                                  {"ended", Reason::retired}}));
    ASSERT_EQ(result.selectedFacts.size(), 1u);
    EXPECT_EQ(result.selectedFacts[0].id, "starts");
}

TEST(ProfileRendererTest, TheBudgetCountsCharactersOfTheWholeDocument) {
    const ProfileFact kari = fact("k", "Kari"); // "## Who they are\n- Kari": 22 characters, 5 tokens
    auto tight = ProfileRenderer::render({kari}, 0, 5, "", {});
    EXPECT_TRUE(tight.text.empty());
    EXPECT_EQ(tight.usedTokens, 0);
    EXPECT_EQ(tight.omitted, (std::vector<ProfileRenderer::Omission>{{"k", Reason::budget}}));

    auto fits = ProfileRenderer::render({kari}, 0, 6, "", {});
    EXPECT_EQ(fits.text, "## Who they are\n- Kari");
    EXPECT_EQ(fits.usedTokens, 5);
    EXPECT_TRUE(ProfileRenderer::render({kari}, 0, 0, "", {}).selectedFacts.empty());

    // A long fact that does not fit leaves room for a shorter one after it.
    auto skipping = ProfileRenderer::render(
        {fact("long", std::string(200, 'x'), ProfileCategory::identity, 0.9), kari}, 0, 10, "", {});
    EXPECT_EQ(skipping.text, "## Who they are\n- Kari");
}

TEST(ProfileRendererTest, SectionsFollowTheirOrderAndFactsTheirRank) {
    const auto goal = fact("g", "Run a marathon", ProfileCategory::goal, 0.9);
    const auto constraint = fact("c", "No flights", ProfileCategory::constraint, 0.1);
    const auto identity = fact("i", "Kari", ProfileCategory::identity, 0.2);
    const auto identity2 = fact("j", "Designer", ProfileCategory::identity, 0.8);
    auto result = ProfileRenderer::render({goal, constraint, identity, identity2}, 0, 1000, "", {});
    EXPECT_EQ(result.text,
              "## Who they are\n- Designer\n- Kari\n\n## What they are trying to achieve\n- Run a marathon\n\n"
              "## Constraints\n- No flights");

    auto preferred = ProfileRenderer::render({goal, identity, constraint}, 0, 1000, "",
                                             {ProfileCategory::constraint, ProfileCategory::goal});
    ASSERT_EQ(preferred.selectedFacts.size(), 3u);
    EXPECT_EQ(preferred.selectedFacts[0].id, "c");
    EXPECT_EQ(preferred.selectedFacts[1].id, "g");
}

TEST(ProfileRendererTest, TheMonthNoteUsesTheLocalCalendar) {
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Oslo"));
    ProfileFact marathon = fact("g", "Run a marathon", ProfileCategory::goal);
    marathon.validFrom = 1'740'960'000'000;
    auto text = ProfileRenderer::render({marathon}, 1'750'000'000'000, 1000, "", {}).text;
    icu::TimeZone::setDefault(*saved);
    EXPECT_EQ(text, "## What they are trying to achieve\n- Run a marathon _(since Mar 2025)_");
}

TEST(ProfileRendererTest, RelevanceToOrganisationAndRoleQuestions) {
    struct Case {
        const char* fact;
        const char* query;
        double expected;
    };
    for (const auto& c : {Case{"Kari works at Acme AS", "What company?", 20}, Case{"Acme AS", "What company?", 10},
                          Case{"Works for a startup", "What company?", 20}, Case{"Works on the app", "What company?", 0},
                          Case{"Acme As", "What company?", 0},
                          Case{"I work at Acme AS", "Which company do I work for?", 31},
                          Case{"Works at Acme AS", "Which company do I work for?", 0},
                          Case{"CEO and founder of Acme", "What is my role?", 12},
                          Case{"Likes coffee", "Do I like coffee?", 11}}) {
        EXPECT_EQ(ProfileRenderer::relevance(fact("f", c.fact), c.query), c.expected) << c.fact << " / " << c.query;
    }
    auto result = ProfileRenderer::render({fact("a", "Likes tea"), fact("b", "Likes coffee")}, 0, 1, "coffee", {});
    EXPECT_EQ(result.relevantFactIDs, std::vector<std::string>{"b"});
    EXPECT_TRUE(result.selectedFacts.empty());
}

TEST(ProfileScoringTest, DecayBoostAndEvidence) {
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t now = 1000 * kDay;
    ProfileFact observed = fact("o", "x", ProfileCategory::identity, 1.0);
    observed.origin = ProfileFactOrigin::observed;
    observed.updatedAt = now - 120 * kDay;
    EXPECT_NEAR(ProfileScoring::score(observed, now), 0.55199, 1e-5);

    ProfileFact stated = observed;
    stated.origin = ProfileFactOrigin::userStated;
    stated.lastConfirmedAt = now - 720 * kDay;
    EXPECT_NEAR(ProfileScoring::score(stated, now), 1.50140, 1e-5);

    ProfileFact future = observed;
    future.updatedAt = now + kDay;
    future.evidenceCount = 0;
    EXPECT_NEAR(ProfileScoring::score(future, now), 1 + 0.15 * std::log(2.0), 1e-12);
}

TEST(ProfileRevisionScopeTest, OverlappingFactsAreNumberedBestFirst) {
    EXPECT_EQ(ProfileRevisionScope::distinctiveTokens("Training for a marathon in May, både"),
              (std::vector<std::string>{"training", "marathon"}));
    auto kept = fact("kept", "Training for a marathon in May");
    auto diluted = fact("diluted",
                        "training marathon alpha bravo charlie delta echo foxtrot golfer hotel");
    auto candidates = ProfileRevisionScope::candidates({diluted, kept}, "Started marathon training plan", 0, 5);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0], (ProfileRevisionScope::Candidate{1, kept}));
    EXPECT_TRUE(ProfileRevisionScope::candidates({kept}, "Started marathon training plan", 0, -5).empty());

    std::vector<ProfileFact> many(40, kept);
    EXPECT_EQ(ProfileRevisionScope::candidates(many, "marathon training", 0, 100).size(), 30u);
}

} // namespace
} // namespace vesk::memory
