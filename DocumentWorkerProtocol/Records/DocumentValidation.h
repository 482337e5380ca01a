#pragma once

#include "Base/Json/Fields.h"

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// The verdict of the generated-document checks on one package.
struct DocumentValidation {
    /// The package passed the structural checks. Always true in a returned
    /// validation: a failed check is thrown instead.
    bool structurallyValid = false;
    /// The package's table cells matched an expected source table; false
    /// when no expected table was given.
    bool sourceValuesVerified = false;
    /// The rendered appearance was checked; the engine renders nothing and
    /// leaves it false.
    bool visuallyVerified = false;
    /// The profile the checks follow ("tavren-ooxml-profile-1").
    std::string validatorVersion;
    std::vector<std::string> warnings;
    /// SHA-256 of the checked package, 64 lower-case hexadecimal digits.
    std::string outputSHA256;

    DocumentValidation() = default;
    DocumentValidation(bool structurallyValid, bool sourceValuesVerified, bool visuallyVerified,
                       std::string validatorVersion, std::vector<std::string> warnings, std::string outputSHA256);

    friend bool operator==(const DocumentValidation& a, const DocumentValidation& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto DocumentValidation::fields() {
    return json::fieldList(json::field("structurallyValid", &DocumentValidation::structurallyValid),
                           json::field("sourceValuesVerified", &DocumentValidation::sourceValuesVerified),
                           json::field("visuallyVerified", &DocumentValidation::visuallyVerified),
                           json::field("validatorVersion", &DocumentValidation::validatorVersion),
                           json::field("warnings", &DocumentValidation::warnings),
                           json::field("outputSHA256", &DocumentValidation::outputSHA256));
}

// JSON form: members named after the fields, all required.
void to_json(nlohmann::json& j, const DocumentValidation& value);
void from_json(const nlohmann::json& j, DocumentValidation& value);

} // namespace vesk::documents
