#include "Automation/Actuator/ActuatorError.h"

#include "Base/Text/Characters.h"

namespace vesk::automation {

ActuatorError ActuatorError::automationPermissionDenied(std::string_view appName) {
    return {Case::automationPermissionDenied, "Allow AskTavren to control " + std::string(appName) +
                                                  " in System Settings > Privacy & Security > Automation."};
}

ActuatorError ActuatorError::targetNotFound(std::string_view what) {
    return {Case::targetNotFound, "Could not find " + std::string(what) + " on screen."};
}

ActuatorError ActuatorError::unsupportedAction(std::string_view actionName) {
    return {Case::unsupportedAction, "The " + std::string(actionName) + " action requires its dedicated executor."};
}

ActuatorError ActuatorError::shellFailed(std::int32_t status, std::string_view output) {
    return {Case::shellFailed, "Command exited " + std::to_string(status) + ": " + text::prefix(output, 200)};
}

ActuatorError ActuatorError::notTrusted() {
    return {Case::notTrusted,
            "Allow Ask Tavren in System Settings > Privacy & Security > Accessibility, then try again. If it is "
            "already enabled, turn it off and on for the installed app."};
}

ActuatorError ActuatorError::shellTimedOut() { return {Case::shellTimedOut, "Command timed out."}; }

} // namespace vesk::automation
