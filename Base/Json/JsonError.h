#pragma once

#include "Base/Core/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::json {

/// The cases of JsonError.
enum class JsonErrorCase {
    malformed,      ///< the text is not JSON (or nests too deeply)
    keyNotFound,    ///< a required key is missing
    valueNotFound,  ///< a required value is null
    typeMismatch,   ///< a value of another JSON type than expected
    dataCorrupted,  ///< right type, unusable value (2.5 for an integer, unknown raw value)
    invalidValue,   ///< the writer refused a value (NaN, infinity)
};

inline constexpr std::pair<JsonErrorCase, std::string_view> kJsonErrorCaseRaw[] = {
    {JsonErrorCase::malformed, "malformed"},
    {JsonErrorCase::keyNotFound, "key_not_found"},
    {JsonErrorCase::valueNotFound, "value_not_found"},
    {JsonErrorCase::typeMismatch, "type_mismatch"},
    {JsonErrorCase::dataCorrupted, "data_corrupted"},
    {JsonErrorCase::invalidValue, "invalid_value"},
};

constexpr std::string_view toString(JsonErrorCase errorCase) { return rawCode(kJsonErrorCaseRaw, errorCase); }

/// Every failure of the JSON layer: malformed text, a record that does not
/// decode, or a value that cannot be written (NaN, infinities).
///
/// `description()` is the bare reason, for example
/// "Invalid number of keys found, expected one." or
/// "No value associated with key \"state\".". `path()` is where it happened,
/// keys joined by "." and array positions as "[i]" (for example
/// "items[2].name"); empty at the top level. `what()` is the description
/// alone when the path is empty, otherwise the description followed by
/// " (path: <path>)".
class JsonError : public vesk::CaseError<JsonErrorCase> {
public:
    JsonError(Case errorCase, std::string description, std::string path = {});

    const std::string& description() const noexcept { return description_; }
    const std::string& path() const noexcept { return path_; }

    /// The same error seen from one level up: `key` (an object key) or
    /// `index` (an array position) goes in front of the path.
    JsonError prefixed(std::string_view key) const;
    JsonError prefixed(std::size_t index) const;

private:
    std::string description_;
    std::string path_;
};

} // namespace vesk::json
