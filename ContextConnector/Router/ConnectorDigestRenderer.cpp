#include "ContextConnector/Router/ConnectorDigestRenderer.h"

#include "Base/Text/Characters.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace vesk::connector {

namespace {

struct UTCParts {
    int year = 1970;
    unsigned month = 1, day = 1;
    std::int64_t secondOfDay = 0;
};

UTCParts utcParts(std::int64_t unixMillis) {
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds(unixMillis)};
    const auto dayStart = floor<days>(instant);
    const year_month_day date{dayStart};
    return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
            duration_cast<seconds>(floor<seconds>(instant) - dayStart).count()};
}

} // namespace

std::string ConnectorDigestRenderer::day(std::int64_t unixMillis) {
    const UTCParts parts = utcParts(unixMillis);
    return fmt::format("{:04}-{:02}-{:02}", parts.year, parts.month, parts.day);
}

std::string ConnectorDigestRenderer::day(Date date) { return day(date.unixMillis()); }

std::string ConnectorDigestRenderer::internetDateTime(std::int64_t unixMillis) {
    const UTCParts parts = utcParts(unixMillis);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.year, parts.month, parts.day,
                       parts.secondOfDay / 3600, parts.secondOfDay / 60 % 60, parts.secondOfDay % 60);
}

std::int64_t ConnectorDigestRenderer::estimatedTokens(std::string_view text) {
    const auto length = static_cast<std::int64_t>(text::characterCount(text));
    return length <= 3 ? 1 : length / 4;
}

std::string ConnectorDigestRenderer::fitText(std::string_view text, std::int64_t tokenBudget) {
    if (tokenBudget >= estimatedTokens(text)) return std::string(text);
    const std::int64_t allowed = std::max<std::int64_t>(tokenBudget * 4, 1);
    if (static_cast<std::int64_t>(text::characterCount(text)) <= allowed) return std::string(text);
    const std::int64_t kept = std::max<std::int64_t>(allowed - 12, 1);
    return text::prefix(text, static_cast<std::size_t>(kept)) + std::string(trimmedMarker);
}

} // namespace vesk::connector
