#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Base/Json/Fields.h"
#include "VeskKit/Services/Metering/TokenUsage.h"

namespace vesk::kit {

/// What one voice turn cost and how long its stages took. Durations are in
/// milliseconds; absent values were not measured.
struct VoiceTurnMetrics {
    enum class Lane {
        legacyPipeline, ///< "legacy": the voice pipeline outside the two lanes
        realtime,       ///< "realtime"
        deep,           ///< "deep": the lane that answers escalations
    };
    enum class Outcome {
        completed,   ///< "completed"
        interrupted, ///< "interrupted"
        failed,      ///< "failed"
        fellBack,    ///< "fell_back"
    };

    std::string turnID;
    std::string sessionID;
    Lane lane = Lane::realtime;
    /// Why the turn escalated, free text.
    std::optional<std::string> escalationReason;
    std::optional<std::int64_t> transcriptionMs;
    std::optional<std::int64_t> modelFirstTokenMs;
    std::optional<std::int64_t> modelTotalMs;
    std::optional<std::int64_t> synthesisMs;
    std::optional<std::int64_t> endOfSpeechToFirstAudioMs;
    std::optional<std::int64_t> escalationToDeepFirstAudioMs;
    TokenUsage usage;
    std::optional<std::string> modelID;
    double estimatedUSD = 0;
    std::int64_t unpricedAudioTokens = 0;
    std::optional<std::int64_t> synthesizedCharacters;
    std::optional<double> synthesizedAudioSeconds;
    std::optional<double> transcribedAudioSeconds;
    Outcome outcome = Outcome::completed;

    bool operator==(const VoiceTurnMetrics&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

inline constexpr std::array kAllVoiceTurnLanes{VoiceTurnMetrics::Lane::legacyPipeline,
                                               VoiceTurnMetrics::Lane::realtime, VoiceTurnMetrics::Lane::deep};
inline constexpr std::array kAllVoiceTurnOutcomes{
    VoiceTurnMetrics::Outcome::completed, VoiceTurnMetrics::Outcome::interrupted,
    VoiceTurnMetrics::Outcome::failed, VoiceTurnMetrics::Outcome::fellBack};

std::string_view toString(VoiceTurnMetrics::Lane lane);
std::optional<VoiceTurnMetrics::Lane> voiceTurnLaneFromString(std::string_view raw);
std::string_view toString(VoiceTurnMetrics::Outcome outcome);
std::optional<VoiceTurnMetrics::Outcome> voiceTurnOutcomeFromString(std::string_view raw);

inline constexpr json::EnumCoder<VoiceTurnMetrics::Lane> kVoiceTurnLaneCoder{"VoiceTurnMetrics.Lane", toString,
                                                                             voiceTurnLaneFromString};
inline constexpr json::EnumCoder<VoiceTurnMetrics::Outcome> kVoiceTurnOutcomeCoder{
    "VoiceTurnMetrics.Outcome", toString, voiceTurnOutcomeFromString};

constexpr auto VoiceTurnMetrics::fields() {
    using R = VoiceTurnMetrics;
    return json::fieldList(json::field("turnID", &R::turnID), json::field("sessionID", &R::sessionID),
                           json::field("lane", &R::lane, kVoiceTurnLaneCoder),
                           json::field("escalationReason", &R::escalationReason),
                           json::field("transcriptionMs", &R::transcriptionMs),
                           json::field("modelFirstTokenMs", &R::modelFirstTokenMs),
                           json::field("modelTotalMs", &R::modelTotalMs), json::field("synthesisMs", &R::synthesisMs),
                           json::field("endOfSpeechToFirstAudioMs", &R::endOfSpeechToFirstAudioMs),
                           json::field("escalationToDeepFirstAudioMs", &R::escalationToDeepFirstAudioMs),
                           json::field("usage", &R::usage), json::field("modelID", &R::modelID),
                           json::field("estimatedUSD", &R::estimatedUSD),
                           json::field("unpricedAudioTokens", &R::unpricedAudioTokens),
                           json::field("synthesizedCharacters", &R::synthesizedCharacters),
                           json::field("synthesizedAudioSeconds", &R::synthesizedAudioSeconds),
                           json::field("transcribedAudioSeconds", &R::transcribedAudioSeconds),
                           json::field("outcome", &R::outcome, kVoiceTurnOutcomeCoder));
}

/// JSON form: every field under its own name; absent optionals are left out
/// and read back as absent when missing or null. "usage" is the nested token
/// usage object. A missing required key, a mistyped value or an unlisted lane
/// or outcome fails.
void to_json(nlohmann::json& j, const VoiceTurnMetrics& value);
void from_json(const nlohmann::json& j, VoiceTurnMetrics& value);

} // namespace vesk::kit
