#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Base/Json/Fields.h"

namespace vesk::kit {

/// Why the realtime voice lane hands a question to the deep lane.
enum class VoiceEscalationReason {
    screenUnderstanding, ///< "screen_understanding"
    reasoning,           ///< "reasoning"
    memoryLookup,        ///< "memory_lookup"
    multiStep,           ///< "multi_step"
    uncertain,           ///< "uncertain"
};

inline constexpr std::array kAllVoiceEscalationReasons{
    VoiceEscalationReason::screenUnderstanding, VoiceEscalationReason::reasoning,
    VoiceEscalationReason::memoryLookup, VoiceEscalationReason::multiStep, VoiceEscalationReason::uncertain};

std::string_view toString(VoiceEscalationReason reason);
/// The reason whose raw value is exactly `raw` (case-sensitive); nothing otherwise.
std::optional<VoiceEscalationReason> voiceEscalationReasonFromString(std::string_view raw);

/// A question the realtime voice lane hands to the deep lane.
///
/// The cleaning constructor and `decode` collapse every run of white space in
/// each text to one space, trim the ends and keep at most the limit in
/// user-perceived characters (a cut may leave a trailing space). The JSON
/// coding of the record itself stores and reads the fields as they are.
struct VoiceEscalationRequest {
    static constexpr std::size_t maximumQueryLength = 600;
    static constexpr std::size_t maximumSummaryLength = 800;
    static constexpr std::size_t maximumBridgeLength = 80;

    std::string query;
    std::string conversationSummary;
    bool needsScreenshot = false;
    VoiceEscalationReason reason = VoiceEscalationReason::uncertain;
    /// Spoken while the deep lane works; may be empty.
    std::string bridgePhrase;
    /// The turn's language identifier, "und" when none is known; at most 24
    /// characters after cleaning.
    std::string language = "und";
    /// The realtime function call this request came from; the caller fills it.
    std::string callID;

    /// Fields as given, nothing cleaned (for decoding stored records).
    VoiceEscalationRequest() = default;

    /// Cleans each text to its limit; `callID` is empty. An empty query is
    /// accepted (`isUsable()` then reports false).
    VoiceEscalationRequest(std::string_view query, std::string_view conversationSummary, bool needsScreenshot,
                           VoiceEscalationReason reason, std::string_view bridgePhrase,
                           std::string_view language);

    /// The request the escalation tool's JSON arguments describe, or nothing
    /// when the text is not a JSON object or has no non-blank string "query".
    /// Optional members that are missing or mistyped take their defaults:
    /// "reason" `uncertain` (also for an unlisted value), "conversation_summary"
    /// and "bridge_phrase" empty, "needs_screenshot" false (the numbers 0 and
    /// 1 read as false and true), "language" "und". Other keys are ignored.
    static std::optional<VoiceEscalationRequest> decode(std::string_view toolJSON);

    /// Whether status lines for this request are spoken in Norwegian: the
    /// language normalises to "nb", "nn" or "no".
    bool usesNorwegianStatus() const;

    /// True when the query is not empty.
    bool isUsable() const noexcept { return !query.empty(); }

    bool operator==(const VoiceEscalationRequest&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<VoiceEscalationReason> kVoiceEscalationReasonCoder{
    "VoiceEscalationReason", toString, voiceEscalationReasonFromString};

constexpr auto VoiceEscalationRequest::fields() {
    using R = VoiceEscalationRequest;
    return json::fieldList(json::field("query", &R::query), json::field("conversationSummary", &R::conversationSummary),
                           json::field("needsScreenshot", &R::needsScreenshot),
                           json::field("reason", &R::reason, kVoiceEscalationReasonCoder),
                           json::field("bridgePhrase", &R::bridgePhrase), json::field("language", &R::language),
                           json::field("callID", &R::callID));
}

/// JSON form: every field under its own name, all required when reading;
/// the reason as its raw value (an unlisted one fails). Nothing is cleaned.
void to_json(nlohmann::json& j, const VoiceEscalationRequest& value);
void from_json(const nlohmann::json& j, VoiceEscalationRequest& value);

} // namespace vesk::kit
