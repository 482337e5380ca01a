#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// One typed spreadsheet value. Numbers stay the decimal text the workbook
/// stores; they are never turned into binary floating point.
class SourceCellValue {
public:
    enum class Kind { text, number, boolean, date, missing, error };

    /// A string cell's text.
    static SourceCellValue text(std::string value);
    /// A number as its stored decimal text, for example "1.50".
    static SourceCellValue number(std::string value);
    static SourceCellValue boolean(bool value);
    /// A date or time already rendered as text by the workbook reader.
    static SourceCellValue date(std::string value);
    /// No value: the cell is empty or absent.
    static SourceCellValue missing();
    /// An error cell's stored error text, for example "#DIV/0!".
    static SourceCellValue error(std::string value);

    /// A `missing` value.
    SourceCellValue() = default;

    Kind kind() const noexcept { return kind_; }
    /// The payload of `text`, `number`, `date` and `error`; empty for the
    /// other two kinds.
    const std::string& payload() const noexcept { return payload_; }
    /// The payload of `boolean`; false for every other kind.
    bool booleanValue() const noexcept { return boolean_; }

    /// The value as a person reads it, without number formatting: the
    /// payload text, "TRUE" or "FALSE", or "" for `missing`.
    std::string displayText() const;

    /// Same kind and equal payloads (texts under canonical equivalence).
    friend bool operator==(const SourceCellValue& a, const SourceCellValue& b);

private:
    SourceCellValue(Kind kind, std::string payload, bool boolean)
        : kind_(kind), payload_(std::move(payload)), boolean_(boolean) {}

    Kind kind_ = Kind::missing;
    std::string payload_;
    bool boolean_ = false;
};

/// The case name of `kind` ("text", "number", ...), as the JSON form uses it.
std::string_view toString(SourceCellValue::Kind kind);

// JSON form: an object with exactly one member named after the case, holding
// an object with the payload under "_0" (a string, or a boolean for
// `boolean`) and no member for `missing`: {"number":{"_0":"1.5"}},
// {"missing":{}}. Reading counts only the six case names among the members;
// any count but one fails with "Invalid number of keys found, expected one.".
void to_json(nlohmann::json& j, const SourceCellValue& value);
void from_json(const nlohmann::json& j, SourceCellValue& value);

} // namespace vesk::documents
