#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::tasks {

/// The cases of ApprovedTaskRuntimeError, in declaration order.
enum class ApprovedTaskRuntimeErrorCase {
    invalidPlan,
    missingTask,
    staleTask,
    invalidTransition,
    expiredGrant,
    invalidArtifacts,
    budgetReached,
    busy,
    reconciliationRequired,
    ledgerUnavailable,
};

inline constexpr std::pair<ApprovedTaskRuntimeErrorCase, std::string_view> kApprovedTaskRuntimeErrorCaseRaw[] = {
    {ApprovedTaskRuntimeErrorCase::invalidPlan, "invalidPlan"},
    {ApprovedTaskRuntimeErrorCase::missingTask, "missingTask"},
    {ApprovedTaskRuntimeErrorCase::staleTask, "staleTask"},
    {ApprovedTaskRuntimeErrorCase::invalidTransition, "invalidTransition"},
    {ApprovedTaskRuntimeErrorCase::expiredGrant, "expiredGrant"},
    {ApprovedTaskRuntimeErrorCase::invalidArtifacts, "invalidArtifacts"},
    {ApprovedTaskRuntimeErrorCase::budgetReached, "budgetReached"},
    {ApprovedTaskRuntimeErrorCase::busy, "busy"},
    {ApprovedTaskRuntimeErrorCase::reconciliationRequired, "reconciliationRequired"},
    {ApprovedTaskRuntimeErrorCase::ledgerUnavailable, "ledgerUnavailable"},
};

constexpr std::string_view toString(ApprovedTaskRuntimeErrorCase errorCase) {
    return rawCode(kApprovedTaskRuntimeErrorCaseRaw, errorCase);
}

/// The user's text for a case: what a refused or failed approved task shows
/// and what the runtime stores as its error message.
std::string_view errorDescription(ApprovedTaskRuntimeErrorCase errorCase);

/// The one error of the task database's opening, the approved task store
/// and the approved task runtime. No payload: `what()` and
/// `errorDescription()` are the case's user text. Equal when the cases are.
class ApprovedTaskRuntimeError : public vesk::CaseError<ApprovedTaskRuntimeErrorCase> {
public:
    explicit ApprovedTaskRuntimeError(Case errorCase)
        : CaseError(errorCase, std::string(tasks::errorDescription(errorCase))) {}

    std::string_view errorDescription() const noexcept { return tasks::errorDescription(errorCase()); }

    bool operator==(const ApprovedTaskRuntimeError& other) const noexcept {
        return errorCase() == other.errorCase();
    }
};

} // namespace vesk::tasks
