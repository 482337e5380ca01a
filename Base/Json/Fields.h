#pragma once

// One list of a record's fields, from which both its JSON coding and its
// table row are made, so a field is named once.
//
// A record lists its fields, in declaration order, from a static member:
//
//     struct Edge {
//         std::string id;
//         std::optional<std::int64_t> validFrom;
//         ...
//         static constexpr auto fields();
//     };
//     constexpr auto Edge::fields() {
//         return json::fieldList(json::field("id", &Edge::id),
//                                json::field("validFrom", &Edge::validFrom), ...);
//     }
//
// Each field's name is its JSON key and, in snake case, its column; the list's
// order is the key order of documents that keep insertion order and the
// column order of inserts and updates. How a field is present follows from
// its member and the factory:
// - `field` of a plain member: required. Always written; a missing key, null
//   or a value of another type fails the read.
// - `field` of a std::optional member: optional. Left out when absent (never
//   written as null); a missing key or null reads as absent.
// - `defaulted`: always written; a missing key or null reads as the value
//   type's default (`T{}`).
//
// A value is coded by its type (texts, integers, doubles, Booleans, lists,
// records and enumerations with their own `to_json` / `from_json`:
// PlainCoder) unless the field names a coder. EnumCoder codes an
// enumeration as its raw value; ReferenceSecondsCoder a date as seconds
// since 2001; Base64Coder bytes as Base64 text. Any other coder is a field's
// own rule, an object with
//
//     json::Value toJson(const T&) const;          // for the JSON coding
//     T fromJson(const json::Value&) const;        // errors as JsonError
//     using Column = std::string;                  // or std::int64_t, double
//     Column toColumn(const T&) const;             // for the row mapping
//     std::optional<T> fromColumn(const Column&) const;  // nothing: unknown value
//
// (only the half that the record's coding uses must exist).
//
// This header is light (no nlohmann header): record headers include it. The
// JSON coding of a field list is in "Base/Json/FieldCoding.h"; the row
// mapping in the memory schema's RecordMapping.h.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vesk::json {

/// Codes a value by its type.
struct PlainCoder {};

/// An enumeration as its raw value: a JSON string, a TEXT column. A raw
/// value outside the enumeration's table fails the read (in JSON with
/// "Cannot initialize <typeName> from invalid String value <raw>").
template <class E>
struct EnumCoder {
    /// The type's name, for error texts.
    std::string_view typeName;
    std::string_view (*toString)(E);
    std::optional<E> (*fromString)(std::string_view);

    using Column = std::string;
    Column toColumn(E value) const { return std::string(toString(value)); }
    std::optional<E> fromColumn(const Column& raw) const { return fromString(raw); }
};

/// A `vesk::Date` as seconds since 2001-01-01T00:00:00Z: a JSON number in
/// the writer's positional form, read from any number (JSON only).
struct ReferenceSecondsCoder {};

/// Bytes (a std::vector<std::uint8_t>) as standard Base64 text with padding.
/// A text that is not exactly that (line breaks included) fails the read as
/// dataCorrupted with kInvalidBase64Description (JSON only).
struct Base64Coder {};

inline constexpr std::string_view kInvalidBase64Description = "Encountered Data is not valid Base64.";

enum class Presence {
    required,   ///< always written; missing or null fails
    optional,   ///< written when present; missing or null reads as absent
    defaulted,  ///< always written; missing or null reads as the default
};

namespace detail {
template <class T> struct OptionalValue { using type = T; static constexpr bool isOptional = false; };
template <class T> struct OptionalValue<std::optional<T>> { using type = T; static constexpr bool isOptional = true; };
} // namespace detail

/// One field of `Record`: its name, its member and how its value is coded.
template <class Record, class Member, class Coder>
struct Field {
    using RecordType = Record;
    using MemberType = Member;
    /// The coded value: the member's type, or the one an optional holds.
    using ValueType = typename detail::OptionalValue<Member>::type;

    std::string_view name;
    Member Record::*member;
    Coder coder;
    Presence presence;
    /// Rows of a table that gained the column later may lack it: the field
    /// then keeps the record's default. JSON is not affected.
    bool columnMayBeMissing = false;

    /// This field, with rows allowed to lack its column.
    constexpr Field columnAddedLater() const {
        Field copy = *this;
        copy.columnMayBeMissing = true;
        return copy;
    }
};

/// A field coded by `coder`; required, or optional for a std::optional member.
template <class Record, class Member, class Coder>
constexpr Field<Record, Member, Coder> field(std::string_view name, Member Record::*member, Coder coder) {
    constexpr bool isOptional = detail::OptionalValue<Member>::isOptional;
    return {name, member, coder, isOptional ? Presence::optional : Presence::required};
}

/// A field coded by its type; required, or optional for a std::optional member.
template <class Record, class Member>
constexpr Field<Record, Member, PlainCoder> field(std::string_view name, Member Record::*member) {
    return field(name, member, PlainCoder{});
}

/// A plain member always written and read as `Member{}` when missing or null.
template <class Record, class Member>
constexpr Field<Record, Member, PlainCoder> defaulted(std::string_view name, Member Record::*member) {
    static_assert(!detail::OptionalValue<Member>::isOptional, "a defaulted field is not optional");
    return {name, member, PlainCoder{}, Presence::defaulted};
}

/// The field list: a tuple of fields, in declaration order.
template <class... F>
constexpr std::tuple<F...> fieldList(F... fields) {
    return {fields...};
}

/// Calls `f(field)` for every field of `Record::fields()`, in order.
template <class Record, class F>
void forEachField(F&& f) {
    std::apply([&](const auto&... each) { (f(each), ...); }, Record::fields());
}

} // namespace vesk::json
