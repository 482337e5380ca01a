#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"

namespace vesk::tasks {

std::string_view errorDescription(ApprovedTaskRuntimeErrorCase errorCase) {
    using Case = ApprovedTaskRuntimeErrorCase;
    switch (errorCase) {
    case Case::invalidPlan: return "This plan could not be checked. Prepare it again.";
    case Case::missingTask: return "This task is no longer available.";
    case Case::staleTask: return "The task has changed. Open its current plan.";
    case Case::invalidTransition: return "This task cannot perform that action right now.";
    case Case::expiredGrant: return "Review the plan to allow this task to continue.";
    case Case::invalidArtifacts: return "The document did not pass its delivery checks.";
    case Case::budgetReached: return "This task reached its work limit. Completed results have been kept.";
    case Case::busy: return "An active task is still stopping.";
    case Case::reconciliationRequired: return "The delivery result needs checking before another attempt.";
    case Case::ledgerUnavailable:
        return "Task storage could not be verified. Work has stopped until it can be checked.";
    }
    return {};
}

} // namespace vesk::tasks
