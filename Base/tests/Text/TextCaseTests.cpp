#include "Base/Text/Case.h"
#include "Base/Text/Normalization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::text {
namespace {

constexpr auto kCaseAndDiacritics = FoldingOptions::caseInsensitive | FoldingOptions::diacriticInsensitive;

TEST(TextNormalization, PrecomposedAndDecomposedAreCanonicallyEqual) {
    const std::string precomposed = "bl\u00E5b\u00E6r";
    const std::string decomposed = "bla\u030Ab\u00E6r";
    EXPECT_NE(precomposed, decomposed);
    EXPECT_TRUE(canonicallyEqual(precomposed, decomposed));
    EXPECT_TRUE(canonicallyEqual("\u212B", "\u00C5")) << "ANGSTROM SIGN is canonically Å";
    EXPECT_FALSE(canonicallyEqual("\uFB01", "fi")) << "compatibility forms are not canonical";
    EXPECT_FALSE(canonicallyEqual("\u00E5", "a"));
    EXPECT_TRUE(canonicallyEqual("", ""));
}

TEST(TextNormalization, ProducesEachForm) {
    EXPECT_EQ(normalized("a\u030A"), "\u00E5");
    EXPECT_EQ(normalized("\u00E5", NormalizationForm::nfd), "a\u030A");
    EXPECT_EQ(normalized("\uFB01\u00E5", NormalizationForm::nfkc), "fi\u00E5");
    EXPECT_EQ(normalized("\uFB01\u00E5", NormalizationForm::nfkd), "fia\u030A");
    // Marks are reordered canonically: dot below (ccc 220) before acute (ccc 230).
    EXPECT_EQ(normalized("q\u0301\u0323", NormalizationForm::nfd), "q\u0323\u0301");
    EXPECT_TRUE(isNFC("\u00E5"));
    EXPECT_FALSE(isNFC("a\u030A"));
    EXPECT_EQ(normalized("a\xFF"), "a\uFFFD") << "ill-formed bytes are repaired, not passed through";
}

TEST(TextCase, MapsCaseUnderRootAndNamedLocales) {
    EXPECT_EQ(lowercased("\u00C6R\u00D8 \u00C5SE"), "\u00E6r\u00F8 \u00E5se");
    EXPECT_EQ(uppercased("bl\u00E5b\u00E6rsyltet\u00F8y"), "BL\u00C5B\u00C6RSYLTET\u00D8Y");
    EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(lowercased("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2") << "final sigma";
    EXPECT_EQ(lowercased("I"), "i");
    EXPECT_EQ(lowercased("I", "tr"), "\u0131");
    EXPECT_EQ(uppercased("i", "tr_TR"), "\u0130");
    EXPECT_EQ(lowercased("\u00C5SE", "nb"), "\u00E5se");
    EXPECT_EQ(lowercased("ABC", "not a locale"), "abc");
}

TEST(TextFolding, NorwegianFoldingKeepsBaseLettersAndDropsMarks) {
    struct Case {
        std::string input;
        FoldingOptions options;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\u00C6r\u00F8-S\u00F8nderg\u00E5rd", kCaseAndDiacritics, "\u00E6r\u00F8-s\u00F8ndergard"},
        {"\u00C5SE", kCaseAndDiacritics, "ase"},
        {"A\u030ASE", kCaseAndDiacritics, "ase"},                       // decomposed input folds the same
        {"Hvordan g\u00E5r det?", kCaseAndDiacritics, "hvordan gar det?"},
        {"Caf\u00E9 \u00FCber na\u00EFve", kCaseAndDiacritics, "cafe uber naive"},
        {"Stra\u00DFe", kCaseAndDiacritics, "strasse"},                 // full case folding
        {"\u00C5SE", FoldingOptions::caseInsensitive, "\u00E5se"},      // marks kept without the option
        {"\u00C5SE", FoldingOptions::diacriticInsensitive, "ASE"},      // case kept without the option
        {"\u0110\u0141\u00D8\u00C6", kCaseAndDiacritics, "\u0111\u0142\u00F8\u00E6"}, // no decomposition: kept
    };
    for (const Case& c : cases) EXPECT_EQ(folding(c.input, c.options, "nb"), c.expected) << c.input;
}

TEST(TextFolding, LocaleOnlyMattersForTurkicI) {
    EXPECT_EQ(folding("I\u0130", FoldingOptions::caseInsensitive, "tr"), "\u0131i");
    EXPECT_EQ(folding("I", FoldingOptions::caseInsensitive, "en_US_POSIX"), "i");
    EXPECT_EQ(folding("I", FoldingOptions::caseInsensitive, "nb"), "i");
    // Devanagari spacing marks (Mc) are letters' vowels, not diacritics: kept.
    EXPECT_EQ(folding("\u0915\u093E", kCaseAndDiacritics, "hi"), "\u0915\u093E");
}

} // namespace
} // namespace vesk::text
