#include "VeskKit/Policies/Classifiers/GeographyCountryCatalog.h"
#include "VeskKit/Policies/Classifiers/GeographyVisualIntent.h"
#include "VeskKit/Policies/Classifiers/RegionDisplayName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace vesk::kit {
namespace {

TEST(GeographyCountryCatalog, ContainsIsExactAndCaseSensitive) {
    const std::pair<std::string, bool> table[] = {
        {"NOR", true}, {"ZWE", true}, {"AFG", true}, {"nor", false}, {"NO", false},
        {"XKX", false}, {"", false}, {"NOR ", false}, {"NORW", false},
    };
    for (const auto& [code, expected] : table) {
        EXPECT_EQ(GeographyCountryCatalog::contains(code), expected) << code;
    }
}

TEST(GeographyCountryCatalog, CodesAreTheCatalogueInAscendingOrder) {
    const auto& codes = GeographyCountryCatalog::codes();
    EXPECT_EQ(codes.size(), 174u);
    EXPECT_EQ(*codes.begin(), "AFG");
    EXPECT_EQ(*codes.rbegin(), "ZWE");
    for (const auto& code : codes) {
        EXPECT_TRUE(GeographyCountryCatalog::contains(code)) << code;
        // Every entry has a name in both languages.
        EXPECT_FALSE(GeographyCountryCatalog::localizedName(code, "en").value_or("").empty()) << code;
        EXPECT_FALSE(GeographyCountryCatalog::localizedName(code, "no").value_or("").empty()) << code;
    }
}

TEST(GeographyCountryCatalog, LocalizedNameChoosesTheLocaleByExactLanguage) {
    struct Case {
        std::string code;
        std::string language;
        std::optional<std::string> name;
    };
    const Case table[] = {
        {"NOR", "no", "Norge"},
        {"NOR", "en", "Norway"},
        {"NOR", "NO", "Norway"}, // upper case is not Norwegian
        {"NOR", "", "Norway"},
        {"NOR", "nb", "Norway"}, // only "no" selects Norwegian
        {"KOR", "no", "Sør-Korea"},
        {"AUT", "no", "Østerrike"},
        {"XYZ", "en", std::nullopt},
        {"nor", "no", std::nullopt},
    };
    for (const auto& row : table) {
        EXPECT_EQ(GeographyCountryCatalog::localizedName(row.code, row.language), row.name)
            << row.code << " / " << row.language;
    }
}

TEST(GeographyCountryCatalog, LocaleDataNameWinsOverTheCatalogueName) {
    const auto platformName = regionDisplayName("CN", "en_US");
    ASSERT_TRUE(platformName.has_value());
    EXPECT_EQ(GeographyCountryCatalog::localizedName("CHN", "en"), platformName);
    EXPECT_NE(*platformName, "People's Republic of China");
}

TEST(RegionDisplayName, NothingForARegionWithoutData) {
    EXPECT_EQ(regionDisplayName("NO", "nb_NO"), "Norge");
    EXPECT_EQ(regionDisplayName("AA", "en_US"), std::nullopt);
    EXPECT_EQ(regionDisplayName("", "en_US"), std::nullopt);
}

TEST(GeographyVisualIntent, Normalized) {
    const std::pair<std::string, std::string> table[] = {
        {"Sør-Korea!", "sor korea"},
        {"Hvor ligger Åland?", "hvor ligger aland"},
        {"  FÆRØYENE  ", "faeroyene"},
        {"Côte d\u2019Ivoire", "cote d ivoire"},
        {"Guinea-Bissau (2024)", "guinea bissau 2024"},
        {"", ""},
    };
    for (const auto& [input, expected] : table) {
        EXPECT_EQ(GeographyVisualIntent::normalized(input), expected) << input;
    }
}

TEST(GeographyVisualIntent, CountryOverviewTable) {
    const std::pair<std::string, bool> table[] = {
        {"Where is Norway?", true},
        {"Hvor ligger Sør-Korea?", true}, // fixed name, whatever the locale data says
        {"Hvor ligger Østerrike?", true}, // Norwegian name with "ø"
        {"Kart over Sør-Sudan og Etiopia", true},
        {"Vis Hviterussland på kart", true},
        {"Where in the world is Cote d'Ivoire", true},
        {"Highlight Brazil and Peru on a world map", true},
        {"Where is the UK", true},
        {"Hvor er Storbritannia?", true},
        // Exclusions win over everything else.
        {"Directions to Norway on a map", false},
        {"Where is the Excel button?", false},
        {"Hvor langt er det til Sverige?", false},
        {"Hvor er jeg i Norge?", false},
        {"Open a map of France", false},
        {"Hvor ligger Sverige, og hvor lang tid tar det å kjøre dit?", false},
        {"Where is Norway, text only", false},
        // An overview phrase is required.
        {"Show me Norway", false},
        {"Tell me about Sweden", false},
        // Names count as whole words only.
        {"Where is the usability report", false},
        {"Where is Norwayland", false},
        {"Where is the Bermuda triangle", false}, // not a catalogue country
        {"", false},
    };
    for (const auto& [request, expected] : table) {
        EXPECT_EQ(GeographyVisualIntent::isCountryOverview(request), expected) << request;
    }
}

} // namespace
} // namespace vesk::kit
