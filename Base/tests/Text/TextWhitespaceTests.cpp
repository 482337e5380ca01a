#include "Base/Text/Whitespace.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace vesk::text {
namespace {

TEST(TextWhitespace, SetsMatchTheirUnicodeDefinitions) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const auto scalar = static_cast<char32_t>(c);
        const bool zs = u_charType(c) == U_SPACE_SEPARATOR;
        ASSERT_EQ(isWhitespace(scalar), zs || c == 0x09) << std::hex << c;
        ASSERT_EQ(isWhitespaceOrNewline(scalar), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)))
            << std::hex << c;
    }
}

TEST(TextWhitespace, TrimsEachSetAtBothEnds) {
    struct Case {
        std::string input;
        std::string whitespaceTrimmed;
        std::string allTrimmed;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"  hei  ", "hei", "hei"},
        {"\t\u00A0hei\u3000\u202F", "hei", "hei"},
        {"\nhei\r\n", "\nhei\r\n", "hei"},
        {" \n hei \n ", "\n hei \n", "hei"},
        {"\u2028hei\u2029\u0085\v\f", "\u2028hei\u2029\u0085\v\f", "hei"},
        {"  a  b  ", "a  b", "a  b"},
        {" \u0301x ", "\u0301x", "\u0301x"},         // trimming is per scalar: a leading mark stays
        {"\u200B hei", "\u200B hei", "\u200B hei"}, // ZERO WIDTH SPACE is not white space
        {" \t ", "", ""},
        {" \xFF ", "\xFF", "\xFF"},                  // ill-formed bytes are kept as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmingWhitespace(c.input), c.whitespaceTrimmed) << c.input;
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.input), c.allTrimmed) << c.input;
    }
}

TEST(TextWhitespace, BlankMeansOnlyWhiteSpaceAndNewlines) {
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \t\r\n\u00A0\u2028"));
    EXPECT_FALSE(isBlank(" . "));
    EXPECT_FALSE(isBlank("\u200B"));
}

} // namespace
} // namespace vesk::text
