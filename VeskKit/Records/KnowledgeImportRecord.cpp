#include "VeskKit/Records/KnowledgeImportRecord.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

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
constexpr json::EnumTable<KnowledgeImportStatus> kKnowledgeImportStatusTable{
    kKnowledgeImportStatusCoder.typeName, kKnowledgeImportStatusRaw};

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

void to_json(nlohmann::json& j, const KnowledgeImportRecord& record) { json::encodeFields(j, record); }
void to_json(nlohmann::ordered_json& j, const KnowledgeImportRecord& record) { json::encodeFields(j, record); }

void from_json(const nlohmann::json& j, KnowledgeImportRecord& record) { json::decodeFields(j, record); }

} // namespace vesk::kit
