#pragma once

// The JSON coding of a record from its field list (see Fields.h), by the
// rules of Reader.h: keys are the field names; optionals are left out when
// absent and read as absent when missing or null; a required key that is
// missing, null or of another type fails with the key in the error's path;
// unknown keys are ignored. Keys are read in field order, so the first
// failing field is the one reported.
//
// A record's `to_json` / `from_json` are one call each:
//
//     void to_json(nlohmann::json& j, const Edge& e) { json::encodeFields(j, e); }
//     void from_json(const nlohmann::json& j, Edge& e) { json::decodeFields(j, e); }
//
// This header includes the full nlohmann header: include it from .cpp files.

#include "Base/Crypto/Base64.h"
#include "Base/Json/DateCoding.h"
#include "Base/Json/Enum.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Reader.h"

#include <string>
#include <utility>

namespace vesk::json {

namespace detail {

template <class J, class T>
void setValue(J& obj, std::string_view key, const PlainCoder&, const T& value) {
    obj[std::string(key)] = value;
}

template <class J, class E>
void setValue(J& obj, std::string_view key, const EnumCoder<E>& coder, const E& value) {
    obj[std::string(key)] = std::string(coder.toString(value));
}

template <class J>
void setValue(J& obj, std::string_view key, const ReferenceSecondsCoder&, const Date& value) {
    obj[std::string(key)] = value.timeIntervalSinceReferenceDate();
}

template <class J>
void setValue(J& obj, std::string_view key, const Base64Coder&, const crypto::Bytes& value) {
    obj[std::string(key)] = crypto::base64Encode(value);
}

template <class J, class T, class Coder>
void setValue(J& obj, std::string_view key, const Coder& coder, const T& value) {
    obj[std::string(key)] = coder.toJson(value);
}

template <class T>
T decodeValue(const PlainCoder&, const Value& value) {
    return decode<T>(value);
}

template <class T, class E>
T decodeValue(const EnumCoder<E>& coder, const Value& value) {
    std::string raw = decodeString(value);
    if (auto e = coder.fromString(raw)) return *e;
    throwUnknownRawValue(coder.typeName, raw);
}

template <class T>
T decodeValue(const ReferenceSecondsCoder&, const Value& value) {
    return decodeReferenceSeconds(value);
}

template <class T>
T decodeValue(const Base64Coder&, const Value& value) {
    auto bytes = crypto::base64Decode(decodeString(value));
    if (!bytes) throw JsonError(JsonError::Case::dataCorrupted, std::string(kInvalidBase64Description));
    return std::move(*bytes);
}

template <class T, class Coder>
T decodeValue(const Coder& coder, const Value& value) {
    return coder.fromJson(value);
}

} // namespace detail

/// Writes every field of `record` into `obj` (a Value, or an OrderedValue
/// whose keys then come in field order), replacing what `obj` held.
template <class J, class Record>
void encodeFields(J& obj, const Record& record) {
    obj = J::object();
    forEachField<Record>([&](const auto& f) {
        const auto& value = record.*(f.member);
        if constexpr (detail::OptionalValue<std::decay_t<decltype(value)>>::isOptional) {
            if (value) detail::setValue(obj, f.name, f.coder, *value);
        } else {
            detail::setValue(obj, f.name, f.coder, value);
        }
    });
}

/// Reads every field of `record` from `obj`. `obj` must be an object
/// (typeMismatch otherwise). Every field is read before `record` changes, so
/// a failure leaves it as it was.
template <class Record>
void decodeFields(const Value& obj, Record& record) {
    expectObject(obj);
    Record decoded = record;
    forEachField<Record>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::ValueType;
        auto decodeOne = [&](const Value& v) { return detail::decodeValue<T>(f.coder, v); };
        auto& target = decoded.*(f.member);
        switch (f.presence) {
        case Presence::required:
            if constexpr (!detail::OptionalValue<std::decay_t<decltype(target)>>::isOptional) {
                target = requireWith(obj, f.name, decodeOne);
            }
            break;
        case Presence::optional:
            if constexpr (detail::OptionalValue<std::decay_t<decltype(target)>>::isOptional) {
                target = optionalWith(obj, f.name, decodeOne);
            }
            break;
        case Presence::defaulted:
            if constexpr (!detail::OptionalValue<std::decay_t<decltype(target)>>::isOptional) {
                target = optionalWith(obj, f.name, decodeOne).value_or(T{});
            }
            break;
        }
    });
    record = std::move(decoded);
}

} // namespace vesk::json
