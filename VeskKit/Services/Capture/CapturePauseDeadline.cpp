#include "VeskKit/Services/Capture/CapturePauseDeadline.h"

#include "Base/Json/Coding.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk::kit {

namespace {

constexpr std::string_view kResumed = "resumed";
constexpr std::string_view kUntil = "until";
constexpr std::string_view kIndefinitely = "indefinitely";

/// The zone named `name`, the system's zone for an empty name, or nothing
/// when ICU does not know the name.
std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view name) {
    if (name.empty()) {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    }
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(),
                                                                                    static_cast<int32_t>(name.size())))));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        return nullptr;
    }
    return zone;
}

} // namespace

std::optional<Date> CapturePauseDeadline::deadline() const {
    if (kind_ == Kind::until) return deadline_;
    return std::nullopt;
}

bool CapturePauseDeadline::isPaused(Date date) const {
    switch (kind_) {
    case Kind::until: return deadline_ > date;
    case Kind::indefinitely: return true;
    case Kind::resumed: break;
    }
    return false;
}

std::optional<Date> CapturePauseDeadline::gateDeadline() const {
    switch (kind_) {
    case Kind::until: return deadline_;
    case Kind::indefinitely: return kDistantFuture;
    case Kind::resumed: break;
    }
    return std::nullopt;
}

CapturePauseDeadline CapturePauseDeadline::restOfToday(Date now, std::string_view timeZone) {
    std::unique_ptr<icu::TimeZone> zone = zoneNamed(timeZone);
    if (!zone) return indefinitely();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone.release(), icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !calendar) return indefinitely();
    // A skipped local midnight (a zone that moves its clocks at 00:00) is
    // read as the first instant of the new day.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setTime(now.timeIntervalSince1970() * 1000.0, status);
    calendar->add(UCAL_DATE, 1, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate end = calendar->getTime(status);
    if (U_FAILURE(status)) return indefinitely();
    return until(Date::fromUnixSeconds(end / 1000.0));
}

std::string CapturePauseDeadline::encoded() const {
    nlohmann::json j;
    to_json(j, *this);
    return json::write(j);
}

CapturePauseDeadline CapturePauseDeadline::restored(const std::optional<std::string>& text) {
    if (!text) return resumed();
    try {
        return json::decode<CapturePauseDeadline>(json::parse(*text));
    } catch (const json::JsonError&) {
        return indefinitely();
    }
}

void to_json(nlohmann::json& j, const CapturePauseDeadline& deadline) {
    switch (deadline.kind()) {
    case CapturePauseDeadline::Kind::resumed: j = json::encodeCase(kResumed); return;
    case CapturePauseDeadline::Kind::indefinitely: j = json::encodeCase(kIndefinitely); return;
    case CapturePauseDeadline::Kind::until: {
        json::Value payload = json::Value::object();
        payload[std::string(json::kUnlabelledKey)] = json::encodeReferenceSeconds(*deadline.deadline());
        j = json::encodeCase(kUntil, std::move(payload));
        return;
    }
    }
}

void from_json(const nlohmann::json& j, CapturePauseDeadline& deadline) {
    const json::DecodedCase c = json::decodeCase(j, {kResumed, kUntil, kIndefinitely});
    if (c.name == kUntil) {
        deadline = CapturePauseDeadline::until(json::scoped(
            c.name, [&] { return json::requireReferenceDate(c.payload, json::kUnlabelledKey); }));
    } else if (c.name == kIndefinitely) {
        deadline = CapturePauseDeadline::indefinitely();
    } else {
        deadline = CapturePauseDeadline::resumed();
    }
}

namespace CaptureIntent {

bool isUserMarkedImportant(const std::optional<std::string>& metadata) {
    if (!metadata) return false;
    json::Value object;
    try {
        object = json::parse(*metadata);
    } catch (const json::JsonError&) {
        return false;
    }
    if (!object.is_object()) return false;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) return false;
    }
    const auto it = object.find(kKey);
    return it != object.end() && it->get_ref<const std::string&>() == kUserMarkedImportant;
}

} // namespace CaptureIntent

} // namespace vesk::kit
