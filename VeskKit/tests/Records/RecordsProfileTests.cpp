#include "Base/Json/Coding.h"
#include "VeskKit/Records/ExplanationLevel.h"
#include "VeskKit/Records/ProfileConfirmation.h"
#include "VeskKit/Records/ProfileFact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Resolution = ProfileConfirmation::Resolution;

ProfileFact fact(std::string id, double weight) {
    return ProfileFact{std::move(id), ProfileCategory::preference, "Likes short answers.", weight,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, 1,
                       ProfileFactOrigin::observed, false};
}

std::vector<std::string> idsOf(const std::vector<ProfileFact>& facts) {
    std::vector<std::string> ids;
    for (const auto& f : facts) ids.push_back(f.id);
    return ids;
}

TEST(ProfileFactRules, ActiveMeansNotAwaitingRederivationAndInsideTheValiditySpan) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> validFrom;
        std::optional<std::int64_t> validTo;
        bool needsRederivation;
        bool active;
    };
    constexpr std::int64_t t = 1000;
    const Case cases[] = {
        {"no bounds", std::nullopt, std::nullopt, false, true},
        {"starts exactly now", t, std::nullopt, false, true},
        {"starts later", t + 1, std::nullopt, false, false},
        {"ends exactly now", std::nullopt, t, false, false},
        {"ends later", std::nullopt, t + 1, false, true},
        {"inside both bounds", t - 1, t + 1, false, true},
        {"awaiting re-derivation", std::nullopt, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        ProfileFact f = fact("f", 0.5);
        f.validFrom = c.validFrom;
        f.validTo = c.validTo;
        f.needsRederivation = c.needsRederivation;
        EXPECT_EQ(f.isActive(t), c.active) << c.name;
    }
}

TEST(ProfileFactRules, ActiveFactsComeHeaviestFirstAndKeepTiesInOrder) {
    std::vector<ProfileFact> facts = {fact("light", 0.2), fact("heavy", 0.9), fact("tieA", 0.5),
                                      fact("retired", 1.0), fact("tieB", 0.5)};
    facts[3].retire(500);
    EXPECT_EQ(idsOf(activeProfileFacts(facts, 1000)),
              (std::vector<std::string>{"heavy", "tieA", "tieB", "light"}));
    // Before its retirement the retired fact was active, and heaviest.
    EXPECT_EQ(activeProfileFacts(facts, 499).front().id, "retired");
}

TEST(ProfileFactRules, RetiringSetsEndAndUpdateTime) {
    ProfileFact f = fact("f", 0.5);
    f.retire(1234);
    EXPECT_EQ(f.validTo, 1234);
    EXPECT_EQ(f.updatedAt, 1234);
    EXPECT_FALSE(f.isActive(1234));
}

TEST(ProfileFactRules, InvalidatingACardMarksOnlyFactsThatHaveNotEnded) {
    ProfileFact open = fact("open", 0.5);
    EXPECT_TRUE(open.markNeedsRederivation());
    EXPECT_TRUE(open.needsRederivation);
    EXPECT_FALSE(open.isActive(0));

    ProfileFact ended = fact("ended", 0.5);
    ended.retire(10);
    EXPECT_FALSE(ended.markNeedsRederivation());
    EXPECT_FALSE(ended.needsRederivation);
}

TEST(ProfileConfirmationRules, ResolvesOnceAndTheFirstAnswerStands) {
    ProfileConfirmation c{"q", "f", "New wording.", 100, std::nullopt, std::nullopt};
    EXPECT_TRUE(c.isOpen());
    EXPECT_TRUE(c.resolve(Resolution::dismissed, 200));
    EXPECT_FALSE(c.resolve(Resolution::noLonger, 300));
    EXPECT_EQ(c.resolvedAt, 200);
    EXPECT_EQ(c.resolution, Resolution::dismissed);
    EXPECT_FALSE(c.isOpen());
}

TEST(ProfileConfirmationRules, StillTrueConfirmsTheFactAsTheUsers) {
    ProfileFact f = fact("f", 0.4);
    f.evidenceCount = 2;
    const auto effect = applyProfileConfirmationAnswer(f, Resolution::stillTrue, "ignored", 500, "new");
    ProfileFact expected = f;
    expected.lastConfirmedAt = 500;
    expected.updatedAt = 500;
    expected.userEdited = true;
    expected.evidenceCount = 3;
    expected.origin = ProfileFactOrigin::userStated;
    EXPECT_EQ(effect.fact, expected);
    EXPECT_FALSE(effect.replacement);
}

TEST(ProfileConfirmationRules, NoLongerRetiresTheFactAndStoresTheProposedWording) {
    ProfileFact f = fact("f", 0.3);
    f.category = ProfileCategory::projectActive;
    f.sourceCard = "card-1";
    f.evidenceCount = 4;
    const auto effect = applyProfileConfirmationAnswer(f, Resolution::noLonger, "Works on the relaunch.", 700, "f2");
    EXPECT_EQ(effect.fact.validTo, 700);
    EXPECT_EQ(effect.fact.updatedAt, 700);
    ASSERT_TRUE(effect.replacement);
    const ProfileFact expected{"f2",  ProfileCategory::projectActive, "Works on the relaunch.", 0.6, 700,
                               std::nullopt, std::nullopt, 700, true, 700, 1, ProfileFactOrigin::userStated, false};
    EXPECT_EQ(*effect.replacement, expected);

    // A heavier fact passes its weight on.
    f.weight = 0.85;
    EXPECT_EQ(applyProfileConfirmationAnswer(f, Resolution::noLonger, "x", 700, "f3").replacement->weight, 0.85);
}

TEST(ProfileConfirmationRules, DismissedLeavesTheFactAlone) {
    const ProfileFact f = fact("f", 0.3);
    const auto effect = applyProfileConfirmationAnswer(f, Resolution::dismissed, "x", 700, "f2");
    EXPECT_EQ(effect.fact, f);
    EXPECT_FALSE(effect.replacement);
}

TEST(ExplanationLevelRules, EachLevelsFactRecordsTheLevelAtOneInstant) {
    const Date now = Date::fromUnixMillis(1'700'000'000'123);
    for (ExplanationLevel level : kAllExplanationLevels) {
        SCOPED_TRACE(std::string(toString(level)));
        const ProfileFact f = profileFact(level, now);
        const ProfileFact expected{"profile.explanation-style", ProfileCategory::style,
                                   std::string(profileFactText(level)), 0.98, 1'700'000'000'123, std::nullopt,
                                   std::nullopt, 1'700'000'000'123, true, 1'700'000'000'123, 1,
                                   ProfileFactOrigin::userStated, false};
        EXPECT_EQ(f, expected);
        EXPECT_EQ(inferExplanationLevel(f), level);
    }
    EXPECT_NE(profileFact(ExplanationLevel::simple, now),
              profileFact(ExplanationLevel::simple, Date::fromUnixMillis(1'700'000'000'124)));
}

TEST(ExplanationLevelRules, TextsAreTheOnesTheSettingsShow) {
    struct Case {
        ExplanationLevel level;
        const char* title;
        const char* detail;
        const char* factText;
    };
    const Case cases[] = {
        {ExplanationLevel::simple, "Simple", "Everyday language, with unfamiliar ideas explained clearly.",
         "Explain things simply in everyday language, like to a smart friend outside the field."},
        {ExplanationLevel::balanced, "Balanced", "Clear first, with useful technical detail when it helps.",
         "Use balanced explanations: clear everyday language with useful technical detail when it helps."},
        {ExplanationLevel::technical, "Technical", "Precise terminology and deeper technical detail by default.",
         "Prefer technical, precise explanations and domain terminology."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.level), c.title);
        EXPECT_EQ(detail(c.level), c.detail);
        EXPECT_EQ(profileFactText(c.level), c.factText);
    }
    EXPECT_EQ(toString(ExplanationLevel::technical), "technical");
    EXPECT_EQ(explanationLevelFromString("balanced"), ExplanationLevel::balanced);
    EXPECT_FALSE(explanationLevelFromString("Balanced"));
}

TEST(ExplanationLevelRules, InferenceReadsOnlyTheFixedFactAndItsLowerCasedText) {
    struct Case {
        const char* name;
        const char* id;
        const char* text;
        std::optional<ExplanationLevel> level;
    };
    const Case cases[] = {
        {"technical text in capitals", "profile.explanation-style",
         "PREFER TECHNICAL, PRECISE EXPLANATIONS AND DOMAIN TERMINOLOGY.", ExplanationLevel::technical},
        {"simple phrase inside other words", "profile.explanation-style", "Please, explain simply in everyday words",
         ExplanationLevel::simple},
        {"both phrases: technical wins", "profile.explanation-style",
         "simply in everyday terms, but technical, precise too", ExplanationLevel::technical},
        {"rewritten text", "profile.explanation-style", "I like pictures.", ExplanationLevel::balanced},
        {"empty text", "profile.explanation-style", "", ExplanationLevel::balanced},
        {"phrase without its comma", "profile.explanation-style", "technical precise", ExplanationLevel::balanced},
        {"other identifier", "profile.explanation-style-2", "Prefer technical, precise explanations.", std::nullopt},
        {"identifier in capitals", "Profile.Explanation-Style", "Prefer technical, precise explanations.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        ProfileFact f = fact(c.id, 0.1);
        f.fact = c.text;
        EXPECT_EQ(inferExplanationLevel(f), c.level) << c.name;
    }
}

TEST(ExplanationLevelRules, CurrentLevelIsTheFirstFactThatNamesOne) {
    ProfileFact unrelated = fact("f1", 0.99);
    ProfileFact technical = profileFact(ExplanationLevel::technical, Date::fromUnixMillis(1));
    ProfileFact simple = profileFact(ExplanationLevel::simple, Date::fromUnixMillis(1));
    const std::vector<ProfileFact> facts{unrelated, technical, simple};
    EXPECT_EQ(currentExplanationLevel(facts), ExplanationLevel::technical);
    const std::vector<ProfileFact> none{unrelated};
    EXPECT_EQ(currentExplanationLevel(none), ExplanationLevel::balanced);
    EXPECT_EQ(currentExplanationLevel({}), ExplanationLevel::balanced);
}

TEST(ProfileCategoryOrder, RenderOrderIsTheDeclarationOrder) {
    EXPECT_TRUE(std::equal(kProfileCategoryRenderOrder.begin(), kProfileCategoryRenderOrder.end(),
                           kAllProfileCategories.begin(), kAllProfileCategories.end()));
}

} // namespace
} // namespace vesk::kit
