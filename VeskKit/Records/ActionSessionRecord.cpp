#include "VeskKit/Records/ActionSessionRecord.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const ActionSessionRecord& r) {
    j = J::object();
    j["id"] = r.id;
    json::setOptional(j, "threadId", r.threadId);
    json::setOptional(j, "userUtterance", r.userUtterance);
    j["status"] = r.status;
    json::setOptional(j, "riskTier", r.riskTier);
    j["createdAt"] = r.createdAt;
    j["updatedAt"] = r.updatedAt;
    j["approvalMode"] = r.approvalMode;
    json::setOptional(j, "meta", r.meta);
}

} // namespace

void to_json(nlohmann::json& j, const ActionSessionRecord& record) { encode(j, record); }
void to_json(nlohmann::ordered_json& j, const ActionSessionRecord& record) { encode(j, record); }

void from_json(const nlohmann::json& j, ActionSessionRecord& record) {
    json::expectObject(j);
    ActionSessionRecord r;
    r.id = json::requireString(j, "id");
    r.threadId = json::optionalString(j, "threadId");
    r.userUtterance = json::optionalString(j, "userUtterance");
    r.status = json::requireString(j, "status");
    r.riskTier = json::optionalInt64(j, "riskTier");
    r.createdAt = json::requireInt64(j, "createdAt");
    r.updatedAt = json::requireInt64(j, "updatedAt");
    r.approvalMode = json::requireString(j, "approvalMode");
    r.meta = json::optionalString(j, "meta");
    record = std::move(r);
}

} // namespace vesk::kit
