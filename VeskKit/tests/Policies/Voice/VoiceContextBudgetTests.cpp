#include "VeskKit/Policies/Voice/VoiceContextBudget.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

#include "Base/Text/Characters.h"
#include "Platform/Defaults/FakeDefaults.h"

namespace vesk::kit {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct Shares {
    std::int64_t profile, screen, memory, history, exchanges;
};

void expectShares(const VoiceContextBudget& budget, const Shares& expected) {
    EXPECT_EQ(budget.profileTokens(), expected.profile);
    EXPECT_EQ(budget.screenTokens(), expected.screen);
    EXPECT_EQ(budget.memoryTokens(), expected.memory);
    EXPECT_EQ(budget.historyTokens(), expected.history);
    EXPECT_EQ(budget.historyExchanges(), expected.exchanges);
}

TEST(VoiceContextBudget, StandardAndNegativeArguments) {
    const VoiceContextBudget standard = VoiceContextBudget::standard();
    expectShares(standard, {200, 400, 350, 400, 3});
    EXPECT_EQ(standard.contextTokens(), 950);
    EXPECT_EQ(standard.totalTokens(), 1350);
    expectShares(VoiceContextBudget(-1, 5, -100, 7, -3), {0, 5, 0, 7, 0});
}

TEST(VoiceContextBudget, SumsSaturateInsteadOfOverflowing) {
    const VoiceContextBudget huge(kMax, kMax, kMax, kMax, kMax);
    EXPECT_EQ(huge.contextTokens(), kMax);
    EXPECT_EQ(huge.totalTokens(), kMax);
    EXPECT_EQ(VoiceContextBudget(kMax - 1, 1, 0, 1, 0).totalTokens(), kMax);

    // Scaling from a saturated total is defined and lands on the target.
    const VoiceContextBudget scaled = VoiceContextBudget(kMax, 0, 0, 1, 2).scaled(6000);
    expectShares(scaled, {6000, 0, 0, 0, 1});
    EXPECT_EQ(VoiceContextBudget::characters(kMax), kMax);
    EXPECT_EQ(VoiceContextBudget::characters(-5), 0);
}

TEST(VoiceContextBudget, ScalingTheStandardBudget) {
    const struct {
        std::int64_t target;
        Shares expected;
    } table[] = {
        {std::numeric_limits<std::int64_t>::min(), {59, 119, 104, 118, 1}},
        {1, {59, 119, 104, 118, 1}},
        {400, {59, 119, 104, 118, 1}},
        {1000, {148, 296, 259, 297, 2}},
        {1350, {200, 400, 350, 400, 3}},
        {2700, {400, 800, 700, 800, 6}},
        {6000, {889, 1778, 1556, 1777, 13}},
        {kMax, {889, 1778, 1556, 1777, 13}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.target);
        const VoiceContextBudget scaled = VoiceContextBudget::standard().scaled(row.target);
        expectShares(scaled, row.expected);
        EXPECT_EQ(scaled.totalTokens(), VoiceContextBudget::clampedTotal(row.target));
    }
}

TEST(VoiceContextBudget, ScalingEdgeCases) {
    // Nothing to scale from: unchanged whatever the target.
    const VoiceContextBudget empty(0, 0, 0, 0, 9);
    EXPECT_EQ(empty.scaled(400), empty);
    EXPECT_EQ(empty.scaled(5000), empty);
    // Rounded shares that exceed the target leave history at 0; exchanges stay at least 1.
    expectShares(VoiceContextBudget(1, 1, 1, 0, 0).scaled(401), {134, 134, 134, 0, 1});
    expectShares(VoiceContextBudget(1, 1, 1, 0, 0).scaled(400), {133, 133, 133, 1, 1});
    expectShares(VoiceContextBudget(3, 3, 3, 0, 0).scaled(1000), {333, 333, 333, 1, 1});
    expectShares(VoiceContextBudget(1, 1, 1, 1, 0).scaled(6000), {1500, 1500, 1500, 1500, 1});
}

TEST(VoiceContextBudget, DefaultsEntry) {
    platform::FakeDefaults defaults;
    const auto key = VoiceContextBudget::defaultsKey;
    EXPECT_EQ(key, "vesk.voice.contextBudgetTokens");
    EXPECT_EQ(VoiceContextBudget::configured(defaults), VoiceContextBudget::standard());
    EXPECT_EQ(VoiceContextBudget::explicitLimit(defaults), std::nullopt);

    for (const nlohmann::json& unusable : {nlohmann::json(0), nlohmann::json(-20), nlohmann::json("lots"),
                                           nlohmann::json::array()}) {
        SCOPED_TRACE(unusable.dump());
        defaults.set(key, unusable);
        EXPECT_EQ(VoiceContextBudget::configured(defaults), VoiceContextBudget::standard());
        EXPECT_EQ(VoiceContextBudget::explicitLimit(defaults), std::nullopt);
    }

    defaults.set(key, 1);
    expectShares(VoiceContextBudget::configured(defaults), {59, 119, 104, 118, 1});
    EXPECT_EQ(VoiceContextBudget::explicitLimit(defaults), VoiceContextBudget::configured(defaults));
    defaults.set(key, 1350);
    EXPECT_EQ(VoiceContextBudget::explicitLimit(defaults), VoiceContextBudget::standard());
    defaults.set(key, 100000);
    EXPECT_EQ(VoiceContextBudget::configured(defaults).totalTokens(), 6000);
}

TEST(VoiceContextBudget, StoringTheTotalClampsOrRemoves) {
    platform::FakeDefaults defaults;
    const std::string key(VoiceContextBudget::defaultsKey);
    VoiceContextBudget::setConfiguredTotalTokens(50, defaults);
    EXPECT_EQ(defaults.stored().at(key), 400);
    VoiceContextBudget::setConfiguredTotalTokens(8000, defaults);
    EXPECT_EQ(defaults.stored().at(key), 6000);
    VoiceContextBudget::setConfiguredTotalTokens(2000, defaults);
    EXPECT_EQ(defaults.stored().at(key), 2000);
    VoiceContextBudget::setConfiguredTotalTokens(std::nullopt, defaults);
    EXPECT_FALSE(defaults.stored().contains(key));
    EXPECT_EQ(defaults.changes().back(), (platform::FakeDefaults::Change{key, std::nullopt}));
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(VoiceContextBudget, ClampKeepsShortTextsAndCutsLongOnes) {
    const std::string note(VoiceContextBudget::shortenedNote);
    ASSERT_EQ(text::characterCount(note), 23u);

    EXPECT_EQ(VoiceContextBudget::clamp("anything", 0), "");
    EXPECT_EQ(VoiceContextBudget::clamp("anything", -3), "");
    const std::string forty(40, 'x');
    EXPECT_EQ(VoiceContextBudget::clamp(forty, 10), forty);

    // No space or line feed in the 17 kept characters: all 17 stay.
    EXPECT_EQ(VoiceContextBudget::clamp(std::string(41, 'y'), 10), std::string(17, 'y') + note);
    // A space after offset 12 of the 17-character prefix: cut there, space included.
    EXPECT_EQ(VoiceContextBudget::clamp("abcdefghijklm nopqrstuvwxyz0123456789ABCDEF", 10), "abcdefghijklm" + note);
    // A line feed counts too.
    EXPECT_EQ(VoiceContextBudget::clamp("abcdefghijklmn\nopqrstuvwxyz0123456789ABCDEF", 10), "abcdefghijklmn" + note);
    // A space at offset 12 exactly is too early: the prefix stays whole.
    EXPECT_EQ(VoiceContextBudget::clamp("abcdefghijkl mnopqrstuvwxyz0123456789ABCDEF", 10),
              "abcdefghijkl mnop" + note);
    // A tab is not a cutting point.
    EXPECT_EQ(VoiceContextBudget::clamp("abcdefghijklmn\topqrstuvwxyz0123456789ABCDEF", 10),
              "abcdefghijklmn\top" + note);
    // Below 23 characters of budget the note stands alone.
    EXPECT_EQ(VoiceContextBudget::clamp(std::string(30, 'z'), 5), note);

    // Words of a long text: the result never exceeds the budget.
    const std::string words = repeated("word ", 200);
    const std::string clamped = VoiceContextBudget::clamp(words, 50);
    EXPECT_LE(text::characterCount(clamped), 200u);
    EXPECT_EQ(clamped, repeated("word ", 34) + "word" + note);
}

TEST(VoiceContextBudget, ClampCountsUserPerceivedCharacters) {
    const std::string note(VoiceContextBudget::shortenedNote);
    // "e" + combining acute is one character: 40 of them fit 10 tokens exactly.
    const std::string accented = repeated("e\u0301", 40);
    EXPECT_EQ(VoiceContextBudget::clamp(accented, 10), accented);
    EXPECT_EQ(VoiceContextBudget::clamp(accented + "e\u0301", 10), repeated("e\u0301", 17) + note);
    // "\r\n" is one character and not a cutting point.
    const std::string crlf = "abcdefghijklm\r\nopqrstuvwxyz0123456789ABCDEF";
    EXPECT_EQ(VoiceContextBudget::clamp(crlf, 10), "abcdefghijklm\r\nopq" + note);
}

TEST(VoiceContextBudget, OversizeAndFit) {
    const std::string dropped = "(the screen holds more text than a spoken answer can use)";
    EXPECT_FALSE(VoiceContextBudget::isOversizeForVoice("", 0));
    EXPECT_TRUE(VoiceContextBudget::isOversizeForVoice("a", 0));
    EXPECT_TRUE(VoiceContextBudget::isOversizeForVoice("a", -4));
    EXPECT_FALSE(VoiceContextBudget::isOversizeForVoice(std::string(480, 'a'), 10));
    EXPECT_TRUE(VoiceContextBudget::isOversizeForVoice(std::string(481, 'a'), 10));
    EXPECT_FALSE(VoiceContextBudget::isOversizeForVoice("short", kMax));

    EXPECT_EQ(VoiceContextBudget::fit(std::string(480, 'a'), 10, dropped),
              std::string(17, 'a') + std::string(VoiceContextBudget::shortenedNote));
    EXPECT_EQ(VoiceContextBudget::fit(std::string(481, 'a'), 10, dropped), dropped);
    EXPECT_EQ(VoiceContextBudget::fit("x", 0, dropped), dropped);
    EXPECT_EQ(VoiceContextBudget::fit("", 0, dropped), "");
    EXPECT_EQ(VoiceContextBudget::fit("fits", 10, dropped), "fits");
    // The dropped note is returned as given, however long.
    const std::string longNote(500, 'n');
    EXPECT_EQ(VoiceContextBudget::fit(std::string(481, 'a'), 10, longNote), longNote);
}

} // namespace
} // namespace vesk::kit
