#include "VeskKit/Policies/Voice/VoiceEscalationRequest.h"

#include <utility>

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Policies/Speech/SpeechLanguageContext.h"

namespace vesk::kit {

namespace {

constexpr std::size_t kMaximumLanguageLength = 24;

constexpr std::pair<VoiceEscalationReason, std::string_view> kReasonRaw[] = {
    {VoiceEscalationReason::screenUnderstanding, "screen_understanding"},
    {VoiceEscalationReason::reasoning, "reasoning"},
    {VoiceEscalationReason::memoryLookup, "memory_lookup"},
    {VoiceEscalationReason::multiStep, "multi_step"},
    {VoiceEscalationReason::uncertain, "uncertain"},
};
constexpr json::EnumTable<VoiceEscalationReason> kReasonTable{kVoiceEscalationReasonCoder.typeName, kReasonRaw};

// Runs of white space as a regular expression's \s sees it collapse to one
// space; the ends are trimmed of white space and line breaks; at most `limit`
// user-perceived characters stay.
std::string clipped(std::string_view value, std::size_t limit) {
    static const Regex whitespaceRun("\\s+");
    const std::string collapsed = whitespaceRun.replaceAll(value, " ");
    return text::prefix(text::trimmingWhitespaceAndNewlines(collapsed), limit);
}

std::string stringOr(const json::Value& object, std::string_view key, std::string fallback) {
    const json::Value* value = json::find(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

} // namespace

std::string_view toString(VoiceEscalationReason reason) { return kReasonTable.toString(reason); }

std::optional<VoiceEscalationReason> voiceEscalationReasonFromString(std::string_view raw) {
    return kReasonTable.fromString(raw);
}

VoiceEscalationRequest::VoiceEscalationRequest(std::string_view query, std::string_view conversationSummary,
                                               bool needsScreenshot, VoiceEscalationReason reason,
                                               std::string_view bridgePhrase, std::string_view language)
    : query(clipped(query, maximumQueryLength)),
      conversationSummary(clipped(conversationSummary, maximumSummaryLength)),
      needsScreenshot(needsScreenshot),
      reason(reason),
      bridgePhrase(clipped(bridgePhrase, maximumBridgeLength)),
      language(clipped(language, kMaximumLanguageLength)) {}

std::optional<VoiceEscalationRequest> VoiceEscalationRequest::decode(std::string_view toolJSON) {
    json::Value arguments;
    try {
        arguments = json::parse(toolJSON);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    if (!arguments.is_object()) return std::nullopt;

    const json::Value* rawQuery = json::find(arguments, "query");
    if (rawQuery == nullptr || !rawQuery->is_string()) return std::nullopt;
    const std::string query = text::trimmingWhitespaceAndNewlines(rawQuery->get<std::string>());
    if (query.empty()) return std::nullopt;

    VoiceEscalationReason reason = VoiceEscalationReason::uncertain;
    if (const json::Value* rawReason = json::find(arguments, "reason"); rawReason && rawReason->is_string()) {
        reason = voiceEscalationReasonFromString(rawReason->get<std::string>()).value_or(reason);
    }

    bool needsScreenshot = false;
    if (const json::Value* flag = json::find(arguments, "needs_screenshot")) {
        if (flag->is_boolean()) {
            needsScreenshot = flag->get<bool>();
        } else if (flag->is_number()) {
            // A number reads as a boolean only when it is exactly 0 or 1.
            const double number = flag->get<double>();
            if (number == 1.0) needsScreenshot = true;
        }
    }

    return VoiceEscalationRequest(query, stringOr(arguments, "conversation_summary", ""), needsScreenshot, reason,
                                  stringOr(arguments, "bridge_phrase", ""), stringOr(arguments, "language", "und"));
}

bool VoiceEscalationRequest::usesNorwegianStatus() const {
    return SpeechLanguageContext(Locale(language), std::nullopt).usesNorwegianStatus();
}

void to_json(nlohmann::json& j, const VoiceEscalationRequest& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, VoiceEscalationRequest& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
