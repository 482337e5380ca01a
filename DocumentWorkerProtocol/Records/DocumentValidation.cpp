#include "DocumentWorkerProtocol/Records/DocumentValidation.h"

#include "Base/Json/Coding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

DocumentValidation::DocumentValidation(bool structurallyValid, bool sourceValuesVerified, bool visuallyVerified,
                                       std::string validatorVersion, std::vector<std::string> warnings,
                                       std::string outputSHA256)
    : structurallyValid(structurallyValid),
      sourceValuesVerified(sourceValuesVerified),
      visuallyVerified(visuallyVerified),
      validatorVersion(std::move(validatorVersion)),
      warnings(std::move(warnings)),
      outputSHA256(std::move(outputSHA256)) {}

bool operator==(const DocumentValidation& a, const DocumentValidation& b) {
    return a.structurallyValid == b.structurallyValid && a.sourceValuesVerified == b.sourceValuesVerified &&
           a.visuallyVerified == b.visuallyVerified && textEqual(a.validatorVersion, b.validatorVersion) &&
           textListEqual(a.warnings, b.warnings) && textEqual(a.outputSHA256, b.outputSHA256);
}

void to_json(nlohmann::json& j, const DocumentValidation& value) {
    j = nlohmann::json::object();
    j["structurallyValid"] = value.structurallyValid;
    j["sourceValuesVerified"] = value.sourceValuesVerified;
    j["visuallyVerified"] = value.visuallyVerified;
    j["validatorVersion"] = value.validatorVersion;
    j["warnings"] = value.warnings;
    j["outputSHA256"] = value.outputSHA256;
}

void from_json(const nlohmann::json& j, DocumentValidation& value) {
    DocumentValidation validation;
    validation.structurallyValid = json::requireBool(j, "structurallyValid");
    validation.sourceValuesVerified = json::requireBool(j, "sourceValuesVerified");
    validation.visuallyVerified = json::requireBool(j, "visuallyVerified");
    validation.validatorVersion = json::requireString(j, "validatorVersion");
    validation.warnings = json::requireList<std::string>(j, "warnings");
    validation.outputSHA256 = json::requireString(j, "outputSHA256");
    value = std::move(validation);
}

} // namespace vesk::documents
