#pragma once

// Raised when source evidence that a turn's context rests on no longer holds
// (a source changed or went away while the turn worked). Only the error
// stands here so far, for the ask turn's failure classifier; the evidence
// checks that raise it come with the turn policies.

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::agent {

/// The cases of ContextEvidenceInvalidation (one).
enum class ContextEvidenceInvalidationCase { invalidated };
inline constexpr std::pair<ContextEvidenceInvalidationCase, std::string_view> kContextEvidenceInvalidationCaseRaw[] = {
    {ContextEvidenceInvalidationCase::invalidated, "invalidated"},
};
constexpr std::string_view toString(ContextEvidenceInvalidationCase errorCase) {
    return rawCode(kContextEvidenceInvalidationCaseRaw, errorCase);
}

class ContextEvidenceInvalidation : public CaseError<ContextEvidenceInvalidationCase> {
public:
    /// `validation` names the source-evidence check that failed.
    explicit ContextEvidenceInvalidation(std::string validation);

    const std::string& validation() const noexcept { return validation_; }

private:
    std::string validation_;
};

} // namespace vesk::agent
