#include "Base/Text/Characters.h"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vesk::text {
namespace {

const std::string kThumbMedium = "\U0001F44D\U0001F3FD";                                        // 👍🏽
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";       // 👨‍👩‍👧‍👦
const std::string kCoupleSkin = "\U0001F9D1\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F9D1\U0001F3FF"; // 🧑🏻‍❤️‍🧑🏿
const std::string kNorway = "\U0001F1F3\U0001F1F4";                                             // 🇳🇴
const std::string kSweden = "\U0001F1F8\U0001F1EA";                                             // 🇸🇪
const std::string kDecomposedA = "a\u030A";                                                    // å as a + ring

std::vector<std::string> asStrings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

TEST(TextCharacters, ClustersAreNeverSplit) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"\n\r", {"\n", "\r"}},
        {"\r\r\n", {"\r", "\r\n"}},
        {kThumbMedium + "x" + kThumbMedium, {kThumbMedium, "x", kThumbMedium}},
        {kFamily + kFamily, {kFamily, kFamily}},
        {kCoupleSkin + "!", {kCoupleSkin, "!"}},
        {kNorway + kSweden, {kNorway, kSweden}},
        {"\U0001F1F3" + kNorway, {"\U0001F1F3\U0001F1F3", "\U0001F1F4"}}, // regional indicators pair from the left
        {"S" + kDecomposedA + "se", {"S", kDecomposedA, "s", "e"}},
        {"e\u0301\u0302x", {"e\u0301\u0302", "x"}},
        {"\u0301a", {"\u0301", "a"}},                 // a lone mark at the start is its own character
        {"\u0600" "1a", {"\u0600" "1", "a"}},         // a prepended mark joins the following ASCII digit
        {"\u1100\u1161\u11A8" "a", {"\u1100\u1161\u11A8", "a"}}, // Hangul jamo syllable
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asStrings(characters(c.text)), c.expected) << c.text;
        EXPECT_EQ(characterCount(c.text), c.expected.size()) << c.text;
    }
}

TEST(TextCharacters, PrefixSuffixAndDropsCutAtWholeCharacters) {
    const std::string text = "A" + kThumbMedium + kFamily + "\r\n" + kNorway + kDecomposedA;
    ASSERT_EQ(characterCount(text), 6u);

    EXPECT_EQ(prefix(text, 0), "");
    EXPECT_EQ(prefix(text, 2), "A" + kThumbMedium);
    EXPECT_EQ(prefix(text, 3), "A" + kThumbMedium + kFamily);
    EXPECT_EQ(prefix(text, 4), "A" + kThumbMedium + kFamily + "\r\n");
    EXPECT_EQ(prefix(text, 99), text);

    EXPECT_EQ(suffix(text, 0), "");
    EXPECT_EQ(suffix(text, 1), kDecomposedA);
    EXPECT_EQ(suffix(text, 3), "\r\n" + kNorway + kDecomposedA);
    EXPECT_EQ(suffix(text, 5), kThumbMedium + kFamily + "\r\n" + kNorway + kDecomposedA);
    EXPECT_EQ(suffix(text, 99), text);

    EXPECT_EQ(dropFirst(text, 3), "\r\n" + kNorway + kDecomposedA);
    EXPECT_EQ(dropFirst(text, 6), "");
    EXPECT_EQ(dropLast(text, 3), "A" + kThumbMedium + kFamily);
    EXPECT_EQ(dropLast(text, 7), "");

    EXPECT_EQ(slice(text, 2, 2), kFamily + "\r\n");
    EXPECT_EQ(slice(text, 5, 10), kDecomposedA);
    EXPECT_EQ(slice(text, 6, 1), "");

    EXPECT_EQ(characterOffset(text, 1), 1u);
    EXPECT_EQ(characterOffsetFromEnd(text, 1), text.size() - kDecomposedA.size());
}

TEST(TextCharacters, CrLfIsKeptTogetherAtEitherEnd) {
    EXPECT_EQ(prefix("\r\nabc", 1), "\r\n");
    EXPECT_EQ(suffix("abc\r\n", 1), "\r\n");
    EXPECT_EQ(dropLast("abc\r\n", 1), "abc");
    EXPECT_EQ(characterCount(std::string(1000, 'x') + "\r\n"), 1001u);
}

TEST(TextCharacters, PrefixFittingBytesKeepsWholeCharacters) {
    const std::string text = "ab" + kFamily + "c";
    EXPECT_EQ(prefixFittingBytes(text, 2), "ab");
    EXPECT_EQ(prefixFittingBytes(text, 2 + kFamily.size() - 1), "ab");
    EXPECT_EQ(prefixFittingBytes(text, 2 + kFamily.size()), "ab" + kFamily);
    EXPECT_EQ(prefixFittingBytes(text, 1000), text);
    EXPECT_EQ(prefixFittingBytes("e\u0301", 1), "");
}

TEST(TextCharacters, VisitorCanSegmentOtherTextOnTheSameThread) {
    // The thread's ICU iterator is shared; an inner segmentation must not
    // derail the outer walk.
    const std::string outer = "\u00E5" + kFamily + "\u00F8" + kThumbMedium;
    std::vector<std::size_t> innerCounts;
    std::vector<std::string> seen;
    forEachCharacter(outer, [&](std::string_view c) {
        seen.emplace_back(c);
        innerCounts.push_back(characterCount("x" + kNorway + "e\u0301"));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"\u00E5", kFamily, "\u00F8", kThumbMedium}));
    EXPECT_EQ(innerCounts, (std::vector<std::size_t>(4, 3)));
}

TEST(TextCharacters, ForEachStopsWhenVisitorReturnsFalse) {
    std::string seen;
    forEachCharacter("abcdef", [&](std::string_view c) {
        seen += c;
        return seen.size() < 3;
    });
    EXPECT_EQ(seen, "abc");
}

// Boundaries straight from ICU, with no shortcuts, for comparison.
std::vector<std::size_t> icuBoundaries(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(&ut, status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<std::size_t> out;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(static_cast<std::size_t>(b));
    utext_close(&ut);
    return out;
}

TEST(TextCharacters, AgreesWithIcuOnMixedTextForwardsAndBackwards) {
    // Pieces chosen around the places where ASCII meets non-ASCII: marks after
    // ASCII, prepended marks before ASCII, CR/LF splits, regional-indicator
    // runs, ZWJ, ill-formed bytes.
    const std::vector<std::string> pieces = {
        "a", " ", "\r", "\n", "\r\n", "\u0301", "\u00E5", "\u00F8", kThumbMedium, "\U0001F3FD", "\u200D",
        kFamily, "\U0001F1F3", "\U0001F1F4", "\u0600", "\u0915\u094D\u0937", "\u1100", "\u1161", "\xFF",
        "\xE2\x82", "\uFE0F", "\u2764", "e\u0301", "\u093E", "\u00AD", "\u0085", "\uAC00", "\u11A8",
        "\u00A9", "\uFFFD", "\x80", "\u00E9",
    };
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
        const std::vector<std::size_t> expected = icuBoundaries(text);
        const std::size_t count = expected.size() - 1;

        ASSERT_EQ(characterCount(text), count) << round;
        std::size_t at = 0;
        const auto views = characters(text);
        ASSERT_EQ(views.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(views[i].data() - text.data(), static_cast<std::ptrdiff_t>(expected[i])) << round;
            at += views[i].size();
        }
        ASSERT_EQ(at, text.size());
        for (std::size_t n = 0; n <= count; ++n) {
            ASSERT_EQ(characterOffset(text, n), expected[n]) << round << " n=" << n;
            ASSERT_EQ(characterOffsetFromEnd(text, n), expected[count - n]) << round << " n=" << n;
        }
    }
}

} // namespace
} // namespace vesk::text
