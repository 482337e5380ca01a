#pragma once

#include "AgentRuntime/Tools/ToolCalendar.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// The input readers the memory tools share.
struct MemoryToolInput {
    /// An explicit day range and its label.
    struct Dates {
        MillisRange range;
        /// `from_date`, or "<from> – <to>" when the days differ.
        std::string label;

        bool operator==(const Dates&) const = default;
    };

    /// Nothing when neither "from_date" nor "to_date" is present. Otherwise
    /// both must be strict "YYYY-MM-DD" texts, ascending, with neither
    /// "days_back" nor "hours_back" present, else badInput "Supply valid
    /// from_date and to_date (YYYY-MM-DD, ascending), without a rolling
    /// lookback"; and with `maximumDays`, a range over that many calendar
    /// days fails with "Use an activity date range of at most <n> calendar days".
    static std::optional<Dates> dates(const json::Value& input, Date now, std::optional<std::int64_t> maximumDays,
                                      const ToolCalendar& calendar);

    /// Nothing when `key` is absent; the value when it is a JSON number (not a
    /// flag) with no fractional part within [lower, upper]; otherwise badInput
    /// "<key> must be an integer in <lower>–<upper>".
    static std::optional<std::int64_t> integer(const json::Value& input, std::string_view key, std::int64_t lower,
                                               std::int64_t upper);
};

/// The whole-number value of `value` when it is a JSON number (never a flag)
/// with no fractional part that fits in 64 bits; nothing otherwise.
std::optional<std::int64_t> exactInteger(const json::Value& value);

/// The string under `key` of an input object, or nothing when absent or not a string.
std::optional<std::string> stringMember(const json::Value& input, std::string_view key);

} // namespace vesk::agent
