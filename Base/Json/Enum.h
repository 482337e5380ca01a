#pragma once

// Enumerations in JSON.
//
// Raw-value enumerations: one table of (case, raw string) pairs per enum,
// used both ways:
//
//     inline constexpr std::pair<CaptureState, std::string_view> kCaptureStateRaw[] = {
//         {CaptureState::capturing, "capturing"}, {CaptureState::privateMode, "private"}};
//     inline constexpr json::EnumTable<CaptureState> kCaptureStateTable{"CaptureState", kCaptureStateRaw};
//
// An unknown raw value fails the whole record (Case::dataCorrupted) with
// "Cannot initialize <TypeName> from invalid String value <raw>".
//
// Enumerations with payloads: an object with exactly one key, the case name,
// whose value is an object holding the payload under each label's name, "_0"
// for an unlabelled payload, and nothing for a case without payload:
//
//     {"pause":{"minutes":15}}   {"pauseUntil":{"_0":3600}}   {"resume":{}}
//
// Decoding counts only the known case names among the keys (others are
// ignored); any count but one fails with kInvalidNumberOfKeys as the error's
// description.

#include "Base/Json/Reader.h"

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::json {

template <class E>
struct EnumTable {
    /// The type's name, for error texts.
    std::string_view typeName;
    std::span<const std::pair<E, std::string_view>> entries;

    /// The raw value of `value`. A case missing from the table is a
    /// programming error: throws JsonError (Case::invalidValue).
    constexpr std::string_view toString(E value) const {
        for (const auto& [e, raw] : entries) {
            if (e == value) return raw;
        }
        throw JsonError(JsonError::Case::invalidValue,
                        std::string(typeName) + " has no raw value for case " +
                            std::to_string(static_cast<long long>(value)));
    }

    /// The case whose raw value is exactly `raw` (case-sensitive).
    constexpr std::optional<E> fromString(std::string_view raw) const {
        for (const auto& [e, r] : entries) {
            if (r == raw) return e;
        }
        return std::nullopt;
    }
};

namespace detail {
[[noreturn]] void throwUnknownRawValue(std::string_view typeName, std::string_view raw);
}

/// A JSON string holding one of the table's raw values.
template <class E>
E decodeEnum(const Value& value, const EnumTable<E>& table) {
    std::string raw = decodeString(value);
    if (auto e = table.fromString(raw)) return *e;
    detail::throwUnknownRawValue(table.typeName, raw);
}

template <class E>
E requireEnum(const Value& obj, std::string_view key, const EnumTable<E>& table) {
    return requireWith(obj, key, [&](const Value& v) { return decodeEnum(v, table); });
}

/// Missing or null reads as absent; an unknown raw value still fails.
template <class E>
std::optional<E> optionalEnum(const Value& obj, std::string_view key, const EnumTable<E>& table) {
    return optionalWith(obj, key, [&](const Value& v) { return decodeEnum(v, table); });
}

template <class E>
std::vector<E> requireEnumList(const Value& obj, std::string_view key, const EnumTable<E>& table) {
    return requireList(obj, key, [&](const Value& v) { return decodeEnum(v, table); });
}

/// The raw value as a JSON string.
template <class E>
Value encodeEnum(E value, const EnumTable<E>& table) {
    return Value(std::string(table.toString(value)));
}

// ---------------------------------------------------------------------------
// Enumerations with payloads

inline constexpr std::string_view kInvalidNumberOfKeys = "Invalid number of keys found, expected one.";
/// The key of an unlabelled payload.
inline constexpr std::string_view kUnlabelledKey = "_0";

/// `{"<caseName>": payload}`; the payload is `{}` for a case without one.
Value encodeCase(std::string_view caseName, Value payload);
Value encodeCase(std::string_view caseName);

struct DecodedCase {
    /// The matched case name (one of the names passed in).
    std::string_view name;
    /// Its payload object.
    const Value& payload;
};

/// Finds the one case of `value`. `value` must be an object (typeMismatch
/// otherwise); exactly one of its keys must be a name of `caseNames` (a key
/// holding null counts), else JsonError (Case::typeMismatch) with description
/// kInvalidNumberOfKeys. The payload must be an object (typeMismatch at the
/// case name otherwise). Read the payload inside `scoped(c.name, ...)` so its
/// errors name the case.
DecodedCase decodeCase(const Value& value, std::span<const std::string_view> caseNames);
DecodedCase decodeCase(const Value& value, std::initializer_list<std::string_view> caseNames);

} // namespace vesk::json
