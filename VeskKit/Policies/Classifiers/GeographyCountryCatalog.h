#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The countries a geography visual may show, compiled into the program and
/// keyed by upper-case ISO 3166-1 alpha-3 code (174 entries). Lookups are
/// exact and case-sensitive. Every member is safe from any thread; the tables
/// are built once on first use and never change.
class GeographyCountryCatalog {
public:
    GeographyCountryCatalog() = delete;

    /// The alpha-3 codes of the catalogue, in ascending order.
    static const std::set<std::string, std::less<>>& codes();

    /// True when the text is exactly one of the codes ("NOR" yes; "nor",
    /// "NO" no).
    static bool contains(std::string_view code);

    /// The display name of a catalogue country: in Norwegian Bokmål (locale
    /// nb_NO) when the language is exactly "no", otherwise in US English
    /// (en_US; also for "NO" and ""). The name comes from the locale data of
    /// the country's alpha-2 region; where that has none, the catalogue's
    /// English name. Nothing when the code is not in the catalogue.
    static std::optional<std::string> localizedName(std::string_view code, std::string_view language);
};

} // namespace vesk::kit
