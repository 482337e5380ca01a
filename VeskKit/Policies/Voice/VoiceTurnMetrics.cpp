#include "VeskKit/Policies/Voice/VoiceTurnMetrics.h"

#include <utility>

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::kit {

namespace {

using Lane = VoiceTurnMetrics::Lane;
using Outcome = VoiceTurnMetrics::Outcome;

constexpr std::pair<Lane, std::string_view> kLaneRaw[] = {
    {Lane::legacyPipeline, "legacy"},
    {Lane::realtime, "realtime"},
    {Lane::deep, "deep"},
};
constexpr json::EnumTable<Lane> kLaneTable{kVoiceTurnLaneCoder.typeName, kLaneRaw};

constexpr std::pair<Outcome, std::string_view> kOutcomeRaw[] = {
    {Outcome::completed, "completed"},
    {Outcome::interrupted, "interrupted"},
    {Outcome::failed, "failed"},
    {Outcome::fellBack, "fell_back"},
};
constexpr json::EnumTable<Outcome> kOutcomeTable{kVoiceTurnOutcomeCoder.typeName, kOutcomeRaw};

} // namespace

std::string_view toString(Lane lane) { return kLaneTable.toString(lane); }
std::optional<Lane> voiceTurnLaneFromString(std::string_view raw) { return kLaneTable.fromString(raw); }
std::string_view toString(Outcome outcome) { return kOutcomeTable.toString(outcome); }
std::optional<Outcome> voiceTurnOutcomeFromString(std::string_view raw) { return kOutcomeTable.fromString(raw); }

void to_json(nlohmann::json& j, const VoiceTurnMetrics& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, VoiceTurnMetrics& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
