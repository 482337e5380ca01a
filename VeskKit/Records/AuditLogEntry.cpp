#include "VeskKit/Records/AuditLogEntry.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const AuditLogEntry& e) {
    j = J::object();
    j["id"] = e.id;
    j["ts"] = e.ts;
    j["event"] = e.event;
    json::setOptional(j, "model", e.model);
    j["dataCategories"] = e.dataCategories;
    json::setOptional(j, "detail", e.detail);
}

} // namespace

void to_json(nlohmann::json& j, const AuditLogEntry& entry) { encode(j, entry); }
void to_json(nlohmann::ordered_json& j, const AuditLogEntry& entry) { encode(j, entry); }

void from_json(const nlohmann::json& j, AuditLogEntry& entry) {
    json::expectObject(j);
    // Every field is read before anything is assigned, so a failure leaves
    // `entry` as it was.
    std::string id = json::requireString(j, "id");
    std::int64_t ts = json::requireInt64(j, "ts");
    std::string event = json::requireString(j, "event");
    std::optional<std::string> model = json::optionalString(j, "model");
    std::vector<std::string> dataCategories = json::requireList<std::string>(j, "dataCategories");
    std::optional<std::string> detail = json::optionalString(j, "detail");
    entry.id = std::move(id);
    entry.ts = ts;
    entry.event = std::move(event);
    entry.model = std::move(model);
    entry.dataCategories = std::move(dataCategories);
    entry.detail = std::move(detail);
}

} // namespace vesk::kit
