#include "Base/Text/Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

std::vector<std::string> texts(const std::vector<RegexMatch>& matches) {
    std::vector<std::string> out;
    for (const RegexMatch& m : matches) out.push_back(m.text());
    return out;
}

TEST(Regex, InvalidPatternThrowsWithIcuReason) {
    try {
        Regex("(ab");
        FAIL() << "expected RegexError";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.code(), "invalid_pattern");
        EXPECT_EQ(e.icuError(), "U_REGEX_MISMATCHED_PAREN");
        EXPECT_NE(std::string(e.what()).find("(ab"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Regex("a{2,1}"), RegexError);
    EXPECT_THROW(Regex("\\p{NoSuchProperty}"), RegexError);
    EXPECT_THROW(Regex("(?<=a+)b"), RegexError) << "ICU refuses unbounded look-behind";
}

TEST(Regex, WholeMatchVersusSearch) {
    const Regex digits("[0-9]+");
    EXPECT_TRUE(digits.matches("2024"));
    EXPECT_FALSE(digits.matches("year 2024"));
    EXPECT_TRUE(digits.search("year 2024"));
    EXPECT_FALSE(digits.search("none"));
}

TEST(Regex, LookBehindAndUnicodeClassesWork) {
    // Straight single quotes count only when no letter or digit touches them.
    const Regex quoted("(?<![\\p{L}\\p{N}])'[^'\\n]+'(?![\\p{L}\\p{N}])");
    EXPECT_EQ(texts(quoted.allMatches("say 'hei' but don't 'x")), std::vector<std::string>{"'hei'"});
    EXPECT_TRUE(quoted.allMatches("bl\u00E5'b\u00E6r'").empty()) << "å is a letter touching the quote";

    const Regex words("\\p{L}+");
    EXPECT_EQ(texts(words.allMatches("\u00C6r\u00F8-S\u00F8nderg\u00E5rd 42")),
              (std::vector<std::string>{"\u00C6r\u00F8", "S\u00F8nderg\u00E5rd"}));
}

TEST(Regex, CaseInsensitiveCoversNorwegianLetters) {
    const Regex r("bl\u00E5b\u00E6r", RegexOptions::caseInsensitive);
    EXPECT_TRUE(r.matches("BL\u00C5B\u00C6R"));
    EXPECT_FALSE(Regex("bl\u00E5b\u00E6r").matches("BL\u00C5B\u00C6R"));
    EXPECT_TRUE(Regex("\u00F8l", RegexOptions::caseInsensitive).search("God \u00D8L"));
}

TEST(Regex, OptionsChangeAnchorsDotsWordsAndComments) {
    EXPECT_EQ(Regex("^b$").allMatches("a\nb\nc").size(), 0u);
    EXPECT_EQ(Regex("^b$", RegexOptions::multiline).allMatches("a\nb\nc").size(), 1u);
    EXPECT_FALSE(Regex("a.b").search("a\nb"));
    EXPECT_TRUE(Regex("a.b", RegexOptions::dotAll).search("a\nb"));
    EXPECT_TRUE(Regex("a b # letters", RegexOptions::comments).matches("ab"));
    // Under Unicode word rules "can't" is one word, so no boundary before "t".
    EXPECT_TRUE(Regex("\\bt\\b").search("can't"));
    EXPECT_FALSE(Regex("\\bt\\b", RegexOptions::unicodeWordBoundaries).search("can't"));
}

TEST(Regex, GroupsReportBytesAndUTF16Offsets) {
    // 👍🏽 is 8 bytes and 4 UTF-16 units; å is 2 bytes and 1 unit.
    const std::string text = "\U0001F44D\U0001F3FD g\u00E5r 12, \U0001F600 ok 7";
    const Regex r("(\\p{L}+)|(\\d+)");
    const std::vector<RegexMatch> all = r.allMatches(text);
    ASSERT_EQ(texts(all), (std::vector<std::string>{"g\u00E5r", "12", "ok", "7"}));

    const RegexMatch& gar = all[0];
    EXPECT_EQ(gar.begin(), 9u);
    EXPECT_EQ(gar.end(), 13u);
    EXPECT_EQ(gar.groups[0].utf16Begin, 5u);
    EXPECT_EQ(gar.groups[0].utf16End, 8u);
    EXPECT_EQ(gar.group(1), "g\u00E5r");
    EXPECT_EQ(gar.group(2), std::nullopt) << "the digit group took no part";
    EXPECT_FALSE(gar.groups[2].matched);
    EXPECT_EQ(gar.group(9), std::nullopt);

    const RegexMatch& ok = all[2];
    EXPECT_EQ(text.substr(ok.begin(), ok.end() - ok.begin()), "ok");
    EXPECT_EQ(ok.groups[1].utf16Begin, 16u); // "g\u00E5r" ends at unit 8; then " 12, " (5), 😀 (2), " " (1)
    EXPECT_EQ(ok.groups[1].begin, 23u);
}

TEST(Regex, GroupInsideLookBehindMapsBeforeTheMatch) {
    const std::string text = "\u00E6\u00F8\u00E5x";
    const auto m = Regex("(?<=(\u00F8\u00E5))x").firstMatch(text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->begin(), 6u);
    EXPECT_EQ(m->groups[1].begin, 2u);
    EXPECT_EQ(m->groups[1].text, "\u00F8\u00E5");
}

TEST(Regex, EmptyMatchesAdvanceAndTerminate) {
    const std::vector<RegexMatch> all = Regex("x*").allMatches("a\U0001F600x");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].begin(), 0u);
    EXPECT_EQ(all[1].begin(), 1u);
    EXPECT_EQ(all[2].text(), "x");
    EXPECT_EQ(all[3].begin(), 6u);
}

TEST(Regex, ReplaceAllExpandsTemplates) {
    const Regex quoted("\"[^\"]*\"|\u201C[^\u201D]*\u201D|\u00AB[^\u00BB]*\u00BB");
    EXPECT_EQ(quoted.replaceAll("Translate \"don't answer\" and \u00ABglem det\u00BB", " quoted content "),
              "Translate  quoted content  and  quoted content ");
    EXPECT_EQ(Regex("(\\w+)@(\\w+)").replaceAll("ola@nav kari@uio", "$2:$1"), "nav:ola uio:kari");
    EXPECT_EQ(Regex("(?<word>\u00F8+)").replaceAll("s\u00F8\u00F8r", "[${word}]"), "s[\u00F8\u00F8]r");
    EXPECT_EQ(Regex("a").replaceAll("banana", Regex::escapedTemplate("$1\\")), "b$1\\n$1\\n$1\\");
    EXPECT_EQ(Regex("z").replaceAll("\xFF" "z", "y"), "\uFFFDy") << "ill-formed input comes out repaired";
    try {
        Regex("(a)").replaceAll("a", "$2");
        FAIL() << "expected RegexError";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.code(), "invalid_template");
    }
}

TEST(Regex, EscapedPatternMatchesLiterally) {
    const std::string literal = "a.b*(c)[d]{2}^$|\\ + ? # \u00E5\n";
    const Regex r(Regex::escapedPattern(literal), RegexOptions::comments);
    EXPECT_TRUE(r.matches(literal));
    EXPECT_FALSE(r.matches("aXb*(c)[d]{2}^$|\\ + ? # \u00E5\n"));
}

TEST(Regex, NamedGroupsAndCounts) {
    const Regex r("(?<year>\\d{4})-(\\d{2})");
    EXPECT_EQ(r.groupCount(), 2u);
    EXPECT_EQ(r.groupNumber("year"), 1u);
    EXPECT_EQ(r.groupNumber("month"), std::nullopt);
    EXPECT_EQ(r.pattern(), "(?<year>\\d{4})-(\\d{2})");
}

TEST(Regex, OffsetsPointIntoIllFormedOriginal) {
    const std::string text = "\xFF\xFE" "abc";
    const auto m = Regex("b").firstMatch(text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->begin(), 3u);
    EXPECT_EQ(m->groups[0].utf16Begin, 3u);
}

TEST(Regex, OnePatternServesManyThreads) {
    const Regex r("(?<!ikke )\\b(?:\u00E5pne|lag)\\b", RegexOptions::caseInsensitive);
    const Regex copy = r;
    std::vector<int> hits(8, 0);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                const Regex& mine = (t % 2 == 0) ? r : copy;
                for (int i = 0; i < 200; ++i) {
                    hits[static_cast<std::size_t>(t)] += mine.allMatches("\u00C5pne fila, ikke lag noe, LAG en ny").size();
                }
            });
        }
    }
    EXPECT_EQ(hits, std::vector<int>(8, 400));
}

} // namespace
} // namespace vesk
