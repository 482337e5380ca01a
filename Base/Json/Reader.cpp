#include "Base/Json/Reader.h"

#include <cmath>

namespace vesk::json {

namespace {

using Case = JsonError::Case;

// Refuses text nesting deeper than kMaxParseDepth before nlohmann builds the
// tree: copying, comparing or writing a tree recurses once per level.
void checkDepth(std::string_view text) {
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

template <class J>
J parseAs(std::string_view text) {
    checkDepth(text);
    try {
        return J::parse(text.begin(), text.end());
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

// The whole value of a float JSON number in [lower, upperExclusive), or
// nullopt. Both bounds are exact doubles (powers of two or zero).
bool wholeInRange(double d, double lower, double upperExclusive) {
    return std::isfinite(d) && d == std::trunc(d) && d >= lower && d < upperExclusive;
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
