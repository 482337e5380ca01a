#include "Automation/Broker/ActionAudit.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"

#include <algorithm>

namespace vesk::automation {

std::string ActionAuditEvent::forOutcome(const ActionOutcome& outcome) {
    return "action_" + std::string(toString(outcome.status));
}

AuditDetail::AuditDetail(const ActionRequest& request, ActionClassifier::Decision decision,
                         const std::optional<ActionOutcome>& outcome)
    : actionId(request.id),
      kind(toString(request.kind)),
      summary(request.summary()),
      decision(toString(decision)) {
    if (request.target) {
        targetAppBundleId = request.target->appBundleId;
        targetRole = request.target->role;
        targetTitle = request.target->title;
    }
    if (outcome) {
        this->outcome = std::string(toString(outcome->status));
        detail = outcome->detail;
    }
}

std::optional<std::string> AuditDetail::encoded() const {
    json::Value j = json::Value::object();
    j["actionId"] = actionId;
    j["kind"] = kind;
    j["summary"] = summary;
    json::setOptional(j, "targetAppBundleId", targetAppBundleId);
    json::setOptional(j, "targetRole", targetRole);
    json::setOptional(j, "targetTitle", targetTitle);
    j["decision"] = decision;
    json::setOptional(j, "outcome", outcome);
    json::setOptional(j, "detail", detail);
    try {
        return json::write(j, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

kit::AuditLogEntry actionAuditEntry(std::string_view event, const ActionRequest& request,
                                    ActionClassifier::Decision decision, const std::optional<ActionOutcome>& outcome,
                                    Date now) {
    return kit::AuditLogEntry(UUIDv7::generate(now), now.unixMillis(), std::string(event), std::nullopt, {},
                              AuditDetail(request, decision, outcome).encoded());
}

void recordStageTiming(kit::DeveloperDiagnostics& diagnostics, const Clock& clock, std::string_view stage,
                       ActionKind kind, std::chrono::nanoseconds started) {
    const auto elapsed = std::max(clock.monotonicNow() - started, std::chrono::nanoseconds(0));
    const std::string detail = "stage=" + std::string(stage) + " kind=" + std::string(toString(kind));
    diagnostics.record(kit::DeveloperTraceEvent(clock.now(), kit::DeveloperTraceStage::action, "Action phase timing",
                                                detail,
                                                {{"elapsed_ms", std::chrono::duration<double, std::milli>(elapsed).count()}}));
}

} // namespace vesk::automation
