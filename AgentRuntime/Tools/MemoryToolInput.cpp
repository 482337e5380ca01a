#include "AgentRuntime/Tools/MemoryToolInput.h"

#include "AgentRuntime/Tools/ToolError.h"
#include "Base/Json/Reader.h"

#include <cmath>
#include <limits>

namespace vesk::agent {

namespace {
constexpr const char* kDatesReason =
    "Supply valid from_date and to_date (YYYY-MM-DD, ascending), without a rolling lookback";
}

std::optional<std::int64_t> exactInteger(const json::Value& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::string> stringMember(const json::Value& input, std::string_view key) {
    const auto found = input.find(key);
    if (found == input.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<MemoryToolInput::Dates> MemoryToolInput::dates(const json::Value& input, Date /*now*/,
                                                             std::optional<std::int64_t> maximumDays,
                                                             const ToolCalendar& calendar) {
    if (!input.contains("from_date") && !input.contains("to_date")) return std::nullopt;
    const auto from = stringMember(input, "from_date");
    const auto to = stringMember(input, "to_date");
    if (!from || !to || input.contains("days_back") || input.contains("hours_back")) {
        throw ToolError::badInput(kDatesReason);
    }
    const auto range = calendar.dateRange(*from, *to);
    if (!range) throw ToolError::badInput(kDatesReason);
    if (maximumDays) {
        const auto days = calendar.dayCount(range->lowerBound, range->upperBound + 1);
        const bool unbounded = *maximumDays == std::numeric_limits<std::int64_t>::max();
        if ((!days && !unbounded) || (days && *days > *maximumDays)) {
            throw ToolError::badInput("Use an activity date range of at most " + std::to_string(*maximumDays) +
                                      " calendar days");
        }
    }
    return Dates{*range, *from == *to ? *from : *from + " \u2013 " + *to};
}

std::optional<std::int64_t> MemoryToolInput::integer(const json::Value& input, std::string_view key,
                                                     std::int64_t lower, std::int64_t upper) {
    const auto found = input.find(key);
    if (found == input.end()) return std::nullopt;
    const auto value = exactInteger(*found);
    if (!value || *value < lower || *value > upper) {
        throw ToolError::badInput(std::string(key) + " must be an integer in " + std::to_string(lower) + "\u2013" +
                                  std::to_string(upper));
    }
    return value;
}

} // namespace vesk::agent
