#pragma once

#include "Base/Time/Date.h"

#include <string>
#include <string_view>

namespace vesk::agent {

/// The weather tool ("get_weather"). Its execution comes with the grounded
/// utility tools; these are the label helpers it shapes its visual with.
struct GetWeatherTool {
    /// The condition of a forecast symbol code ("heavyrain_night" ...),
    /// first matching substring of the lower-cased code wins.
    static std::string conditionLabel(std::string_view symbolCode, bool norwegian);
    /// The system symbol name for a forecast symbol code.
    static std::string symbol(std::string_view symbolCode);
    /// "HH:mm" in `timeZone`.
    static std::string time(Date date, std::string_view timeZone, bool norwegian);
    /// The abbreviated weekday, full stops removed, first character upper-cased.
    static std::string day(Date date, std::string_view timeZone, bool norwegian);
    /// "d. MMM yyyy" (Norwegian) or "d MMM yyyy" (English).
    static std::string dateLabel(Date date, std::string_view timeZone, bool norwegian);
    /// An integral value as a plain integer, any other with one decimal.
    static std::string decimal(double value);
    /// The eight-point compass direction of a bearing in degrees.
    static std::string compassDirection(double degrees, bool norwegian);
};

} // namespace vesk::agent
