#include "AgentRuntime/Tools/LocaleDateText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk::agent {

namespace {

std::string format(icu::DateFormat* formatter, Date date) {
    std::unique_ptr<icu::DateFormat> owned(formatter);
    if (!owned) return {};
    icu::UnicodeString text;
    owned->format(date.timeIntervalSince1970() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string LocaleDateText::shortTime(Date date) {
    return format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault()), date);
}

std::string LocaleDateText::abbreviatedDate(Date date) {
    return format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()), date);
}

std::string LocaleDateText::abbreviatedDateShortTime(Date date) {
    return format(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                          icu::Locale::getDefault()),
                  date);
}

} // namespace vesk::agent
