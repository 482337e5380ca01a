#include "Memory/Distillation/HeuristicDistiller.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <mutex>

namespace vesk::memory {

std::string HeuristicDistiller::hhmm(Date date) {
    // ICU formatters are not safe to share between threads unguarded.
    static std::mutex mutex;
    static std::unique_ptr<icu::SimpleDateFormat> formatter;
    std::lock_guard lock(mutex);
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("HH:mm"),
                                                            icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) return {};
        made->adoptTimeZone(icu::TimeZone::createDefault());
        formatter = std::move(made);
    }
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(date.timeIntervalSince1970() * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

} // namespace vesk::memory
