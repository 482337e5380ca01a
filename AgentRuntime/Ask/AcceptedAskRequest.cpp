#include "AgentRuntime/Ask/AcceptedAskRequest.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

#include "Base/Json/Enum.h"

namespace vesk::agent {

namespace {

constexpr std::pair<AcceptedAskRequestOwnerKind, std::string_view> kOwnerKindRaw[] = {
    {AcceptedAskRequestOwnerKind::computerUse, "computerUse"},
    {AcceptedAskRequestOwnerKind::screenGuidance, "screenGuidance"},
    {AcceptedAskRequestOwnerKind::background, "background"},
    {AcceptedAskRequestOwnerKind::document, "document"},
};
constexpr json::EnumTable<AcceptedAskRequestOwnerKind> kOwnerKindTable{"AcceptedAskRequestOwnerKind", kOwnerKindRaw};

} // namespace

AcceptedAskRequestError::AcceptedAskRequestError(Case errorCase)
    : CaseError(errorCase, "The accepted request's stored source changed or is no longer available.") {}

std::string_view toString(AcceptedAskRequestOwnerKind kind) { return kOwnerKindTable.toString(kind); }

std::optional<AcceptedAskRequestOwnerKind> acceptedAskRequestOwnerKindFromString(std::string_view raw) {
    return kOwnerKindTable.fromString(raw);
}

std::string AcceptedAskRequestOwnerBinding::messageID() const {
    return "ask-owner-" + receipt.id + "-" + std::string(toString(ownerKind)) + "-" + ownerID;
}

std::string acceptedRequestMetadataJSON(const nlohmann::json& record) {
    try {
        return json::write(record, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return {};
    }
}

std::string AcceptedAskRequestStatus::metadataJSON() const {
    nlohmann::json j;
    to_json(j, *this);
    return acceptedRequestMetadataJSON(j);
}

std::optional<AcceptedAskRequestStatus> AcceptedAskRequestStatus::decode(const std::optional<std::string>& metadata) {
    if (!metadata) return std::nullopt;
    try {
        AcceptedAskRequestStatus status = json::parse(*metadata).get<AcceptedAskRequestStatus>();
        if (status.kind != kKind) return std::nullopt;
        return status;
    } catch (const json::JsonError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void to_json(nlohmann::json& j, const AcceptedAskRequestReceipt& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, AcceptedAskRequestReceipt& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const AcceptedAskRequestStatus& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, AcceptedAskRequestStatus& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, AcceptedAskRequestOwnerKind value) { j = json::encodeEnum(value, kOwnerKindTable); }
void from_json(const nlohmann::json& j, AcceptedAskRequestOwnerKind& value) {
    value = json::decodeEnum(j, kOwnerKindTable);
}
void to_json(nlohmann::json& j, const AcceptedAskRequestOwnerBinding& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, AcceptedAskRequestOwnerBinding& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const AcceptedAskRequestOwnerOutcome& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, AcceptedAskRequestOwnerOutcome& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const AcceptedAskRequestHandoffSet& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, AcceptedAskRequestHandoffSet& value) { json::decodeFields(j, value); }

const TaskLocal<std::optional<AcceptedAskRequestReceipt>>& AcceptedAskRequestTurn::receipt() {
    static const TaskLocal<std::optional<AcceptedAskRequestReceipt>> local;
    return local;
}

const TaskLocal<AcceptedAskRequestTurn::StoredOutcomeCallback>& AcceptedAskRequestTurn::onStoredOutcome() {
    static const TaskLocal<StoredOutcomeCallback> local;
    return local;
}

} // namespace vesk::agent
