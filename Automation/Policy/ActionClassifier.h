#pragma once

#include "Automation/Actions/ActionRequest.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// The approval policy of every effect on the desktop: whether a request may
/// run at once, needs the user's approval, or is refused. Stateless and pure:
/// the same request and observed context give the same decision; nothing is
/// read from the screen, the disk or the clock. All rules are fixed tables;
/// English and Norwegian words side by side, matched against text folded
/// case- and diacritic-insensitively under "en_US_POSIX".
class ActionClassifier {
public:
    enum class Decision { allow, ask, deny };

    /// The decision for a request and the text observed around its target.
    Decision classify(const ActionRequest& request, const std::optional<std::string>& observedContext) const;

    /// Whether the request is low-risk enough to run without approval, before
    /// any look at its words.
    static bool canExecuteImmediately(const ActionRequest& request);
    /// Whether the request's target, words or context make approval necessary.
    static bool requiresConfirmation(const ActionRequest& request, const std::optional<std::string>& observedContext);
    /// The vetting of one shell command line: denied patterns first, then any
    /// shell operator (a line break included) asks, then the allow list.
    Decision classifyShell(std::string_view command) const;
};

/// Raw values "allow", "ask", "deny".
std::string_view toString(ActionClassifier::Decision value);
std::optional<ActionClassifier::Decision> actionDecisionFromString(std::string_view raw);

} // namespace vesk::automation
