#pragma once

// Parsing and the strict readers every record's `from_json` uses.
//
// The rules, the same for every record:
// - a required key that is missing fails (Case::keyNotFound); a required key
//   holding null fails (Case::valueNotFound);
// - an optional key that is missing or null reads as absent;
// - a value of the wrong JSON type fails (Case::typeMismatch): a boolean is
//   never a number, a number never a string, a string never a number;
// - an integer field takes a number whose value is whole and in range of the
//   field's type: 1.0 and 1e3 read as integers, 2.5 or 2^63 for an int64
//   fail (Case::dataCorrupted). `parse` keeps every number whose text is a
//   whole number in 64-bit range as an exact integer, whatever its form
//   (9.2233720368547758e18 included), so the range check sees the written
//   value rather than a rounded double: -2^63 - 1 fails like 2^63. A double
//   taken for an integer must be whole and below 2^53 in magnitude, where
//   it stands for one integer only;
// - a double field takes any number, integers included;
// - unknown keys are ignored.
// Every error names the key path where it happened (see JsonError::path()).
//
// This header includes the full nlohmann header: include it from .cpp files.

#include "Base/Json/JsonError.h"
#include "Base/Json/Value.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk::json {

/// Deepest nesting of arrays and objects that `parse` accepts, as the
/// platform's reader limits it. Deeper text is refused rather than risking the
/// stack of whoever walks the tree.
inline constexpr int kMaxParseDepth = 512;

/// Parses UTF-8 JSON text; any JSON value may stand at the top level. Fails
/// with JsonError (Case::malformed) on malformed text, invalid UTF-8, trailing
/// content (a NUL byte included: the text is the whole view) or nesting
/// deeper than kMaxParseDepth. A key that appears twice in
/// one object keeps its last value, as the platform's reader does.
Value parse(std::string_view text);
/// As `parse`, keeping object keys in the order of the text.
OrderedValue parseOrdered(std::string_view text);

/// "an object", "an array", "a string", "a number", "a boolean" or "null":
/// the JSON type of `value` as the error texts name it.
std::string_view describeType(const Value& value);

// ---------------------------------------------------------------------------
// Errors carried from nested readers

/// Runs `f`; a JsonError it throws gets `key` put in front of its path. Use
/// it around reads of a nested object so errors name the full path.
template <class F>
decltype(auto) scoped(std::string_view key, F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const JsonError& e) {
        throw e.prefixed(key);
    }
}
/// As above, for the element at `index` of an array.
template <class F>
decltype(auto) scopedIndex(std::size_t index, F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const JsonError& e) {
        throw e.prefixed(index);
    }
}

// ---------------------------------------------------------------------------
// Single values (errors carry an empty path; the key readers add the key)

/// `value` itself when it is an object (array); otherwise typeMismatch
/// (valueNotFound for null).
const Value& expectObject(const Value& value);
const Value& expectArray(const Value& value);

std::string decodeString(const Value& value);
bool decodeBool(const Value& value);
double decodeDouble(const Value& value);

namespace detail {
/// dataCorrupted: "Parsed JSON number <value> does not fit in <typeName>."
[[noreturn]] void throwDoesNotFit(const Value& value, std::string_view typeName);
std::int64_t decodeSigned(const Value& value, std::int64_t min, std::int64_t max,
                          std::string_view typeName);
std::uint64_t decodeUnsigned(const Value& value, std::uint64_t max, std::string_view typeName);

template <class T>
constexpr std::string_view integerTypeName() {
    if constexpr (std::is_signed_v<T>) {
        switch (sizeof(T)) {
        case 1: return "Int8";
        case 2: return "Int16";
        case 4: return "Int32";
        default: return "Int64";
        }
    } else {
        switch (sizeof(T)) {
        case 1: return "UInt8";
        case 2: return "UInt16";
        case 4: return "UInt32";
        default: return "UInt64";
        }
    }
}

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
} // namespace detail

/// A whole number in range of T (any integer type but bool).
template <std::integral T>
    requires(!std::same_as<T, bool>)
T decodeInteger(const Value& value) {
    constexpr auto name = detail::integerTypeName<T>();
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(detail::decodeSigned(value, std::numeric_limits<T>::min(),
                                                   std::numeric_limits<T>::max(), name));
    } else {
        return static_cast<T>(detail::decodeUnsigned(value, std::numeric_limits<T>::max(), name));
    }
}

template <class T> std::vector<T> decodeList(const Value& value);

/// Strict decoding of any supported type: std::string, bool, integers,
/// floating point, Value (any value, copied), std::optional<T> (null reads
/// as absent), std::vector<T>, and every type with an ADL `from_json`
/// (records). nlohmann errors a record's own `from_json` raises come out as
/// JsonError (Case::dataCorrupted).
template <class T>
T decode(const Value& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(value);
    } else if constexpr (std::is_integral_v<T>) {
        return decodeInteger<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        const double d = decodeDouble(value);
        if constexpr (sizeof(T) < sizeof(double)) {
            if (d > std::numeric_limits<T>::max() || d < std::numeric_limits<T>::lowest()) {
                detail::throwDoesNotFit(value, "Float");
            }
        }
        return static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return decodeString(value);
    } else if constexpr (std::is_same_v<T, Value>) {
        return value;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value.is_null()) return T{};
        return T{decode<typename T::value_type>(value)};
    } else if constexpr (detail::IsVector<T>::value) {
        return decodeList<typename T::value_type>(value);
    } else {
        try {
            return value.template get<T>();
        } catch (const nlohmann::json::exception& e) {
            throw JsonError(JsonError::Case::dataCorrupted, e.what());
        }
    }
}

/// An array whose every element decodes as T; an element's error names its
/// position.
template <class T>
std::vector<T> decodeList(const Value& value) {
    const Value& array = expectArray(value);
    std::vector<T> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        out.push_back(scopedIndex(i, [&] { return decode<T>(array[i]); }));
    }
    return out;
}

/// An array decoded element by element with `decodeElement(const Value&)`.
template <class F>
auto decodeList(const Value& value, F&& decodeElement) {
    using T = std::decay_t<std::invoke_result_t<F&, const Value&>>;
    const Value& array = expectArray(value);
    std::vector<T> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        out.push_back(scopedIndex(i, [&] { return decodeElement(array[i]); }));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Keys of an object. `obj` must be an object (else typeMismatch).

/// The value under `key`, null included; keyNotFound when missing.
const Value& requireKey(const Value& obj, std::string_view key);
/// The value under `key`, or nullptr when missing or null.
const Value* find(const Value& obj, std::string_view key);
/// Whether `key` is present (null counts as present).
bool contains(const Value& obj, std::string_view key);

/// The value under `key` decoded with `decoder(const Value&)`; its errors
/// name the key. The building block of every key reader below.
template <class F>
auto requireWith(const Value& obj, std::string_view key, F&& decoder) {
    const Value& v = requireKey(obj, key);
    return scoped(key, [&] { return decoder(v); });
}

/// As requireWith; a missing key or null gives std::nullopt.
template <class F>
auto optionalWith(const Value& obj, std::string_view key, F&& decoder)
    -> std::optional<std::decay_t<std::invoke_result_t<F&, const Value&>>> {
    const Value* v = find(obj, key);
    if (v == nullptr) return std::nullopt;
    return scoped(key, [&] { return decoder(*v); });
}

template <class T>
T requireAs(const Value& obj, std::string_view key) {
    return requireWith(obj, key, decode<T>);
}

template <class T>
std::optional<T> optionalAs(const Value& obj, std::string_view key) {
    return optionalWith(obj, key, decode<T>);
}

inline std::string requireString(const Value& obj, std::string_view key) { return requireAs<std::string>(obj, key); }
inline bool requireBool(const Value& obj, std::string_view key) { return requireAs<bool>(obj, key); }
inline double requireDouble(const Value& obj, std::string_view key) { return requireAs<double>(obj, key); }
inline std::int64_t requireInt64(const Value& obj, std::string_view key) { return requireAs<std::int64_t>(obj, key); }
inline std::int32_t requireInt32(const Value& obj, std::string_view key) { return requireAs<std::int32_t>(obj, key); }
inline std::uint64_t requireUInt64(const Value& obj, std::string_view key) { return requireAs<std::uint64_t>(obj, key); }
inline std::uint32_t requireUInt32(const Value& obj, std::string_view key) { return requireAs<std::uint32_t>(obj, key); }

inline std::optional<std::string> optionalString(const Value& obj, std::string_view key) { return optionalAs<std::string>(obj, key); }
inline std::optional<bool> optionalBool(const Value& obj, std::string_view key) { return optionalAs<bool>(obj, key); }
inline std::optional<double> optionalDouble(const Value& obj, std::string_view key) { return optionalAs<double>(obj, key); }
inline std::optional<std::int64_t> optionalInt64(const Value& obj, std::string_view key) { return optionalAs<std::int64_t>(obj, key); }
inline std::optional<std::int32_t> optionalInt32(const Value& obj, std::string_view key) { return optionalAs<std::int32_t>(obj, key); }
inline std::optional<std::uint64_t> optionalUInt64(const Value& obj, std::string_view key) { return optionalAs<std::uint64_t>(obj, key); }
inline std::optional<std::uint32_t> optionalUInt32(const Value& obj, std::string_view key) { return optionalAs<std::uint32_t>(obj, key); }

/// The object (array) under `key`; keyNotFound, valueNotFound or
/// typeMismatch otherwise.
const Value& requireObject(const Value& obj, std::string_view key);
const Value& requireArray(const Value& obj, std::string_view key);
/// The object (array) under `key`, nullptr when missing or null;
/// typeMismatch for any other type.
const Value* optionalObject(const Value& obj, std::string_view key);
const Value* optionalArray(const Value& obj, std::string_view key);

/// Typed lists: `requireList<std::string>(obj, "tags")`,
/// `requireList<Moment>(obj, "moments")`. Errors name "key[i]".
template <class T>
std::vector<T> requireList(const Value& obj, std::string_view key) {
    return requireAs<std::vector<T>>(obj, key);
}
template <class T>
std::optional<std::vector<T>> optionalList(const Value& obj, std::string_view key) {
    return optionalAs<std::vector<T>>(obj, key);
}
/// A list decoded with `decodeElement(const Value&)` (enumerations, dates).
template <class F>
auto requireList(const Value& obj, std::string_view key, F&& decodeElement) {
    return requireWith(obj, key, [&](const Value& v) { return decodeList(v, decodeElement); });
}
template <class F>
auto optionalList(const Value& obj, std::string_view key, F&& decodeElement) {
    return optionalWith(obj, key, [&](const Value& v) { return decodeList(v, decodeElement); });
}

// ---------------------------------------------------------------------------
// Writing optionals

/// Sets `obj[key]` to `*value` when present and leaves the key out when
/// absent: optionals are never written as null. Works for Value and
/// OrderedValue and any T nlohmann can convert (records through `to_json`).
template <class J, class T>
void setOptional(J& obj, std::string_view key, const std::optional<T>& value) {
    if (value.has_value()) obj[std::string(key)] = *value;
}

/// As above, writing `encode(*value)` (dates, enumerations):
/// `setOptional(obj, "at", record.at, json::encodeUnixMillis)`.
template <class J, class T, class F>
void setOptional(J& obj, std::string_view key, const std::optional<T>& value, F&& encode) {
    if (value.has_value()) obj[std::string(key)] = encode(*value);
}

} // namespace vesk::json
