#pragma once

#include "Automation/Actions/ActionBindings.h"
#include "Automation/Actions/FoundFileOpeningCapability.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "VeskKit/Policies/Writing/WritingSurface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

using perception::Point;

/// What kind of effect a request asks for. Raw value = name.
enum class ActionKind {
    moveMouse,
    click,
    doubleClick,
    clickMenu,
    scroll,
    drag,
    typeText,
    keyShortcut,
    wait,
    openApp,
    revealURL,
    openLocalFile,
    playSpotify,
    applyFileChanges,
    runShell,
    runAppleScript,
};

/// How the caller authorised a request. Raw value = name. Only
/// `requiresExactApproval` and `userRequestedTask` change the approval
/// policy's decision.
enum class ActionAuthorization {
    requiresApproval,
    requiresExactApproval,
    explicitLowRiskNavigation,
    explicitLowRiskMediaControl,
    userRequestedTask,
};

std::string_view toString(ActionKind value);
std::optional<ActionKind> actionKindFromString(std::string_view raw);
std::string_view toString(ActionAuthorization value);
std::optional<ActionAuthorization> actionAuthorizationFromString(std::string_view raw);

inline constexpr json::EnumCoder<ActionKind> kActionKindCoder{"ActionKind", toString, actionKindFromString};

/// The role of a password field: text typed into it is never shown or kept.
inline constexpr std::string_view kSecureTextFieldRole = "AXSecureTextField";

/// Where an action applies. Every field may be absent. JSON: the six coded
/// fields, each only when present; the binding is never written.
struct UIElementTarget {
    std::optional<std::string> appBundleId;
    /// Accessibility role, such as "AXButton".
    std::optional<std::string> role;
    /// Title or label as the caller saw it.
    std::optional<std::string> title;
    /// A screen position in global top-left points; the start of a drag.
    std::optional<Point> point;
    /// The end of a drag.
    std::optional<Point> endPoint;
    std::optional<ObservationElementReference> elementReference;
    ObservedElementBindingRef localBinding;

    /// A short phrase for summaries and messages: the friendly role and the
    /// title in curly quotes, the title alone, "point (x, y)" (truncated), the
    /// friendly role, or "the focused element".
    std::string readableDescription() const;
    /// Words for an accessibility role ("AXButton" -> "button", "AXRow" ->
    /// "row"); a role without the "AX" prefix is returned unchanged.
    static std::string friendlyRole(std::string_view role);

    bool operator==(const UIElementTarget&) const = default;
};

/// A check that the submitter's work is still current, called just before
/// execution from any thread. Never takes part in equality.
struct ExecutionValidityCheck {
    std::function<bool()> check;
    bool operator==(const ExecutionValidityCheck&) const noexcept { return true; }
};

/// The title and optional safety detail of an approval card.
struct ActionApprovalPresentation {
    std::string title;
    std::optional<std::string> safetyDetail;
    bool operator==(const ActionApprovalPresentation&) const = default;
};

/// One effect on the desktop that something in the system wants carried out.
/// Coded fields travel as JSON inside computer-use steps and snapshots; the
/// fields that bind it to live things in this process (the lease, a draft
/// field, a check, an app identity, a pinned process, a file capability) are
/// never written, read back at their defaults and, except the check, take
/// part in equality.
///
/// JSON: "id", "kind", then "target", "text", "textEdit", "reason",
/// "approvalDetail" only when present, and "authorization" always. Reading
/// requires "id" and "kind"; a missing or null "authorization" reads as
/// `requiresApproval`; an unknown kind or authorization fails.
struct ActionRequest {
    /// A new random UUID in upper-case hyphenated form unless given.
    std::string id;
    ActionKind kind = ActionKind::wait;
    std::optional<UIElementTarget> target;
    /// The kind's text argument (URL, command, text to type ...).
    std::optional<std::string> text;
    std::optional<SmallTextEdit> textEdit;
    std::optional<std::string> reason;
    std::optional<std::string> approvalDetail;
    /// The GUI lease the request runs under.
    std::optional<std::string> guiLeaseID;
    /// The compose field a draft is delivered into; makes this a draft delivery.
    std::optional<kit::WritingSurface> localWritingTarget;
    bool localDraftReplacement = false;
    ExecutionValidityCheck localExecutionValidity;
    std::optional<NavigationApplicationIdentity> localNavigationIdentity;
    std::optional<std::int32_t> localTargetProcessIdentifier;
    std::optional<FoundFileOpeningCapability> localFoundFile;
    ActionAuthorization authorization = ActionAuthorization::requiresApproval;

    /// An empty request, for decoding.
    ActionRequest() = default;
    ActionRequest(ActionKind kind, std::optional<UIElementTarget> target, std::optional<std::string> text,
                  std::optional<std::string> reason, std::optional<std::string> approvalDetail,
                  ActionAuthorization authorization, std::optional<std::string> id = std::nullopt);

    /// True for typing into a password field: its text is redacted from
    /// every summary, approval text and audit entry.
    bool targetsSecureTextField() const;

    // ---- texts (pure, computed on demand) -----------------------------------

    /// One short line for logs, the audit and the planner's step history.
    std::string summary() const;
    /// The approval card's title and safety detail.
    ActionApprovalPresentation approvalPresentation() const;
    /// The sentence of a failed outcome when carrying the request out threw.
    std::string consumerFailureMessage() const;
    /// Line feeds to spaces; beyond `limit` characters, the first `limit`
    /// followed by "…".
    static std::string clip(std::string_view text, std::int64_t limit);

    bool operator==(const ActionRequest&) const = default;
};

/// What stands in for text typed into a password field.
inline constexpr std::string_view kRedactedSecureText = "[hidden secure text]";

void to_json(nlohmann::json& j, const UIElementTarget& value);
void from_json(const nlohmann::json& j, UIElementTarget& value);
void to_json(nlohmann::json& j, const ActionRequest& value);
void from_json(const nlohmann::json& j, ActionRequest& value);

} // namespace vesk::automation
