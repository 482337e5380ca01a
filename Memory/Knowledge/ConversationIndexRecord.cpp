#include "Memory/Knowledge/ConversationIndexRecord.h"

#include "Base/Json/Coding.h"

namespace vesk::memory {

void to_json(nlohmann::json& j, const ConversationIndexRecord& record) {
    j = nlohmann::json::object();
    j["threadId"] = record.threadId;
    j["summary"] = record.summary;
    j["keywords"] = record.keywords;
    j["updatedAt"] = record.updatedAt;
    json::setOptional(j, "meta", record.meta);
}

void from_json(const nlohmann::json& j, ConversationIndexRecord& record) {
    json::expectObject(j);
    ConversationIndexRecord r;
    r.threadId = json::requireString(j, "threadId");
    r.summary = json::requireString(j, "summary");
    r.keywords = json::requireString(j, "keywords");
    r.updatedAt = json::requireInt64(j, "updatedAt");
    r.meta = json::optionalString(j, "meta");
    record = std::move(r);
}

} // namespace vesk::memory
