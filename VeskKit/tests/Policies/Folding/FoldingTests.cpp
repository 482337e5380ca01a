#include "VeskKit/Policies/Folding/PatternBank.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

struct FoldCase {
    std::string input;
    std::string folded;
};

TEST(UtteranceFolding, ClassifierFoldTable) {
    const FoldCase table[] = {
        {"Hvordan går det?", "hvordan gar det"},
        {"Hører du meg", "horer du meg"},              // ø after case folding
        {"ÆRLIG TALT", "aerlig talt"},                 // Æ folds to æ before the æ step
        {"Don't", "don t"},                            // apostrophe is a separator
        {"  Hello,\t  World!!\n", "hello world"},      // runs collapse, ends trimmed
        {"Straße", "strasse"},                         // full case folding
        {"café—naïve", "cafe naive"},                  // diacritics gone, dash is a run
        {"İstanbul", "istanbul"},                      // dot above removed as a mark
        {"日本語 ok", "ok"},                            // letters outside a-z are separators
        {"ﬁne", "fine"},                               // case folding expands the ligature
        {"Top-10 liste", "top 10 liste"},
        {"", ""},
        {"?!… «»", ""},
        {std::string("a\xff" "b"), "a b"},             // an ill-formed byte reads as U+FFFD
    };
    for (const auto& row : table) {
        EXPECT_EQ(folding::foldedUtterance(row.input), row.folded) << row.input;
    }
}

TEST(UtteranceFolding, NorwegianLettersAreReplacedOnlyInLowerCase) {
    EXPECT_EQ(folding::replacingNorwegianLetters("Sørøst, Æsop, ærfugl"), "Sorost, Æsop, aerfugl");
    EXPECT_EQ(folding::replacingNorwegianLetters("ØÆ"), "ØÆ");
}

TEST(UtteranceFolding, FoldingKeepsBaseLettersWithoutDecomposition) {
    // Callers depend on "ø" and "æ" surviving the fold so their own step sees them.
    EXPECT_EQ(folding::foldingCaseAndDiacritics("ÆRØ Ål", "nb"), "ærø al");
}

TEST(UtteranceFolding, CollapsingRunsTreatsCapitalsAndNonAsciiAsOutside) {
    EXPECT_EQ(folding::collapsingRunsOutsideAsciiAlphanumerics("a--b  c"), "a b c");
    EXPECT_EQ(folding::collapsingRunsOutsideAsciiAlphanumerics("Abc"), " bc");
    EXPECT_EQ(folding::collapsingRunsOutsideAsciiAlphanumerics("x\u00e5\u00e6y"), "x y");
}

TEST(UtteranceFolding, AlphanumericWordsSplitAtEveryOtherCharacter) {
    const FoldCase table[] = {
        {"  Sør-Korea!! ", "Sør Korea"},
        {"a_b", "a b"},                     // connector punctuation separates
        {"x² og 10", "x² og 10"},           // numbers of any kind belong to words
        {"tab\tand\nnewline", "tab and newline"},
        {"e\u0301t\u00e9", "e\u0301t\u00e9"}, // marks belong to their word
        {"...", ""},
    };
    for (const auto& row : table) {
        EXPECT_EQ(folding::joiningAlphanumericWords(row.input), row.folded) << row.input;
    }
}

TEST(PatternBank, RefusedPatternMatchesNothing) {
    const BankPattern broken("(ab");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.search("ab"));
    EXPECT_FALSE(broken.firstMatch("ab").has_value());
    EXPECT_TRUE(broken.allMatches("ab ab").empty());
    EXPECT_EQ(broken.replaceAll("(ab", "x"), "(ab");

    const BankPattern word(R"(\bab\b)");
    EXPECT_TRUE(searchesAny("x ab", {&broken, &word}));
    EXPECT_FALSE(searchesAny("xab", {&broken, &word}));
}

TEST(PatternBank, ReplacementIsLiteral) {
    const BankPattern quoted(R"("[^"]*")");
    EXPECT_EQ(quoted.replaceAll(R"(say "hi" and "bye")", " $1 \\ "), R"(say  $1 \  and  $1 \ )");
}

TEST(PatternBank, SplitWordsDropsEmptyPieces) {
    EXPECT_EQ(splitWords("  a  b c "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(splitWords("").empty());
    EXPECT_TRUE(splitWords("   ").empty());
}

TEST(PatternBank, PhraseTableFindsLongestPhraseFirstAndKeepsGivenOrderOnTies) {
    const PhraseTable table{"a", "a b", "x y", "a b c", "b", "a  x"};
    std::vector<std::string> order;
    for (const auto& phrase : table.phrases()) {
        std::string joined;
        for (const auto& word : phrase) {
            joined += joined.empty() ? word : " " + word;
        }
        order.push_back(joined);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a b c", "a b", "x y", "a x", "a", "b"}));

    const std::vector<std::string> words{"a", "b", "a", "b", "c"};
    const auto* atStart = table.longestMatch(words, 0);
    ASSERT_NE(atStart, nullptr);
    EXPECT_EQ(atStart->size(), 2u); // "a b c" does not fit at 0
    const auto* atTwo = table.longestMatch(words, 2);
    ASSERT_NE(atTwo, nullptr);
    EXPECT_EQ(atTwo->size(), 3u);
    EXPECT_EQ(table.longestMatch(words, 4), nullptr); // "c" alone is no phrase
    EXPECT_EQ(table.longestMatch(words, 5), nullptr); // past the end
}

TEST(PatternBank, WholeWordContainment) {
    const std::string padded = paddedWithSpaces("where is the usability report");
    EXPECT_TRUE(containsWholeWords(padded, "where is"));
    EXPECT_TRUE(containsWholeWords(padded, "report"));
    EXPECT_FALSE(containsWholeWords(padded, "usa"));
    EXPECT_FALSE(containsWholeWords(padded, "is the usa"));
}

} // namespace
} // namespace vesk::kit
