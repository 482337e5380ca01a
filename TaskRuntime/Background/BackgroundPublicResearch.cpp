#include "TaskRuntime/Background/BackgroundPublicResearch.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <algorithm>
#include <utility>

namespace vesk::tasks {

namespace {

using Receipt = BackgroundPublicResearchReceipt;

constexpr std::pair<Receipt::Kind, std::string_view> kKindRaw[] = {
    {Receipt::Kind::search, "search"},
    {Receipt::Kind::page, "page"},
};
constexpr json::EnumTable<Receipt::Kind> kKindTable{"Kind", kKindRaw};

constexpr std::pair<Receipt::Status, std::string_view> kStatusRaw[] = {
    {Receipt::Status::dispatched, "dispatched"},
    {Receipt::Status::received, "received"},
};
constexpr json::EnumTable<Receipt::Status> kStatusTable{"Status", kStatusRaw};

} // namespace

std::string_view toString(Receipt::Kind kind) { return kKindTable.toString(kind); }
std::string_view toString(Receipt::Status status) { return kStatusTable.toString(status); }
void to_json(nlohmann::json& j, const Receipt::Kind& value) { j = json::encodeEnum(value, kKindTable); }
void from_json(const nlohmann::json& j, Receipt::Kind& value) { value = json::decodeEnum(j, kKindTable); }
void to_json(nlohmann::json& j, const Receipt::Status& value) { j = json::encodeEnum(value, kStatusTable); }
void from_json(const nlohmann::json& j, Receipt::Status& value) { value = json::decodeEnum(j, kStatusTable); }

BackgroundPublicResearchScope BackgroundPublicResearchScope::make(
    std::string literalPublicClause, std::string originatingRequestSHA256, std::optional<std::string> topicID,
    std::optional<UUID> topicEvidenceSnapshotID, std::optional<std::string> topicEvidenceSHA256,
    std::vector<Query> queries, std::vector<std::string> literalSourceURLs) {
    BackgroundPublicResearchScope scope;
    scope.version = 1;
    scope.literalPublicClause = std::move(literalPublicClause);
    scope.originatingRequestSHA256 = std::move(originatingRequestSHA256);
    scope.derivationRuleVersion = 1;
    scope.topicID = std::move(topicID);
    scope.topicEvidenceSnapshotID = topicEvidenceSnapshotID;
    scope.topicEvidenceSHA256 = std::move(topicEvidenceSHA256);
    scope.queries = std::move(queries);
    scope.literalSourceURLs = std::move(literalSourceURLs);
    return scope;
}

std::optional<std::string> BackgroundPublicResearchScope::coverageGap(const std::vector<Receipt>& receipts) const {
    if (unresolvedTopic()) return std::string(kUnresolvedTopicGap);
    const bool accepted = std::any_of(receipts.begin(), receipts.end(), [](const Receipt& receipt) {
        return receipt.kind == Receipt::Kind::page && receipt.status == Receipt::Status::received &&
               !receipt.resultURLs.empty();
    });
    if (accepted) return std::nullopt;
    return std::string(kNoAcceptedEvidenceGap);
}

bool BackgroundPublicResearchScope::bindsTopicEvidence(const std::vector<BackgroundSourceSnapshot>& snapshots) const {
    if (!topicEvidenceSnapshotID) return !topicEvidenceSHA256;
    if (!topicEvidenceSHA256) return false;
    const auto snapshot = std::find_if(snapshots.begin(), snapshots.end(), [&](const BackgroundSourceSnapshot& s) {
        return s.id == *topicEvidenceSnapshotID;
    });
    return snapshot != snapshots.end() && snapshot->coverage != BackgroundSourceSnapshot::Coverage::unobserved &&
           sha256Hex(snapshot->text) == *topicEvidenceSHA256;
}

Receipt Receipt::dispatched(const UUID& id, Kind kind, std::optional<std::string> queryID,
                            std::optional<std::string> requestedURL, Date dispatchedAt) {
    Receipt receipt;
    receipt.id = id;
    receipt.kind = kind;
    receipt.queryID = std::move(queryID);
    receipt.requestedURL = std::move(requestedURL);
    receipt.dispatchedAt = dispatchedAt;
    receipt.status = Status::dispatched;
    return receipt;
}

void to_json(nlohmann::json& j, const BackgroundPublicResearchScope::Query& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundPublicResearchScope::Query& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const BackgroundPublicResearchScope& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundPublicResearchScope& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const Receipt& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, Receipt& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks
