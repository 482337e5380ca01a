#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::tasks {

/// The cases of GeneralTaskStoreError, in declaration order.
enum class GeneralTaskStoreErrorCase {
    missingTask,
    duplicateTask,
    staleRevision,
    invalidTransition,
    invalidGrant,
    reusedCommandID,
    corruptRecord,
    duplicateEffect,
    missingEffect,
    stalePermit,
    budgetExceeded,
    missingStep,
    missingResult,
};

inline constexpr std::pair<GeneralTaskStoreErrorCase, std::string_view> kGeneralTaskStoreErrorCaseRaw[] = {
    {GeneralTaskStoreErrorCase::missingTask, "missingTask"},
    {GeneralTaskStoreErrorCase::duplicateTask, "duplicateTask"},
    {GeneralTaskStoreErrorCase::staleRevision, "staleRevision"},
    {GeneralTaskStoreErrorCase::invalidTransition, "invalidTransition"},
    {GeneralTaskStoreErrorCase::invalidGrant, "invalidGrant"},
    {GeneralTaskStoreErrorCase::reusedCommandID, "reusedCommandID"},
    {GeneralTaskStoreErrorCase::corruptRecord, "corruptRecord"},
    {GeneralTaskStoreErrorCase::duplicateEffect, "duplicateEffect"},
    {GeneralTaskStoreErrorCase::missingEffect, "missingEffect"},
    {GeneralTaskStoreErrorCase::stalePermit, "stalePermit"},
    {GeneralTaskStoreErrorCase::budgetExceeded, "budgetExceeded"},
    {GeneralTaskStoreErrorCase::missingStep, "missingStep"},
    {GeneralTaskStoreErrorCase::missingResult, "missingResult"},
};

constexpr std::string_view toString(GeneralTaskStoreErrorCase errorCase) {
    return rawCode(kGeneralTaskStoreErrorCaseRaw, errorCase);
}

/// The error of the general task layer's stores. No payload and no user
/// text: callers choose what to show. `what()` is the raw code. Equal when
/// the cases are.
class GeneralTaskStoreError : public vesk::CaseError<GeneralTaskStoreErrorCase> {
public:
    explicit GeneralTaskStoreError(Case errorCase) : CaseError(errorCase, std::string(toString(errorCase))) {}

    bool operator==(const GeneralTaskStoreError& other) const noexcept {
        return errorCase() == other.errorCase();
    }
};

} // namespace vesk::tasks
