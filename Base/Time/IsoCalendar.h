#pragma once

#include <unicode/calendar.h>

#include <memory>
#include <string_view>

namespace vesk {

/// A Gregorian calendar in the named time zone whose weeks start on Monday
/// and whose first week holds at least four days (ISO 8601). Throws
/// std::invalid_argument for an unknown zone and std::runtime_error when ICU
/// cannot build the calendar.
std::unique_ptr<icu::Calendar> makeIsoCalendar(std::string_view timeZone);

} // namespace vesk
