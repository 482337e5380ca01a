#include "VeskKit/Json/DateCoding.h"

namespace vesk::json {

Value encodeReferenceSeconds(Date date) { return Value(date.timeIntervalSinceReferenceDate()); }

Date decodeReferenceSeconds(const Value& value) { return Date::fromReferenceSeconds(decodeDouble(value)); }

Date requireReferenceDate(const Value& obj, std::string_view key) {
    const Value& v = requireKey(obj, key);
    return scoped(key, [&] { return decodeReferenceSeconds(v); });
}

std::optional<Date> optionalReferenceDate(const Value& obj, std::string_view key) {
    const Value* v = find(obj, key);
    if (v == nullptr) return std::nullopt;
    return scoped(key, [&] { return decodeReferenceSeconds(*v); });
}

Value encodeUnixMillis(Date date) { return Value(date.unixMillis()); }

Date decodeUnixMillis(const Value& value) { return Date::fromUnixMillis(decodeInteger<std::int64_t>(value)); }

Date requireUnixMillisDate(const Value& obj, std::string_view key) {
    const Value& v = requireKey(obj, key);
    return scoped(key, [&] { return decodeUnixMillis(v); });
}

std::optional<Date> optionalUnixMillisDate(const Value& obj, std::string_view key) {
    const Value* v = find(obj, key);
    if (v == nullptr) return std::nullopt;
    return scoped(key, [&] { return decodeUnixMillis(*v); });
}

} // namespace vesk::json
