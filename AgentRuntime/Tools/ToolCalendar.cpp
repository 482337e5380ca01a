#include "AgentRuntime/Tools/ToolCalendar.h"

#include "Base/Time/IsoCalendar.h"

#include <unicode/calendar.h>

#include <cmath>
#include <stdexcept>

namespace vesk::agent {

namespace {

UDate toUDate(Date date) { return date.timeIntervalSince1970() * 1000.0; }
Date fromUDate(UDate millis) { return Date::fromUnixSeconds(millis / 1000.0); }

std::optional<int> digits(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

struct ToolCalendar::Impl {
    std::unique_ptr<icu::Calendar> prototype;

    std::unique_ptr<icu::Calendar> make() const { return std::unique_ptr<icu::Calendar>(prototype->clone()); }

    std::optional<UDate> dayStart(std::string_view day) const {
        if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
        const auto year = digits(day.substr(0, 4));
        const auto month = digits(day.substr(5, 2));
        const auto dom = digits(day.substr(8, 2));
        if (!year || !month || !dom) return std::nullopt;
        auto calendar = make();
        calendar->clear();
        calendar->setLenient(false);
        calendar->set(*year, *month - 1, *dom, 0, 0, 0);
        UErrorCode status = U_ZERO_ERROR;
        const UDate start = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return start;
    }
};

ToolCalendar::ToolCalendar(std::string_view timeZone) : impl_(std::make_unique<Impl>()) {
    impl_->prototype = makeIsoCalendar(timeZone);
}

ToolCalendar::~ToolCalendar() = default;

ToolCalendar::ToolCalendar(const ToolCalendar& other) : impl_(std::make_unique<Impl>()) {
    impl_->prototype = other.impl_->make();
}

std::optional<MillisRange> ToolCalendar::dateRange(std::string_view from, std::string_view through) const {
    const auto start = impl_->dayStart(from);
    const auto last = impl_->dayStart(through);
    if (!start || !last || *start > *last) return std::nullopt;
    auto calendar = impl_->make();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(*last, status);
    calendar->add(UCAL_DATE, 1, status);
    const UDate next = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return MillisRange{static_cast<std::int64_t>(std::llround(*start)), static_cast<std::int64_t>(std::llround(next)) - 1};
}

std::optional<std::int64_t> ToolCalendar::dayCount(std::int64_t startMillis, std::int64_t endExclusiveMillis) const {
    auto calendar = impl_->make();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(static_cast<UDate>(startMillis), status);
    const auto days = calendar->fieldDifference(static_cast<UDate>(endExclusiveMillis), UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return days;
}

Date ToolCalendar::startOfDay(Date at) const {
    auto calendar = impl_->make();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(at), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    return U_FAILURE(status) ? at : fromUDate(start);
}

std::optional<Date> ToolCalendar::addingDays(Date at, int days) const {
    auto calendar = impl_->make();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(at), status);
    calendar->add(UCAL_DATE, days, status);
    const UDate moved = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(moved);
}

int ToolCalendar::hour(Date at) const {
    auto calendar = impl_->make();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(at), status);
    const auto h = calendar->get(UCAL_HOUR_OF_DAY, status);
    return U_FAILURE(status) ? 0 : h;
}

} // namespace vesk::agent
