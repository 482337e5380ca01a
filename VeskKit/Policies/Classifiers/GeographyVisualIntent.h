#pragma once

#include <string>
#include <string_view>

namespace vesk::kit {

/// Decides from the wording of a request whether the user wants an overview
/// of where countries lie ("Where is Norway?", "Hvor ligger Sør-Korea?"), as
/// opposed to directions, a route, something inside an app or plain map talk.
/// English and Norwegian; deterministic; safe from any thread.
class GeographyVisualIntent {
public:
    GeographyVisualIntent() = delete;

    /// True when the request names a country (a catalogue country's English or
    /// Norwegian display name, or "usa", "uk", "united states",
    /// "united kingdom", "sor korea", "nord korea") together with an overview
    /// phrase ("where is", "hvor ligger", "world map", ...), and none of the
    /// exclusion phrases (routes, distances, app controls, "text only", ...).
    /// Every phrase counts only as whole words.
    static bool isCountryOverview(std::string_view request);

    /// The normal form the phrases are matched in:
    ///   1. case and diacritics folded under Norwegian Bokmål ("nb");
    ///   2. "ø" -> "o", then "æ" -> "ae";
    ///   3. split at every character that is not a letter, mark or number,
    ///      empty pieces dropped, joined with single spaces.
    /// "Sør-Korea!" -> "sor korea"; "Hvor ligger Åland?" -> "hvor ligger aland".
    static std::string normalized(std::string_view text);
};

} // namespace vesk::kit
