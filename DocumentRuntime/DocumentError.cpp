#include "DocumentRuntime/DocumentError.h"

#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

namespace {

std::string message(DocumentError::Case errorCase, const std::string& detail) {
    using Case = DocumentError::Case;
    switch (errorCase) {
    case Case::invalidArchive: return "The document archive is invalid: " + detail;
    case Case::unsupported: return "This document feature is not supported yet: " + detail;
    case Case::resourceLimit: return "The document exceeds a safe processing limit: " + detail;
    case Case::unsafeContent: return "The document contains unsupported active or external content: " + detail;
    case Case::invalidSelection: return "The selected table cannot be used: " + detail;
    case Case::formulaValueUnavailable:
        return "Cell " + detail + " needs a verified formula result. This reader does not recalculate formulas.";
    case Case::validationFailed: return "The generated document did not pass validation: " + detail;
    }
    return detail;
}

} // namespace

DocumentError::DocumentError(Case errorCase, std::string detail)
    : vesk::Error(std::string(toString(errorCase)), message(errorCase, detail)),
      case_(errorCase),
      detail_(std::move(detail)),
      description_(what()) {}

bool operator==(const DocumentError& a, const DocumentError& b) {
    return a.case_ == b.case_ && textEqual(a.detail_, b.detail_);
}

std::string_view toString(DocumentError::Case errorCase) {
    using Case = DocumentError::Case;
    switch (errorCase) {
    case Case::invalidArchive: return "invalidArchive";
    case Case::unsupported: return "unsupported";
    case Case::resourceLimit: return "resourceLimit";
    case Case::unsafeContent: return "unsafeContent";
    case Case::invalidSelection: return "invalidSelection";
    case Case::formulaValueUnavailable: return "formulaValueUnavailable";
    case Case::validationFailed: return "validationFailed";
    }
    return "invalidArchive";
}

} // namespace vesk::documents
