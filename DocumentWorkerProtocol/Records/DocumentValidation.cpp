#include "DocumentWorkerProtocol/Records/DocumentValidation.h"

#include "Base/Json/FieldCoding.h"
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

void to_json(nlohmann::json& j, const DocumentValidation& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, DocumentValidation& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
