#include "Base/Text/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::text {
namespace {

TEST(TextUnicode, RoundTripsThroughUTF16) {
    const std::string text = "Bl\u00E5b\u00E6r \U0001F44D\U0001F3FD \u20AC";
    const std::u16string utf16 = toUTF16(text);
    EXPECT_EQ(utf16, u"Bl\u00E5b\u00E6r \U0001F44D\U0001F3FD \u20AC");
    EXPECT_EQ(toUTF8(utf16), text);
    EXPECT_EQ(utf16Length(text), utf16.size());
    EXPECT_EQ(utf16Length(""), 0u);
}

TEST(TextUnicode, IllFormedInputBecomesOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string input;
        std::string repaired;
    };
    const std::vector<Case> cases = {
        {"a\xFF" "b", "a\uFFFD" "b"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},                 // overlong lead is invalid on its own
        {"\xE2\x82" "x", "\uFFFDx"},                   // truncated sequence: one replacement
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},        // encoded surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xF0\x9F\x91", "\uFFFD"},                    // truncated at the end
        {"ok \uFFFD", "ok \uFFFD"},                    // a real U+FFFD is well-formed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validUTF8(c.input), c.repaired) << c.input;
        EXPECT_EQ(isValidUTF8(c.input), c.input == c.repaired) << c.input;
        EXPECT_EQ(toUTF8(toUTF16(c.input)), c.repaired) << c.input;
        EXPECT_EQ(utf16Length(c.input), toUTF16(c.repaired).size()) << c.input;
    }
}

TEST(TextUnicode, UnpairedSurrogatesBecomeReplacements) {
    const std::u16string lone = {u'a', char16_t(0xD83D), u'b', char16_t(0xDC4D)};
    EXPECT_EQ(toUTF8(lone), "a\uFFFD" "b\uFFFD");
}

TEST(TextUnicode, ConvertsOffsetsBetweenBytesAndUTF16) {
    const std::string text = "a\u00E5\U0001F600z"; // bytes: 1 + 2 + 4 + 1; UTF-16: 1 + 1 + 2 + 1
    struct Case {
        std::size_t bytes;
        std::size_t units;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}}) {
        EXPECT_EQ(utf16Offset(text, c.bytes), c.units);
        EXPECT_EQ(byteOffset(text, c.units), c.bytes);
    }
    EXPECT_EQ(utf16Offset(text, 2), 1u) << "inside å counts as its start";
    EXPECT_EQ(utf16Offset(text, 100), 5u);
    EXPECT_EQ(byteOffset(text, 3), 3u) << "between surrogate halves maps to the emoji's start";
    EXPECT_EQ(byteOffset(text, 100), 8u);
}

TEST(TextUnicode, TruncatesAtByteLimitWithoutSplittingAScalar) {
    const std::string text = "ab\u00F8\U0001F600";
    EXPECT_EQ(truncatedToBytes(text, 0), "");
    EXPECT_EQ(truncatedToBytes(text, 3), "ab");
    EXPECT_EQ(truncatedToBytes(text, 4), "ab\u00F8");
    EXPECT_EQ(truncatedToBytes(text, 7), "ab\u00F8");
    EXPECT_EQ(truncatedToBytes(text, 8), text);
    EXPECT_EQ(truncatedToBytes("e\u0301", 1), "e") << "scalar-safe, not character-safe";
}

TEST(TextUnicode, DecodesBackwardsConsistently) {
    const std::string text = "a\u00E5\U0001F600";
    EXPECT_EQ(previousScalarStart(text, text.size()), 3u);
    EXPECT_EQ(previousScalarStart(text, 3), 1u);
    EXPECT_EQ(previousScalarStart(text, 1), 0u);
    EXPECT_EQ(previousScalarStart("a\x80\x80", 3), 2u) << "a stray continuation byte stands alone";
    std::string appended;
    appendUTF8(appended, 0xD800);
    appendUTF8(appended, 0x1F600);
    EXPECT_EQ(appended, "\uFFFD\U0001F600");
}

} // namespace
} // namespace vesk::text
