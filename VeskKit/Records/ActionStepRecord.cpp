#include "VeskKit/Records/ActionStepRecord.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const ActionStepRecord& r) {
    j = J::object();
    j["id"] = r.id;
    j["sessionId"] = r.sessionId;
    j["seq"] = r.seq;
    j["kind"] = r.kind;
    json::setOptional(j, "target", r.target);
    json::setOptional(j, "textPreview", r.textPreview);
    json::setOptional(j, "reason", r.reason);
    j["decision"] = r.decision;
    j["status"] = r.status;
    j["requestedAt"] = r.requestedAt;
    json::setOptional(j, "approvedAt", r.approvedAt);
    json::setOptional(j, "executedAt", r.executedAt);
    json::setOptional(j, "outcome", r.outcome);
    json::setOptional(j, "auditLogId", r.auditLogId);
}

} // namespace

std::string ActionStepRecord::makeTextPreview(std::string_view text) {
    std::string flat(text);
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const std::size_t cut = text::characterOffset(flat, kTextPreviewLimit);
    if (cut == flat.size()) return flat;
    flat.resize(cut);
    flat += "\u2026";
    return flat;
}

void to_json(nlohmann::json& j, const ActionStepRecord& record) { encode(j, record); }
void to_json(nlohmann::ordered_json& j, const ActionStepRecord& record) { encode(j, record); }

void from_json(const nlohmann::json& j, ActionStepRecord& record) {
    json::expectObject(j);
    ActionStepRecord r;
    r.id = json::requireString(j, "id");
    r.sessionId = json::requireString(j, "sessionId");
    r.seq = json::requireInt64(j, "seq");
    r.kind = json::requireString(j, "kind");
    r.target = json::optionalString(j, "target");
    r.textPreview = json::optionalString(j, "textPreview");
    r.reason = json::optionalString(j, "reason");
    r.decision = json::requireString(j, "decision");
    r.status = json::requireString(j, "status");
    r.requestedAt = json::requireInt64(j, "requestedAt");
    r.approvedAt = json::optionalInt64(j, "approvedAt");
    r.executedAt = json::optionalInt64(j, "executedAt");
    r.outcome = json::optionalString(j, "outcome");
    r.auditLogId = json::optionalString(j, "auditLogId");
    record = std::move(r);
}

} // namespace vesk::kit
