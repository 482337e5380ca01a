#include "AgentRuntime/Policies/ContextEvidenceInvalidation.h"

namespace vesk::agent {

ContextEvidenceInvalidation::ContextEvidenceInvalidation(std::string validation)
    : CaseError(Case::invalidated, "The evidence for this request changed: " + validation),
      validation_(std::move(validation)) {}

} // namespace vesk::agent
