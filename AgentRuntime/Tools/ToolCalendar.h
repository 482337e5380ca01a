#pragma once

#include "Base/Time/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// An inclusive range of Unix milliseconds.
struct MillisRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool operator==(const MillisRange&) const = default;
};

/// The calendar of the dates the tools read and show: ISO 8601 in the time
/// zone "Europe/Oslo", weeks starting on Monday. Tests may name another zone.
/// Immutable; safe to share between threads (every call works on its own copy
/// of the ICU calendar).
class ToolCalendar {
public:
    explicit ToolCalendar(std::string_view timeZone = "Europe/Oslo");
    ~ToolCalendar();
    ToolCalendar(const ToolCalendar&);
    ToolCalendar& operator=(const ToolCalendar&) = delete;

    /// The range from the first millisecond of day `from` to the last of day
    /// `through`, both strict "yyyy-MM-dd" texts of exactly 10 characters
    /// naming real days, `from` not after `through`; nothing otherwise.
    std::optional<MillisRange> dateRange(std::string_view from, std::string_view through) const;

    /// The number of calendar days from `start` to `endExclusive`.
    std::optional<std::int64_t> dayCount(std::int64_t startMillis, std::int64_t endExclusiveMillis) const;

    /// The start of the day holding `at`.
    Date startOfDay(Date at) const;
    /// `at` moved by `days` calendar days (same wall time where it exists).
    std::optional<Date> addingDays(Date at, int days) const;
    /// The hour (0-23) of `at`'s wall time.
    int hour(Date at) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vesk::agent
