#include "Base/Json/Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vesk::json {

namespace {

using Case = JsonError::Case;

// Refuses, before nlohmann builds the tree, text nesting deeper than
// kMaxParseDepth (copying, comparing or writing a tree recurses once per
// level) and any NUL byte: nlohmann's reader takes a NUL for the end of the
// input and would accept whatever stands before it, ignoring the rest, while
// JSON text has no place for one (inside a string it must be escaped).
void checkText(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        throw JsonError(Case::malformed, "The given data was not valid JSON: unexpected NUL byte at offset " +
                                             std::to_string(nul) + ".");
    }
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > kMaxParseDepth) {
                throw JsonError(Case::malformed,
                                "The given data was not valid JSON: too many nested arrays or "
                                "dictionaries (more than " +
                                    std::to_string(kMaxParseDepth) + ").");
            }
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
}

/// The exact value of a JSON number's text when it is a whole number that
/// 64 bits hold: a magnitude with its sign, for -2^63 up to 2^64 - 1.
/// Nothing for a fraction, for a value beyond that range, and for negative
/// zero (kept a double, so its sign survives).
struct ExactInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
};
std::optional<ExactInteger> exactInteger(std::string_view text) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    ExactInteger out;
    if (i < text.size() && text[i] == '-') {
        out.negative = true;
        ++i;
    }
    std::string digits;
    long long scale = 0;  // the value is digits * 10^scale
    for (; i < text.size() && isDigit(text[i]); ++i) digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            digits += text[i];
            --scale;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        long long exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size()) return std::nullopt;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        if (out.negative) return std::nullopt;
        return out;
    }
    digits.erase(0, first);
    while (digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (scale < 0 || static_cast<long long>(digits.size()) + scale > 20) return std::nullopt;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (out.magnitude > (kMax - digit) / 10) return std::nullopt;
        out.magnitude = out.magnitude * 10 + digit;
    }
    for (long long k = 0; k < scale; ++k) {
        if (out.magnitude > kMax / 10) return std::nullopt;
        out.magnitude *= 10;
    }
    if (out.negative && out.magnitude > std::uint64_t{1} << 63) return std::nullopt;
    return out;
}

/// nlohmann's tree builder, except that a number written with a fraction or
/// an exponent, or too large for its integer types, whose exact value is a
/// whole number in 64-bit range becomes an integer of the tree. The double
/// nlohmann reads for such a text may be rounded (9223372036854775809 and
/// -9223372036854775809 both land on a power of two), so only the text can
/// tell an integer reader whether the number is whole and in range.
template <class J>
class ExactNumberBuilder : public nlohmann::detail::json_sax_dom_parser<J> {
    using Base = nlohmann::detail::json_sax_dom_parser<J>;

public:
    explicit ExactNumberBuilder(J& root) : Base(root, true) {}

    bool number_float(typename J::number_float_t value, const typename J::string_t& text) {
        if (const auto exact = exactInteger(text)) {
            if (!exact->negative) return Base::number_unsigned(exact->magnitude);
            return Base::number_integer(static_cast<std::int64_t>(0 - exact->magnitude));
        }
        return Base::number_float(value, text);
    }
};

template <class J>
J parseAs(std::string_view text) {
    checkText(text);
    try {
        J result;
        ExactNumberBuilder<J> builder(result);
        J::sax_parse(text.begin(), text.end(), &builder);
        return result;
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(Case::malformed, std::string("The given data was not valid JSON: ") + e.what());
    }
}

[[noreturn]] void throwNull(std::string_view typeName) {
    throw JsonError(Case::valueNotFound,
                    "Expected " + std::string(typeName) + " value but found null instead.");
}

[[noreturn]] void throwMismatch(std::string_view typeName, const Value& found) {
    throw JsonError(Case::typeMismatch, "Expected to decode " + std::string(typeName) + " but found " +
                                            std::string(describeType(found)) + " instead.");
}

// Whether a float JSON number is a whole value in [lower, upperExclusive)
// (both bounds exact doubles: powers of two or zero) that a double holds
// exactly. Text whose exact value is a 64-bit integer is read as an integer
// (see ExactNumberBuilder), so a whole float from parsed text was rounded:
// beyond 2^53 a double can no longer say which integer, or whether any,
// was written.
bool wholeInRange(double d, double lower, double upperExclusive) {
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    return std::isfinite(d) && d == std::trunc(d) && d >= lower && d < upperExclusive &&
           std::fabs(d) < kExactLimit;
}

// 2^bits for a maximum of 2^bits - 1, computed without rounding max itself.
template <class U>
double exclusiveUpper(U max) {
    return static_cast<double>(max / 2 + 1) * 2.0;
}

} // namespace

Value parse(std::string_view text) { return parseAs<Value>(text); }

OrderedValue parseOrdered(std::string_view text) { return parseAs<OrderedValue>(text); }

std::string_view describeType(const Value& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: break;
    }
    return "an unsupported value";
}

const Value& expectObject(const Value& value) {
    if (value.is_object()) return value;
    if (value.is_null()) throwNull("Object");
    throwMismatch("Object", value);
}

const Value& expectArray(const Value& value) {
    if (value.is_array()) return value;
    if (value.is_null()) throwNull("Array");
    throwMismatch("Array", value);
}

std::string decodeString(const Value& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_null()) throwNull("String");
    throwMismatch("String", value);
}

bool decodeBool(const Value& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_null()) throwNull("Bool");
    throwMismatch("Bool", value);
}

double decodeDouble(const Value& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_null()) throwNull("Double");
    throwMismatch("Double", value);
}

namespace detail {

void throwDoesNotFit(const Value& value, std::string_view typeName) {
    throw JsonError(Case::dataCorrupted, "Parsed JSON number <" + value.dump() + "> does not fit in " +
                                             std::string(typeName) + ".");
}

std::int64_t decodeSigned(const Value& value, std::int64_t min, std::int64_t max,
                          std::string_view typeName) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(max)) detail::throwDoesNotFit(value, typeName);
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < min || i > max) detail::throwDoesNotFit(value, typeName);
        return i;
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!wholeInRange(d, static_cast<double>(min), exclusiveUpper(static_cast<std::uint64_t>(max)))) {
            detail::throwDoesNotFit(value, typeName);
        }
        return static_cast<std::int64_t>(d);
    }
    if (value.is_null()) throwNull(typeName);
    throwMismatch(typeName, value);
}

std::uint64_t decodeUnsigned(const Value& value, std::uint64_t max, std::string_view typeName) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > max) detail::throwDoesNotFit(value, typeName);
        return u;
    }
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < 0 || static_cast<std::uint64_t>(i) > max) detail::throwDoesNotFit(value, typeName);
        return static_cast<std::uint64_t>(i);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!wholeInRange(d, 0.0, exclusiveUpper(max))) detail::throwDoesNotFit(value, typeName);
        return static_cast<std::uint64_t>(d);
    }
    if (value.is_null()) throwNull(typeName);
    throwMismatch(typeName, value);
}

} // namespace detail

const Value& requireKey(const Value& obj, std::string_view key) {
    const Value& object = expectObject(obj);
    auto it = object.find(key);
    if (it == object.end()) {
        throw JsonError(Case::keyNotFound, "No value associated with key \"" + std::string(key) + "\".");
    }
    return *it;
}

const Value* find(const Value& obj, std::string_view key) {
    const Value& object = expectObject(obj);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool contains(const Value& obj, std::string_view key) {
    const Value& object = expectObject(obj);
    return object.find(key) != object.end();
}

const Value& requireObject(const Value& obj, std::string_view key) {
    const Value& v = requireKey(obj, key);
    return scoped(key, [&]() -> const Value& { return expectObject(v); });
}

const Value& requireArray(const Value& obj, std::string_view key) {
    const Value& v = requireKey(obj, key);
    return scoped(key, [&]() -> const Value& { return expectArray(v); });
}

const Value* optionalObject(const Value& obj, std::string_view key) {
    const Value* v = find(obj, key);
    if (v == nullptr) return nullptr;
    return scoped(key, [&] { return &expectObject(*v); });
}

const Value* optionalArray(const Value& obj, std::string_view key) {
    const Value* v = find(obj, key);
    if (v == nullptr) return nullptr;
    return scoped(key, [&] { return &expectArray(*v); });
}

} // namespace vesk::json
