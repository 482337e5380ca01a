#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// How the import of one file stands. Each raw value equals its case name.
enum class KnowledgeImportStatus {
    processing,  ///< running; every record starts here
    completed,   ///< finished
    failed,      ///< failed
    cancelled,   ///< cancelled
    undone,      ///< rolled back by the memory database
};

/// Every status, in declaration order.
inline constexpr std::array kAllKnowledgeImportStatuses{
    KnowledgeImportStatus::processing, KnowledgeImportStatus::completed, KnowledgeImportStatus::failed,
    KnowledgeImportStatus::cancelled,  KnowledgeImportStatus::undone,
};

std::string_view toString(KnowledgeImportStatus status);
std::optional<KnowledgeImportStatus> knowledgeImportStatusFromString(std::string_view raw);

void to_json(nlohmann::json& j, KnowledgeImportStatus status);
void from_json(const nlohmann::json& j, KnowledgeImportStatus& status);

/// The bookkeeping record of one imported file. Times are Unix milliseconds.
///
/// JSON: the field names are the keys (camelCase; snake case belongs only to
/// the database columns), in declaration order; `completedAt` and
/// `errorMessage` are left out when absent and read as absent when missing or
/// null; every count is required (a missing count is an error, not zero); a
/// `status` outside the raw values fails the whole record; unknown keys are
/// ignored.
struct KnowledgeImportRecord {
    std::string id;
    /// Hash of the file's content; completed imports are looked up by it.
    std::string contentHash;
    std::string fileName;
    /// The file's type as the importer names it.
    std::string fileType;
    std::int64_t fileSize = 0;
    std::int64_t startedAt = 0;
    std::optional<std::int64_t> completedAt;
    KnowledgeImportStatus status = KnowledgeImportStatus::processing;
    std::int64_t addedMemories = 0;
    std::int64_t updatedMemories = 0;
    std::int64_t addedProfileFacts = 0;
    std::int64_t updatedProfileFacts = 0;
    std::int64_t duplicatesSkipped = 0;
    std::int64_t irrelevantSkipped = 0;
    /// A message for the user when the import did not succeed.
    std::optional<std::string> errorMessage;

    /// A newly started import as the importer creates it: a fresh
    /// time-ordered identifier for `now`, `startedAt` = `now` in milliseconds
    /// (rounded half away from zero), status processing, every count 0, no
    /// completion time and no error message.
    static KnowledgeImportRecord started(std::string contentHash, std::string fileName, std::string fileType,
                                         std::int64_t fileSize, Date now);

    bool operator==(const KnowledgeImportRecord&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<KnowledgeImportStatus> kKnowledgeImportStatusCoder{"KnowledgeImportStatus", toString, knowledgeImportStatusFromString};

constexpr auto KnowledgeImportRecord::fields() {
    return json::fieldList(
        json::field("id", &KnowledgeImportRecord::id),
        json::field("contentHash", &KnowledgeImportRecord::contentHash),
        json::field("fileName", &KnowledgeImportRecord::fileName),
        json::field("fileType", &KnowledgeImportRecord::fileType),
        json::field("fileSize", &KnowledgeImportRecord::fileSize),
        json::field("startedAt", &KnowledgeImportRecord::startedAt),
        json::field("completedAt", &KnowledgeImportRecord::completedAt),
        json::field("status", &KnowledgeImportRecord::status, kKnowledgeImportStatusCoder),
        json::field("addedMemories", &KnowledgeImportRecord::addedMemories),
        json::field("updatedMemories", &KnowledgeImportRecord::updatedMemories),
        json::field("addedProfileFacts", &KnowledgeImportRecord::addedProfileFacts),
        json::field("updatedProfileFacts", &KnowledgeImportRecord::updatedProfileFacts),
        json::field("duplicatesSkipped", &KnowledgeImportRecord::duplicatesSkipped),
        json::field("irrelevantSkipped", &KnowledgeImportRecord::irrelevantSkipped),
        json::field("errorMessage", &KnowledgeImportRecord::errorMessage));
}

void to_json(nlohmann::json& j, const KnowledgeImportRecord& record);
void to_json(nlohmann::ordered_json& j, const KnowledgeImportRecord& record);
void from_json(const nlohmann::json& j, KnowledgeImportRecord& record);

} // namespace vesk::kit
