#include "Base/Json/DateCoding.h"

namespace vesk::json {

Value encodeReferenceSeconds(Date date) { return Value(date.timeIntervalSinceReferenceDate()); }

Date decodeReferenceSeconds(const Value& value) { return Date::fromReferenceSeconds(decodeDouble(value)); }

Date requireReferenceDate(const Value& obj, std::string_view key) {
    return requireWith(obj, key, decodeReferenceSeconds);
}

std::optional<Date> optionalReferenceDate(const Value& obj, std::string_view key) {
    return optionalWith(obj, key, decodeReferenceSeconds);
}

Value encodeUnixMillis(Date date) { return Value(date.unixMillis()); }

Date decodeUnixMillis(const Value& value) { return Date::fromUnixMillis(decodeInteger<std::int64_t>(value)); }

Date requireUnixMillisDate(const Value& obj, std::string_view key) {
    return requireWith(obj, key, decodeUnixMillis);
}

std::optional<Date> optionalUnixMillisDate(const Value& obj, std::string_view key) {
    return optionalWith(obj, key, decodeUnixMillis);
}

} // namespace vesk::json
