#pragma once

#include "Base/Core/Error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::automation {

enum class ActuatorErrorCase {
    automationPermissionDenied,
    targetNotFound,
    unsupportedAction,
    shellFailed,
    notTrusted,
    shellTimedOut,
};

inline constexpr std::pair<ActuatorErrorCase, std::string_view> kActuatorErrorCaseRaw[] = {
    {ActuatorErrorCase::automationPermissionDenied, "automation_permission_denied"},
    {ActuatorErrorCase::targetNotFound, "target_not_found"},
    {ActuatorErrorCase::unsupportedAction, "unsupported_action"},
    {ActuatorErrorCase::shellFailed, "shell_failed"},
    {ActuatorErrorCase::notTrusted, "not_trusted"},
    {ActuatorErrorCase::shellTimedOut, "shell_timed_out"},
};
constexpr std::string_view toString(ActuatorErrorCase errorCase) { return rawCode(kActuatorErrorCaseRaw, errorCase); }

/// A failure of the desktop actuator's handlers. `what()` is the
/// user-facing description; the broker shows it unchanged for the two
/// permission cases and replaces the others with the request's own failure
/// sentence.
class ActuatorError : public CaseError<ActuatorErrorCase> {
public:
    /// "Allow AskTavren to control <app> in System Settings > ..."
    static ActuatorError automationPermissionDenied(std::string_view appName);
    /// "Could not find <what> on screen."
    static ActuatorError targetNotFound(std::string_view what);
    /// "The <name> action requires its dedicated executor."
    static ActuatorError unsupportedAction(std::string_view actionName);
    /// "Command exited <status>: " and the first 200 characters of the output.
    static ActuatorError shellFailed(std::int32_t status, std::string_view output);
    static ActuatorError notTrusted();
    static ActuatorError shellTimedOut();

private:
    ActuatorError(Case errorCase, const std::string& description) : CaseError(errorCase, description) {}
};

} // namespace vesk::automation
