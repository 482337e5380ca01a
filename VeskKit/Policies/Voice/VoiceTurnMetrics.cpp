#include "VeskKit/Policies/Voice/VoiceTurnMetrics.h"

#include <utility>

#include "Base/Json/Coding.h"

namespace vesk::kit {

namespace {

using Lane = VoiceTurnMetrics::Lane;
using Outcome = VoiceTurnMetrics::Outcome;

constexpr std::pair<Lane, std::string_view> kLaneRaw[] = {
    {Lane::legacyPipeline, "legacy"},
    {Lane::realtime, "realtime"},
    {Lane::deep, "deep"},
};
constexpr json::EnumTable<Lane> kLaneTable{"VoiceTurnMetrics.Lane", kLaneRaw};

constexpr std::pair<Outcome, std::string_view> kOutcomeRaw[] = {
    {Outcome::completed, "completed"},
    {Outcome::interrupted, "interrupted"},
    {Outcome::failed, "failed"},
    {Outcome::fellBack, "fell_back"},
};
constexpr json::EnumTable<Outcome> kOutcomeTable{"VoiceTurnMetrics.Outcome", kOutcomeRaw};

} // namespace

std::string_view toString(Lane lane) { return kLaneTable.toString(lane); }
std::optional<Lane> voiceTurnLaneFromString(std::string_view raw) { return kLaneTable.fromString(raw); }
std::string_view toString(Outcome outcome) { return kOutcomeTable.toString(outcome); }
std::optional<Outcome> voiceTurnOutcomeFromString(std::string_view raw) { return kOutcomeTable.fromString(raw); }

void to_json(nlohmann::json& j, const VoiceTurnMetrics& value) {
    j = nlohmann::json::object();
    j["turnID"] = value.turnID;
    j["sessionID"] = value.sessionID;
    j["lane"] = json::encodeEnum(value.lane, kLaneTable);
    json::setOptional(j, "escalationReason", value.escalationReason);
    json::setOptional(j, "transcriptionMs", value.transcriptionMs);
    json::setOptional(j, "modelFirstTokenMs", value.modelFirstTokenMs);
    json::setOptional(j, "modelTotalMs", value.modelTotalMs);
    json::setOptional(j, "synthesisMs", value.synthesisMs);
    json::setOptional(j, "endOfSpeechToFirstAudioMs", value.endOfSpeechToFirstAudioMs);
    json::setOptional(j, "escalationToDeepFirstAudioMs", value.escalationToDeepFirstAudioMs);
    j["usage"] = value.usage;
    json::setOptional(j, "modelID", value.modelID);
    j["estimatedUSD"] = value.estimatedUSD;
    j["unpricedAudioTokens"] = value.unpricedAudioTokens;
    json::setOptional(j, "synthesizedCharacters", value.synthesizedCharacters);
    json::setOptional(j, "synthesizedAudioSeconds", value.synthesizedAudioSeconds);
    json::setOptional(j, "transcribedAudioSeconds", value.transcribedAudioSeconds);
    j["outcome"] = json::encodeEnum(value.outcome, kOutcomeTable);
}

void from_json(const nlohmann::json& j, VoiceTurnMetrics& value) {
    json::expectObject(j);
    VoiceTurnMetrics decoded;
    decoded.turnID = json::requireString(j, "turnID");
    decoded.sessionID = json::requireString(j, "sessionID");
    decoded.lane = json::requireEnum(j, "lane", kLaneTable);
    decoded.escalationReason = json::optionalString(j, "escalationReason");
    decoded.transcriptionMs = json::optionalInt64(j, "transcriptionMs");
    decoded.modelFirstTokenMs = json::optionalInt64(j, "modelFirstTokenMs");
    decoded.modelTotalMs = json::optionalInt64(j, "modelTotalMs");
    decoded.synthesisMs = json::optionalInt64(j, "synthesisMs");
    decoded.endOfSpeechToFirstAudioMs = json::optionalInt64(j, "endOfSpeechToFirstAudioMs");
    decoded.escalationToDeepFirstAudioMs = json::optionalInt64(j, "escalationToDeepFirstAudioMs");
    decoded.usage = json::requireAs<TokenUsage>(j, "usage");
    decoded.modelID = json::optionalString(j, "modelID");
    decoded.estimatedUSD = json::requireDouble(j, "estimatedUSD");
    decoded.unpricedAudioTokens = json::requireInt64(j, "unpricedAudioTokens");
    decoded.synthesizedCharacters = json::optionalInt64(j, "synthesizedCharacters");
    decoded.synthesizedAudioSeconds = json::optionalDouble(j, "synthesizedAudioSeconds");
    decoded.transcribedAudioSeconds = json::optionalDouble(j, "transcribedAudioSeconds");
    decoded.outcome = json::requireEnum(j, "outcome", kOutcomeTable);
    value = std::move(decoded);
}

} // namespace vesk::kit
