#include "Base/Text/TokenEstimator.h"

#include "Base/Text/Characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

// n distinct-looking characters: letters cycling a-z.
std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

std::string repeated(const std::string& character, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += character;
    return s;
}

TEST(TokenEstimator, EstimatesFourCharactersPerTokenWithAFloorOfOne) {
    struct Case {
        std::size_t characters;
        std::int64_t tokens;
    };
    for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 2}, {11, 2}, {12, 3}, {100, 25}})
        EXPECT_EQ(TokenEstimator::estimate(letters(c.characters)), c.tokens) << c.characters;
    // Characters, not bytes: eight family emoji are 200 bytes but 8 characters.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    EXPECT_EQ(TokenEstimator::estimate(repeated(family, 8)), 2);
}

TEST(TokenEstimator, BudgetBelowOneGivesEmptyText) {
    for (const std::int64_t budget : {0, -1, -1000})
        for (const std::string& text : {std::string(), letters(3), letters(500)})
            EXPECT_EQ(TokenEstimator::trimMiddleOut(text, budget), "") << budget;
}

TEST(TokenEstimator, TextWithinBudgetIsUnchanged) {
    const std::string text = letters(100);
    EXPECT_EQ(TokenEstimator::trimMiddleOut(text, 25), text);
    EXPECT_EQ(TokenEstimator::trimMiddleOut(text, 1000), text);
    EXPECT_EQ(TokenEstimator::trimMiddleOut(letters(7), 1), letters(7));
    EXPECT_EQ(TokenEstimator::trimMiddleOut(letters(3), 1), letters(3));
    EXPECT_EQ(TokenEstimator::trimMiddleOut("", 1), "");
}

TEST(TokenEstimator, TrimsTwoThirdsFromTheStartAndOneThirdFromTheEnd) {
    const std::string text = letters(100);
    const std::string trimmed = TokenEstimator::trimMiddleOut(text, 24);
    EXPECT_EQ(trimmed, text.substr(0, 55) + "\n[\u2026trimmed\u2026]\n" + text.substr(72));
    EXPECT_EQ(text::characterCount(trimmed), 96u);

    // Budget 4: room 16, 3 characters besides the marker: 2 from the start, 1 from the end.
    EXPECT_EQ(TokenEstimator::trimMiddleOut(text, 4), "ab\n[\u2026trimmed\u2026]\nv");
    EXPECT_EQ(text::characterCount(TokenEstimator::kTrimMarker), 13u);
}

TEST(TokenEstimator, SmallRoomKeepsOnlyTheStartWithoutMarker) {
    EXPECT_EQ(TokenEstimator::trimMiddleOut(letters(100), 3), letters(12));
    EXPECT_EQ(TokenEstimator::trimMiddleOut(letters(8), 1), letters(4));
}

TEST(TokenEstimator, CutsEmojiWithSkinTonesByWholeCharacters) {
    const std::string thumb = "\U0001F44D\U0001F3FD";
    const std::string wave = "\U0001F44B\U0001F3FF";
    const std::string text = repeated(thumb, 50) + repeated(wave, 50);
    EXPECT_EQ(TokenEstimator::estimate(text), 25);

    const std::string trimmed = TokenEstimator::trimMiddleOut(text, 24);
    EXPECT_EQ(trimmed, repeated(thumb, 50) + repeated(wave, 5) + std::string(TokenEstimator::kTrimMarker) +
                           repeated(wave, 28));
    EXPECT_EQ(TokenEstimator::trimMiddleOut(text, 2), repeated(thumb, 8));
}

} // namespace
} // namespace vesk::kit
