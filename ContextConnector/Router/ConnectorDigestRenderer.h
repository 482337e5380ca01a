#pragma once

#include "Base/Time/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::connector {

/// The small text functions the connector's answers share. Pure; callable
/// from any thread.
struct ConnectorDigestRenderer {
    ConnectorDigestRenderer() = delete;

    /// The marker that ends a shortened answer: a line feed and "[…trimmed…]"
    /// (12 characters).
    static constexpr std::string_view trimmedMarker = "\n[\u2026trimmed\u2026]";

    /// The UTC calendar day of Unix milliseconds as "YYYY-MM-DD"; never
    /// depends on the machine's time zone or locale.
    static std::string day(std::int64_t unixMillis);

    /// The UTC day of a date, as `day`.
    static std::string day(Date date);

    /// "YYYY-MM-DDTHH:MM:SSZ" in UTC, without fractional seconds.
    static std::string internetDateTime(std::int64_t unixMillis);

    /// The text, or a shortened copy that fits `tokenBudget` at four
    /// characters a token: the estimate is 1 for 3 characters or fewer, else
    /// characters / 4. Over budget and longer than 4 × budget (at least 1)
    /// characters, the text keeps its first (that length − 12, at least 1)
    /// characters and gains `trimmedMarker`.
    static std::string fitText(std::string_view text, std::int64_t tokenBudget);

    /// The connector's token estimate of a text: 1 below 4 characters, else
    /// characters / 4 rounded down.
    static std::int64_t estimatedTokens(std::string_view text);
};

} // namespace vesk::connector
