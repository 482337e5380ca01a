#include "VeskKit/Policies/Classifiers/GeographyVisualIntent.h"

#include "VeskKit/Policies/Classifiers/GeographyCountryCatalog.h"
#include "VeskKit/Policies/Folding/PatternBank.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <algorithm>
#include <array>
#include <set>

namespace vesk::kit {

namespace {

constexpr std::string_view kNameFoldingLocale = "nb";

// All phrases are written in normal form ("kjore" for "kjøre", "pa kart" for
// "på kart"), tried in this order.
constexpr std::array<std::string_view, 51> kExclusionPhrases = {
    "directions", "route", "walking", "driving", "near me", "nearby", "my location", "from here", "how far",
    "distance", "travel time", "current location", "veibeskrivelse", "rute", "kjore", "ga fra", "i narheten",
    "herfra", "hvor langt", "avstand", "reisetid", "min posisjon", "hvor er jeg", "terminal", "button", "knapp",
    "knappen", "knappene", "buttons", "menu", "meny", "menyen", "fane", "file", "files", "fil", "filen",
    "powerpoint", "excel", "settings", "innstillinger", "click", "klikk", "open", "apne", "send", "delete",
    "slett", "text only", "bare tekst", "uten kart",
};

constexpr std::array<std::string_view, 18> kOverviewPhrases = {
    "where is", "where are", "where in the world", "world map", "on a map", "highlight",
    "locate", "hvor ligger", "hvor er", "hvor i verden", "verdenskart", "pa kart",
    "marker", "geografi", "geography", "atlas", "kart over", "map of",
};

constexpr std::array<std::string_view, 6> kFixedCountryNames = {
    "usa", "uk", "united states", "united kingdom", "sor korea", "nord korea",
};

/// The normalised English and Norwegian display names of every catalogue
/// country plus the fixed names; built once from the locale data.
const std::set<std::string>& countryNames() {
    static const std::set<std::string> instance = [] {
        std::set<std::string> names(kFixedCountryNames.begin(), kFixedCountryNames.end());
        for (const auto& code : GeographyCountryCatalog::codes()) {
            for (const std::string_view language : {"en", "no"}) {
                if (const auto name = GeographyCountryCatalog::localizedName(code, language)) {
                    names.insert(GeographyVisualIntent::normalized(*name));
                }
            }
        }
        return names;
    }();
    return instance;
}

template <std::size_t N>
bool anyOccurs(std::string_view padded, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [padded](std::string_view phrase) { return containsWholeWords(padded, phrase); });
}

} // namespace

std::string GeographyVisualIntent::normalized(std::string_view text) {
    const std::string folded = folding::foldingCaseAndDiacritics(text, kNameFoldingLocale);
    return folding::joiningAlphanumericWords(folding::replacingNorwegianLetters(folded));
}

bool GeographyVisualIntent::isCountryOverview(std::string_view request) {
    const std::string padded = paddedWithSpaces(normalized(request));
    if (anyOccurs(padded, kExclusionPhrases)) {
        return false;
    }
    if (!anyOccurs(padded, kOverviewPhrases)) {
        return false;
    }
    const auto& names = countryNames();
    return std::any_of(names.begin(), names.end(),
                       [&padded](const std::string& name) { return containsWholeWords(padded, name); });
}

} // namespace vesk::kit
