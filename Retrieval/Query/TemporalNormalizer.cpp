#include "Retrieval/Query/TemporalNormalizer.h"

#include "Retrieval/Query/QueryUnderstanding.h"

#include "Base/Time/IsoCalendar.h"

#include <unicode/calendar.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace vesk::retrieval {

namespace {

enum class Unit { day, week, month, year };

struct Period {
    std::string phrase;
    Unit unit;
    /// 0 for the current period, -1 for the one before.
    int offset;
};

/// Longer phrases come before the shorter ones they contain.
const std::vector<Period>& periods() {
    static const std::vector<Period> table{
        {"the day before yesterday", Unit::day, -2}, {"i forgårs", Unit::day, -2}, {"forgårs", Unit::day, -2},
        {"yesterday", Unit::day, -1},                {"i går", Unit::day, -1},     {"igår", Unit::day, -1},
        {"today", Unit::day, 0},                     {"i dag", Unit::day, 0},      {"idag", Unit::day, 0},
        {"last week", Unit::week, -1},               {"previous week", Unit::week, -1},
        {"forrige uke", Unit::week, -1},             {"forrige uka", Unit::week, -1},
        {"sist uke", Unit::week, -1},                {"this week", Unit::week, 0},
        {"denne uken", Unit::week, 0},               {"denne uka", Unit::week, 0},
        {"last month", Unit::month, -1},             {"previous month", Unit::month, -1},
        {"forrige måned", Unit::month, -1},          {"this month", Unit::month, 0},
        {"denne måneden", Unit::month, 0},           {"last year", Unit::year, -1},
        {"i fjor", Unit::year, -1},                  {"this year", Unit::year, 0},
        {"i år", Unit::year, 0},
    };
    return table;
}

UCalendarDateFields field(Unit unit) {
    switch (unit) {
    case Unit::day: return UCAL_DATE;
    case Unit::week: return UCAL_WEEK_OF_YEAR;
    case Unit::month: return UCAL_MONTH;
    case Unit::year: return UCAL_YEAR;
    }
    return UCAL_DATE;
}

} // namespace

struct TemporalNormalizer::Impl {
    std::unique_ptr<icu::Calendar> prototype;
};

TemporalNormalizer::TemporalNormalizer(Date now, std::string_view timeZone) : impl_(std::make_unique<Impl>()), now_(now) {
    impl_->prototype = makeIsoCalendar(timeZone);
}

TemporalNormalizer::~TemporalNormalizer() = default;

std::optional<TemporalResolution> TemporalNormalizer::resolve(std::string_view text) const {
    for (const auto& period : periods()) {
        if (!QueryUnderstanding::containsPhrase(text, {period.phrase})) continue;
        std::unique_ptr<icu::Calendar> calendar(impl_->prototype->clone());
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(now_.timeIntervalSince1970() * 1000.0, status);
        calendar->set(UCAL_HOUR_OF_DAY, 0);
        calendar->set(UCAL_MINUTE, 0);
        calendar->set(UCAL_SECOND, 0);
        calendar->set(UCAL_MILLISECOND, 0);
        switch (period.unit) {
        case Unit::day: break;
        case Unit::week: {
            const int weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
            calendar->add(UCAL_DATE, -((weekday - UCAL_MONDAY + 7) % 7), status);
            break;
        }
        case Unit::month: calendar->set(UCAL_DATE, 1); break;
        case Unit::year: calendar->set(UCAL_DAY_OF_YEAR, 1); break;
        }
        calendar->add(field(period.unit), period.offset, status);
        const UDate start = calendar->getTime(status);
        calendar->add(field(period.unit), 1, status);
        const UDate next = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return TemporalResolution{{static_cast<std::int64_t>(std::llround(start)),
                                   static_cast<std::int64_t>(std::llround(next)) - 1},
                                  period.phrase};
    }
    return std::nullopt;
}

} // namespace vesk::retrieval
