#include "VeskKit/Policies/Voice/VoiceEscalationResult.h"

#include <utility>

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::kit {

namespace {

using Status = VoiceEscalationResult::Status;

constexpr std::pair<Status, std::string_view> kStatusRaw[] = {
    {Status::ok, "ok"},
    {Status::failed, "failed"},
    {Status::blocked, "blocked"},
    {Status::timeout, "timeout"},
};
constexpr json::EnumTable<Status> kStatusTable{kVoiceEscalationStatusCoder.typeName, kStatusRaw};

std::string_view failureSentence(Status status, bool norwegian) {
    switch (status) {
    case Status::timeout:
        return norwegian ? "Det tok for lang tid. Prøv å spørre igjen." : "That took too long. Try asking again.";
    case Status::blocked:
        return norwegian ? "Jeg kan ikke se på denne appen. Du har valgt at den skal holdes utenfor skyen."
                         : "I can't look at this app. You've kept it out of the cloud.";
    case Status::ok:
    case Status::failed:
        break;
    }
    return norwegian ? "Jeg klarte ikke å tenke ferdig på det akkurat nå. Spør meg igjen om et øyeblikk."
                     : "I could not think that through just now. Ask me again in a moment.";
}

} // namespace

std::string_view toString(Status status) { return kStatusTable.toString(status); }

std::optional<Status> voiceEscalationStatusFromString(std::string_view raw) { return kStatusTable.fromString(raw); }

VoiceEscalationResult::VoiceEscalationResult(Status status, std::string answer, bool groundedInScreenshot,
                                             std::string deepTurnID, std::int64_t latencyMs)
    : status(status),
      answer(std::move(answer)),
      groundedInScreenshot(groundedInScreenshot),
      deepTurnID(std::move(deepTurnID)),
      latencyMs(latencyMs) {}

VoiceEscalationResult VoiceEscalationResult::failure(Status status, bool norwegian, std::string deepTurnID,
                                                     std::int64_t latencyMs) {
    return VoiceEscalationResult(status, std::string(failureSentence(status, norwegian)), false,
                                 std::move(deepTurnID), latencyMs);
}

std::string VoiceEscalationResult::toolResultJSON() const {
    try {
        json::Value object = json::Value::object();
        object["answer"] = answer;
        object["deep_turn_id"] = deepTurnID;
        object["grounded_in_screenshot"] = groundedInScreenshot;
        object["latency_ms"] = latencyMs;
        object["status"] = std::string(toString(status));
        return json::write(object, json::WriteOptions::canonical());
    } catch (const std::exception&) {
        return std::string(fallbackToolResultJSON);
    }
}

void to_json(nlohmann::json& j, const VoiceEscalationResult& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, VoiceEscalationResult& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
