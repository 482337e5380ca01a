#include "AgentRuntime/Tools/GetWeatherTool.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>

namespace vesk::agent {

namespace {

bool has(std::string_view code, std::string_view part) { return code.find(part) != std::string_view::npos; }

std::string formatted(Date date, std::string_view timeZone, bool norwegian, const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(pattern), icu::Locale(norwegian ? "nb_NO" : "en_GB"), status);
    if (U_FAILURE(status)) return {};
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    icu::UnicodeString text;
    formatter.format(date.timeIntervalSince1970() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string GetWeatherTool::conditionLabel(std::string_view symbolCode, bool norwegian) {
    const auto code = text::lowercased(symbolCode);
    static constexpr std::array<std::array<std::string_view, 3>, 10> kLabels{{
        {"thunder", "Thunderstorms", "Tordenvær"},
        {"snow", "Snow", "Snø"},
        {"sleet", "Sleet", "Sludd"},
        {"heavyrain", "Heavy rain", "Kraftig regn"},
        {"rain", "Rain", "Regn"},
        {"fog", "Fog", "Tåke"},
        {"partlycloudy", "Partly cloudy", "Delvis skyet"},
        {"cloudy", "Cloudy", "Skyet"},
        {"clearsky", "Clear", "Klart"},
        {"fair", "Mostly clear", "Lettskyet"},
    }};
    for (const auto& [part, english, norsk] : kLabels) {
        if (has(code, part)) return std::string(norwegian ? norsk : english);
    }
    return norwegian ? "Skiftende vær" : "Mixed conditions";
}

std::string GetWeatherTool::symbol(std::string_view symbolCode) {
    const auto code = text::lowercased(symbolCode);
    if (has(code, "thunder")) return "cloud.bolt.rain.fill";
    if (has(code, "snow") || has(code, "sleet")) return "cloud.snow.fill";
    if (has(code, "rain")) return "cloud.rain.fill";
    if (has(code, "fog")) return "cloud.fog.fill";
    if (has(code, "night") && has(code, "partlycloudy")) return "cloud.moon.fill";
    if (has(code, "night") && (has(code, "clearsky") || has(code, "fair"))) return "moon.stars.fill";
    if (has(code, "partlycloudy")) return "cloud.sun.fill";
    if (has(code, "cloudy")) return "cloud.fill";
    if (has(code, "clearsky") || has(code, "fair")) return "sun.max.fill";
    return "cloud.sun.fill";
}

std::string GetWeatherTool::time(Date date, std::string_view timeZone, bool norwegian) {
    return formatted(date, timeZone, norwegian, "HH:mm");
}

std::string GetWeatherTool::day(Date date, std::string_view timeZone, bool norwegian) {
    auto text = formatted(date, timeZone, norwegian, "EEE");
    std::erase(text, '.');
    if (text.empty()) return text;
    return text::uppercased(text::prefix(text, 1)) + text::dropFirst(text, 1);
}

std::string GetWeatherTool::dateLabel(Date date, std::string_view timeZone, bool norwegian) {
    return formatted(date, timeZone, norwegian, norwegian ? "d. MMM yyyy" : "d MMM yyyy");
}

std::string GetWeatherTool::decimal(double value) {
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18) {
        return std::to_string(static_cast<long long>(value));
    }
    return fmt::format("{:.1f}", value);
}

std::string GetWeatherTool::compassDirection(double degrees, bool norwegian) {
    static constexpr std::array<std::string_view, 8> kEnglish{"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    static constexpr std::array<std::string_view, 8> kNorwegian{"N", "NØ", "Ø", "SØ", "S", "SV", "V", "NV"};
    double bearing = std::fmod(degrees, 360.0);
    if (bearing < 0) bearing += 360.0;
    const auto index = static_cast<long long>(std::round(bearing / 45.0)) % 8;  // halves away from zero
    return std::string((norwegian ? kNorwegian : kEnglish)[static_cast<std::size_t>(index)]);
}

} // namespace vesk::agent
