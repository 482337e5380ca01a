#include "AgentRuntime/Selection/AskScreenErrors.h"

namespace vesk::agent {

AskScreenAcquisitionFailure::AskScreenAcquisitionFailure(Case errorCase)
    : CaseError(errorCase, "Screen content could not be acquired: " + std::string(toString(errorCase))) {}

AskScreenObservationError::AskScreenObservationError(Case errorCase, std::string message, std::string text)
    : CaseError(errorCase, message), text_(std::move(text)) {}

AskScreenObservationError AskScreenObservationError::navigationBlocked(std::string text) {
    std::string message = text;
    return {Case::navigationBlocked, std::move(message), std::move(text)};
}

AskScreenObservationError AskScreenObservationError::sourceChangedOrUnavailable() {
    return {Case::sourceChangedOrUnavailable, "The screen source changed or is no longer available.", {}};
}

} // namespace vesk::agent
