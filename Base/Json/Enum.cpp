#include "Base/Json/Enum.h"

namespace vesk::json {

namespace detail {

void throwUnknownRawValue(std::string_view typeName, std::string_view raw) {
    throw JsonError(JsonError::Case::dataCorrupted, "Cannot initialize " + std::string(typeName) +
                                                        " from invalid String value " + std::string(raw));
}

} // namespace detail

Value encodeCase(std::string_view caseName, Value payload) {
    Value out = Value::object();
    out[std::string(caseName)] = std::move(payload);
    return out;
}

Value encodeCase(std::string_view caseName) { return encodeCase(caseName, Value::object()); }

DecodedCase decodeCase(const Value& value, std::span<const std::string_view> caseNames) {
    const Value& object = expectObject(value);
    const Value* payload = nullptr;
    std::string_view name;
    int found = 0;
    for (std::string_view candidate : caseNames) {
        auto it = object.find(candidate);
        if (it == object.end()) continue;
        ++found;
        payload = &*it;
        name = candidate;
    }
    if (found != 1) {
        throw JsonError(JsonError::Case::typeMismatch, std::string(kInvalidNumberOfKeys));
    }
    const Value& payloadObject = scoped(name, [&]() -> const Value& { return expectObject(*payload); });
    return DecodedCase{name, payloadObject};
}

DecodedCase decodeCase(const Value& value, std::initializer_list<std::string_view> caseNames) {
    return decodeCase(value, std::span<const std::string_view>(caseNames.begin(), caseNames.size()));
}

} // namespace vesk::json
