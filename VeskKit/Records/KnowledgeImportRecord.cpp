#include "VeskKit/Records/KnowledgeImportRecord.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<KnowledgeImportStatus, std::string_view> kKnowledgeImportStatusRaw[] = {
    {KnowledgeImportStatus::processing, "processing"},
    {KnowledgeImportStatus::completed, "completed"},
    {KnowledgeImportStatus::failed, "failed"},
    {KnowledgeImportStatus::cancelled, "cancelled"},
    {KnowledgeImportStatus::undone, "undone"},
};
constexpr json::EnumTable<KnowledgeImportStatus> kKnowledgeImportStatusTable{"KnowledgeImportStatus",
                                                                             kKnowledgeImportStatusRaw};

template <class J>
void encode(J& j, const KnowledgeImportRecord& r) {
    j = J::object();
    j["id"] = r.id;
    j["contentHash"] = r.contentHash;
    j["fileName"] = r.fileName;
    j["fileType"] = r.fileType;
    j["fileSize"] = r.fileSize;
    j["startedAt"] = r.startedAt;
    json::setOptional(j, "completedAt", r.completedAt);
    j["status"] = std::string(toString(r.status));
    j["addedMemories"] = r.addedMemories;
    j["updatedMemories"] = r.updatedMemories;
    j["addedProfileFacts"] = r.addedProfileFacts;
    j["updatedProfileFacts"] = r.updatedProfileFacts;
    j["duplicatesSkipped"] = r.duplicatesSkipped;
    j["irrelevantSkipped"] = r.irrelevantSkipped;
    json::setOptional(j, "errorMessage", r.errorMessage);
}

} // namespace

std::string_view toString(KnowledgeImportStatus status) { return kKnowledgeImportStatusTable.toString(status); }
std::optional<KnowledgeImportStatus> knowledgeImportStatusFromString(std::string_view raw) {
    return kKnowledgeImportStatusTable.fromString(raw);
}

void to_json(nlohmann::json& j, KnowledgeImportStatus status) {
    j = json::encodeEnum(status, kKnowledgeImportStatusTable);
}
void from_json(const nlohmann::json& j, KnowledgeImportStatus& status) {
    status = json::decodeEnum(j, kKnowledgeImportStatusTable);
}

KnowledgeImportRecord KnowledgeImportRecord::started(std::string contentHash, std::string fileName,
                                                     std::string fileType, std::int64_t fileSize, Date now) {
    KnowledgeImportRecord r;
    r.id = UUIDv7::generate(now);
    r.contentHash = std::move(contentHash);
    r.fileName = std::move(fileName);
    r.fileType = std::move(fileType);
    r.fileSize = fileSize;
    r.startedAt = now.unixMillis();
    return r;
}

void to_json(nlohmann::json& j, const KnowledgeImportRecord& record) { encode(j, record); }
void to_json(nlohmann::ordered_json& j, const KnowledgeImportRecord& record) { encode(j, record); }

void from_json(const nlohmann::json& j, KnowledgeImportRecord& record) {
    json::expectObject(j);
    KnowledgeImportRecord r;
    r.id = json::requireString(j, "id");
    r.contentHash = json::requireString(j, "contentHash");
    r.fileName = json::requireString(j, "fileName");
    r.fileType = json::requireString(j, "fileType");
    r.fileSize = json::requireInt64(j, "fileSize");
    r.startedAt = json::requireInt64(j, "startedAt");
    r.completedAt = json::optionalInt64(j, "completedAt");
    r.status = json::requireEnum(j, "status", kKnowledgeImportStatusTable);
    r.addedMemories = json::requireInt64(j, "addedMemories");
    r.updatedMemories = json::requireInt64(j, "updatedMemories");
    r.addedProfileFacts = json::requireInt64(j, "addedProfileFacts");
    r.updatedProfileFacts = json::requireInt64(j, "updatedProfileFacts");
    r.duplicatesSkipped = json::requireInt64(j, "duplicatesSkipped");
    r.irrelevantSkipped = json::requireInt64(j, "irrelevantSkipped");
    r.errorMessage = json::optionalString(j, "errorMessage");
    record = std::move(r);
}

} // namespace vesk::kit
