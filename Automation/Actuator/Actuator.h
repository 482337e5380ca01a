#pragma once

#include "Automation/Actions/ActionOutcome.h"
#include "Automation/Actions/ActionRequest.h"

#include <optional>
#include <string>

namespace vesk::automation {

/// What the action broker needs of the desktop actuator: carry out one
/// request, preview where it would act, and describe the control it would act
/// on. The desktop actuator implements it over the platform's input and
/// accessibility layers; tests use a fake.
class Actuator {
public:
    virtual ~Actuator() = default;

    /// Carries out one approved request. Checks the actuation fence before
    /// any input and before each effect (MacActuationFence): when the caller
    /// no longer owns input or the pre-effect validation refuses, posts
    /// nothing and returns a `failed` outcome. Handler errors (ActuatorError,
    /// CancellationError, platform errors) propagate unchanged. Runs on the
    /// caller's thread.
    virtual ActionOutcome perform(const ActionRequest& request) = 0;

    /// Shows where the request would act (at most the AI cursor moves; the
    /// real pointer does not). Never fails.
    virtual void preview(const ActionRequest& request) = 0;

    /// A short description of the live control or destination the request
    /// would act on, for the approval policy; nothing when none can be read.
    /// Never blocks on the user and never throws.
    virtual std::optional<std::string> confirmationContext(const ActionRequest& request) const = 0;
};

} // namespace vesk::automation
