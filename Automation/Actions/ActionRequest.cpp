#include "Automation/Actions/ActionRequest.h"

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vesk::automation {

namespace {

constexpr std::pair<ActionKind, std::string_view> kKindRaw[] = {
    {ActionKind::moveMouse, "moveMouse"},
    {ActionKind::click, "click"},
    {ActionKind::doubleClick, "doubleClick"},
    {ActionKind::clickMenu, "clickMenu"},
    {ActionKind::scroll, "scroll"},
    {ActionKind::drag, "drag"},
    {ActionKind::typeText, "typeText"},
    {ActionKind::keyShortcut, "keyShortcut"},
    {ActionKind::wait, "wait"},
    {ActionKind::openApp, "openApp"},
    {ActionKind::revealURL, "revealURL"},
    {ActionKind::openLocalFile, "openLocalFile"},
    {ActionKind::playSpotify, "playSpotify"},
    {ActionKind::applyFileChanges, "applyFileChanges"},
    {ActionKind::runShell, "runShell"},
    {ActionKind::runAppleScript, "runAppleScript"},
};
constexpr json::EnumTable<ActionKind> kKindTable{"ActionKind", kKindRaw};

constexpr std::pair<ActionAuthorization, std::string_view> kAuthorizationRaw[] = {
    {ActionAuthorization::requiresApproval, "requiresApproval"},
    {ActionAuthorization::requiresExactApproval, "requiresExactApproval"},
    {ActionAuthorization::explicitLowRiskNavigation, "explicitLowRiskNavigation"},
    {ActionAuthorization::explicitLowRiskMediaControl, "explicitLowRiskMediaControl"},
    {ActionAuthorization::userRequestedTask, "userRequestedTask"},
};
constexpr json::EnumTable<ActionAuthorization> kAuthorizationTable{"ActionAuthorization", kAuthorizationRaw};

/// A coordinate truncated toward zero; a value that is not finite or beyond
/// the 64-bit range gives nothing.
std::optional<std::string> coordinate(double value) {
    const double truncated = std::trunc(value);
    if (!std::isfinite(truncated) || truncated >= 9223372036854775807.0 || truncated < -9223372036854775808.0) {
        return std::nullopt;
    }
    return std::to_string(static_cast<std::int64_t>(truncated));
}

} // namespace

std::string_view toString(ActionKind value) { return kKindTable.toString(value); }
std::optional<ActionKind> actionKindFromString(std::string_view raw) { return kKindTable.fromString(raw); }
std::string_view toString(ActionAuthorization value) { return kAuthorizationTable.toString(value); }
std::optional<ActionAuthorization> actionAuthorizationFromString(std::string_view raw) {
    return kAuthorizationTable.fromString(raw);
}

std::string UIElementTarget::friendlyRole(std::string_view role) {
    if (role == "AXButton") return "button";
    if (role == "AXTextField" || role == "AXTextArea") return "text field";
    if (role == "AXLink") return "link";
    if (role == "AXMenuItem") return "menu item";
    if (role == "AXCheckBox") return "checkbox";
    if (role.starts_with("AX")) return text::lowercased(role.substr(2));
    return std::string(role);
}

std::string UIElementTarget::readableDescription() const {
    if (title && role) return friendlyRole(*role) + " \u201C" + *title + "\u201D";
    if (title) return "\u201C" + *title + "\u201D";
    if (point) {
        // A point that cannot be written as whole numbers falls through to
        // the role or the focused element.
        const auto x = coordinate(point->x);
        const auto y = coordinate(point->y);
        if (x && y) return "point (" + *x + ", " + *y + ")";
    }
    if (role) return friendlyRole(*role);
    return "the focused element";
}

ActionRequest::ActionRequest(ActionKind kind, std::optional<UIElementTarget> target, std::optional<std::string> text,
                             std::optional<std::string> reason, std::optional<std::string> approvalDetail,
                             ActionAuthorization authorization, std::optional<std::string> id)
    : id(id ? std::move(*id) : UUID::random().uuidString()),
      kind(kind),
      target(std::move(target)),
      text(std::move(text)),
      reason(std::move(reason)),
      approvalDetail(std::move(approvalDetail)),
      authorization(authorization) {}

bool ActionRequest::targetsSecureTextField() const {
    return kind == ActionKind::typeText && target && target->role == kSecureTextFieldRole;
}

void to_json(nlohmann::json& j, const UIElementTarget& value) {
    j = json::Value::object();
    json::setOptional(j, "appBundleId", value.appBundleId);
    json::setOptional(j, "role", value.role);
    json::setOptional(j, "title", value.title);
    json::setOptional(j, "point", value.point, [](const Point& p) { return perception::PointCoder{}.toJson(p); });
    json::setOptional(j, "endPoint", value.endPoint,
                      [](const Point& p) { return perception::PointCoder{}.toJson(p); });
    json::setOptional(j, "elementReference", value.elementReference);
}

void from_json(const nlohmann::json& j, UIElementTarget& value) {
    json::expectObject(j);
    const auto readPoint = [](const json::Value& v) { return perception::PointCoder{}.fromJson(v); };
    UIElementTarget read;
    read.appBundleId = json::optionalString(j, "appBundleId");
    read.role = json::optionalString(j, "role");
    read.title = json::optionalString(j, "title");
    read.point = json::optionalWith(j, "point", readPoint);
    read.endPoint = json::optionalWith(j, "endPoint", readPoint);
    read.elementReference = json::optionalAs<ObservationElementReference>(j, "elementReference");
    value = std::move(read);
}

void to_json(nlohmann::json& j, const ActionRequest& value) {
    j = json::Value::object();
    j["id"] = value.id;
    j["kind"] = json::encodeEnum(value.kind, kKindTable);
    json::setOptional(j, "target", value.target);
    json::setOptional(j, "text", value.text);
    json::setOptional(j, "textEdit", value.textEdit);
    json::setOptional(j, "reason", value.reason);
    json::setOptional(j, "approvalDetail", value.approvalDetail);
    j["authorization"] = json::encodeEnum(value.authorization, kAuthorizationTable);
}

void from_json(const nlohmann::json& j, ActionRequest& value) {
    json::expectObject(j);
    ActionRequest read;
    read.id = json::requireString(j, "id");
    read.kind = json::requireEnum(j, "kind", kKindTable);
    read.target = json::optionalAs<UIElementTarget>(j, "target");
    read.text = json::optionalString(j, "text");
    read.textEdit = json::optionalAs<SmallTextEdit>(j, "textEdit");
    read.reason = json::optionalString(j, "reason");
    read.approvalDetail = json::optionalString(j, "approvalDetail");
    read.authorization = json::optionalEnum(j, "authorization", kAuthorizationTable)
                             .value_or(ActionAuthorization::requiresApproval);
    value = std::move(read);
}

} // namespace vesk::automation
