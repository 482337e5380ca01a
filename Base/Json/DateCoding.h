#pragma once

// `vesk::Date` in JSON, in its two forms:
// - seconds since 2001-01-01T00:00:00Z as a JSON number (the capture pause
//   setting, capture commands): written with the writer's positional
//   doubles, read from any number;
// - Unix milliseconds as a 64-bit integer (stored records): written as an
//   integer (Date::unixMillis(), rounded half away from zero), read with the
//   strict integer rules.

#include "Base/Json/Reader.h"
#include "Base/Time/Date.h"

#include <optional>
#include <string_view>

namespace vesk::json {

Value encodeReferenceSeconds(Date date);
Date decodeReferenceSeconds(const Value& value);
Date requireReferenceDate(const Value& obj, std::string_view key);
std::optional<Date> optionalReferenceDate(const Value& obj, std::string_view key);

Value encodeUnixMillis(Date date);
Date decodeUnixMillis(const Value& value);
Date requireUnixMillisDate(const Value& obj, std::string_view key);
std::optional<Date> optionalUnixMillisDate(const Value& obj, std::string_view key);

} // namespace vesk::json
