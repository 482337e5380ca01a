#include "VeskKit/Records/ActionObservationRecord.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const ActionObservationRecord& r) {
    j = J::object();
    j["id"] = r.id;
    j["sessionId"] = r.sessionId;
    json::setOptional(j, "stepId", r.stepId);
    j["seq"] = r.seq;
    j["phase"] = r.phase;
    j["capturedAt"] = r.capturedAt;
    json::setOptional(j, "appBundleId", r.appBundleId);
    json::setOptional(j, "appName", r.appName);
    json::setOptional(j, "windowTitle", r.windowTitle);
    j["observationJson"] = r.observationJson;
    json::setOptional(j, "promptPreview", r.promptPreview);
}

} // namespace

void to_json(nlohmann::json& j, const ActionObservationRecord& record) { encode(j, record); }
void to_json(nlohmann::ordered_json& j, const ActionObservationRecord& record) { encode(j, record); }

void from_json(const nlohmann::json& j, ActionObservationRecord& record) {
    json::expectObject(j);
    ActionObservationRecord r;
    r.id = json::requireString(j, "id");
    r.sessionId = json::requireString(j, "sessionId");
    r.stepId = json::optionalString(j, "stepId");
    r.seq = json::requireInt64(j, "seq");
    r.phase = json::requireString(j, "phase");
    r.capturedAt = json::requireInt64(j, "capturedAt");
    r.appBundleId = json::optionalString(j, "appBundleId");
    r.appName = json::optionalString(j, "appName");
    r.windowTitle = json::optionalString(j, "windowTitle");
    r.observationJson = json::requireString(j, "observationJson");
    r.promptPreview = json::optionalString(j, "promptPreview");
    record = std::move(r);
}

} // namespace vesk::kit
