#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Base/Json/Fields.h"

namespace vesk::kit {

/// What the deep lane reports back for an escalated voice question.
struct VoiceEscalationResult {
    enum class Status {
        ok,      ///< "ok"
        failed,  ///< "failed"
        blocked, ///< "blocked"
        timeout, ///< "timeout"
    };

    /// What the escalation tool returns when its result cannot be written.
    static constexpr std::string_view fallbackToolResultJSON = R"({"status":"failed","answer":"Something went wrong."})";

    Status status = Status::failed;
    /// The answer to speak, or the failure sentence.
    std::string answer;
    bool groundedInScreenshot = false;
    std::string deepTurnID;
    std::int64_t latencyMs = 0;

    VoiceEscalationResult() = default;
    /// Stores the five values unchanged.
    VoiceEscalationResult(Status status, std::string answer, bool groundedInScreenshot, std::string deepTurnID,
                          std::int64_t latencyMs);

    /// A result carrying the fixed failure sentence for `status`, in Norwegian
    /// when `norwegian`; `ok` gets the sentence of `failed`. Not grounded in
    /// a screenshot.
    static VoiceEscalationResult failure(Status status, bool norwegian, std::string deepTurnID,
                                         std::int64_t latencyMs);

    /// The escalation tool's result: a compact JSON object with sorted keys
    /// "answer", "deep_turn_id", "grounded_in_screenshot", "latency_ms" and
    /// "status"; `fallbackToolResultJSON` if it cannot be written.
    std::string toolResultJSON() const;

    bool operator==(const VoiceEscalationResult&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

inline constexpr std::array kAllVoiceEscalationStatuses{
    VoiceEscalationResult::Status::ok, VoiceEscalationResult::Status::failed,
    VoiceEscalationResult::Status::blocked, VoiceEscalationResult::Status::timeout};

std::string_view toString(VoiceEscalationResult::Status status);
std::optional<VoiceEscalationResult::Status> voiceEscalationStatusFromString(std::string_view raw);

inline constexpr json::EnumCoder<VoiceEscalationResult::Status> kVoiceEscalationStatusCoder{
    "VoiceEscalationResult.Status", toString, voiceEscalationStatusFromString};

constexpr auto VoiceEscalationResult::fields() {
    using R = VoiceEscalationResult;
    return json::fieldList(json::field("status", &R::status, kVoiceEscalationStatusCoder),
                           json::field("answer", &R::answer),
                           json::field("groundedInScreenshot", &R::groundedInScreenshot),
                           json::field("deepTurnID", &R::deepTurnID), json::field("latencyMs", &R::latencyMs));
}

/// JSON form of the record: "status" (raw value), "answer",
/// "groundedInScreenshot", "deepTurnID", "latencyMs"; all required.
void to_json(nlohmann::json& j, const VoiceEscalationResult& value);
void from_json(const nlohmann::json& j, VoiceEscalationResult& value);

} // namespace vesk::kit
