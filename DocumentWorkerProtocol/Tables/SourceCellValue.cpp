#include "DocumentWorkerProtocol/Tables/SourceCellValue.h"

#include "Base/Json/Coding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <array>
#include <cstddef>
#include <utility>

namespace vesk::documents {

namespace {

using Kind = SourceCellValue::Kind;

/// The case names, indexed by `Kind` (declaration order).
constexpr std::array<std::string_view, 6> kCaseNames = {"text", "number", "boolean", "date", "missing", "error"};

} // namespace

SourceCellValue SourceCellValue::text(std::string value) { return {Kind::text, std::move(value), false}; }
SourceCellValue SourceCellValue::number(std::string value) { return {Kind::number, std::move(value), false}; }
SourceCellValue SourceCellValue::boolean(bool value) { return {Kind::boolean, {}, value}; }
SourceCellValue SourceCellValue::date(std::string value) { return {Kind::date, std::move(value), false}; }
SourceCellValue SourceCellValue::missing() { return {}; }
SourceCellValue SourceCellValue::error(std::string value) { return {Kind::error, std::move(value), false}; }

std::string SourceCellValue::displayText() const {
    switch (kind_) {
    case Kind::boolean: return boolean_ ? "TRUE" : "FALSE";
    case Kind::missing: return {};
    default: return payload_;
    }
}

bool operator==(const SourceCellValue& a, const SourceCellValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case Kind::boolean: return a.boolean_ == b.boolean_;
    case Kind::missing: return true;
    default: return textEqual(a.payload_, b.payload_);
    }
}

std::string_view toString(Kind kind) { return kCaseNames.at(static_cast<std::size_t>(kind)); }

void to_json(nlohmann::json& j, const SourceCellValue& value) {
    switch (value.kind()) {
    case Kind::missing:
        j = json::encodeCase(toString(value.kind()));
        return;
    case Kind::boolean:
        j = json::encodeCase(toString(value.kind()),
                             json::Value{{std::string(json::kUnlabelledKey), value.booleanValue()}});
        return;
    default:
        j = json::encodeCase(toString(value.kind()),
                             json::Value{{std::string(json::kUnlabelledKey), value.payload()}});
        return;
    }
}

void from_json(const nlohmann::json& j, SourceCellValue& value) {
    const json::DecodedCase found = json::decodeCase(j, kCaseNames);
    Kind kind = Kind::missing;
    for (std::size_t i = 0; i < kCaseNames.size(); ++i) {
        if (kCaseNames[i] == found.name) kind = static_cast<Kind>(i);
    }
    value = json::scoped(found.name, [&]() -> SourceCellValue {
        switch (kind) {
        case Kind::missing: return SourceCellValue::missing();
        case Kind::boolean: return SourceCellValue::boolean(json::requireBool(found.payload, json::kUnlabelledKey));
        case Kind::text: return SourceCellValue::text(json::requireString(found.payload, json::kUnlabelledKey));
        case Kind::number: return SourceCellValue::number(json::requireString(found.payload, json::kUnlabelledKey));
        case Kind::date: return SourceCellValue::date(json::requireString(found.payload, json::kUnlabelledKey));
        case Kind::error: return SourceCellValue::error(json::requireString(found.payload, json::kUnlabelledKey));
        }
        return SourceCellValue::missing();
    });
}

} // namespace vesk::documents
