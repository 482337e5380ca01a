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
    : CaseError(errorCase, message(errorCase, detail)),
      detail_(std::move(detail)),
      description_(what()) {}

bool operator==(const DocumentError& a, const DocumentError& b) {
    return a.errorCase() == b.errorCase() && textEqual(a.detail_, b.detail_);
}

} // namespace vesk::documents
