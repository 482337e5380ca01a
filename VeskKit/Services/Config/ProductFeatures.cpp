#include "VeskKit/Services/Config/ProductFeatures.h"

#include "VeskKit/Services/Diagnostics/VeskLog.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vesk::kit::ProductFeatures {

namespace {

constexpr std::pair<ShowMeTargetingMode, std::string_view> kModeRaw[] = {
    {ShowMeTargetingMode::deterministicFirst, "deterministic_first"},
    {ShowMeTargetingMode::visionPicksAXRefines, "vision_picks_ax_refines"},
    {ShowMeTargetingMode::visionOnly, "vision_only"},
};

/// The stored Boolean, or `fallback` when nothing at all is stored.
bool switchValue(const platform::Defaults& defaults, std::string_view key, bool fallback) {
    if (!defaults.object(key)) return fallback;
    return defaults.boolean(key);
}

/// Honest steps stored and reading false forces the dependent switch off.
bool dependentSwitch(const platform::Defaults& defaults, std::string_view key) {
    if (defaults.object(kHonestStepsDefaultsKey) && !defaults.boolean(kHonestStepsDefaultsKey)) return false;
    return switchValue(defaults, key, true);
}

void store(platform::Defaults& defaults, std::string_view key, const nlohmann::json& value) {
    try {
        defaults.set(key, value);
    } catch (const platform::DefaultsError& e) {
        VeskLog::core().error("features.defaults_write_failed key={} code={}", key, e.code());
    }
}

} // namespace

std::string_view toString(ShowMeTargetingMode mode) {
    for (const auto& [m, raw] : kModeRaw) {
        if (m == mode) return raw;
    }
    return "vision_picks_ax_refines";
}

std::optional<ShowMeTargetingMode> showMeTargetingModeFromString(std::string_view raw) {
    for (const auto& [m, r] : kModeRaw) {
        if (r == raw) return m;
    }
    return std::nullopt;
}

bool usesVisionFirst(ShowMeTargetingMode mode) { return mode != ShowMeTargetingMode::deterministicFirst; }
bool sendsAccessibilityElements(ShowMeTargetingMode mode) { return mode != ShowMeTargetingMode::visionOnly; }
bool allowsAccessibilityRefinement(ShowMeTargetingMode mode) { return mode != ShowMeTargetingMode::visionOnly; }

bool screenGuidanceHonestSteps(const platform::Defaults& defaults) {
    return switchValue(defaults, kHonestStepsDefaultsKey, true);
}
bool screenGuidanceRegionTargets(const platform::Defaults& defaults) {
    return dependentSwitch(defaults, kRegionTargetsDefaultsKey);
}
bool screenGuidanceVisionGrounding(const platform::Defaults& defaults) {
    return dependentSwitch(defaults, kVisionGroundingDefaultsKey);
}

ShowMeTargetingMode showMeTargetingMode(const platform::Defaults& defaults) {
    const std::optional<std::string> raw = defaults.string(kShowMeTargetingDefaultsKey);
    if (!raw) return ShowMeTargetingMode::visionPicksAXRefines;
    return showMeTargetingModeFromString(*raw).value_or(ShowMeTargetingMode::visionPicksAXRefines);
}

void setShowMeTargetingMode(ShowMeTargetingMode mode, platform::Defaults& defaults) {
    store(defaults, kShowMeTargetingDefaultsKey, std::string(toString(mode)));
}

bool showMeVisionOnly(const platform::Defaults& defaults) {
    return defaults.string(kShowMeTargetingDefaultsKey) == "vision_only";
}

bool realtimeVoiceLane(const platform::Defaults& defaults) {
    return switchValue(defaults, kRealtimeVoiceLaneDefaultsKey, true);
}
void setRealtimeVoiceLane(bool enabled, platform::Defaults& defaults) {
    store(defaults, kRealtimeVoiceLaneDefaultsKey, enabled);
}
bool realtimeVoiceDisclosureAcknowledged(const platform::Defaults& defaults) {
    return switchValue(defaults, kRealtimeVoiceDisclosureAcknowledgedKey, false);
}
void enableRealtimeVoiceLane(bool acknowledgingMicrophoneDisclosure, platform::Defaults& defaults) {
    if (!acknowledgingMicrophoneDisclosure) return;
    store(defaults, kRealtimeVoiceDisclosureAcknowledgedKey, true);
    store(defaults, kRealtimeVoiceLaneDefaultsKey, true);
}
void disableRealtimeVoiceLane(platform::Defaults& defaults) {
    store(defaults, kRealtimeVoiceLaneDefaultsKey, false);
}

bool voiceFirstReplies(const platform::Defaults& defaults) {
    return switchValue(defaults, kVoiceFirstRepliesDefaultsKey, true);
}
void setVoiceFirstReplies(bool enabled, platform::Defaults& defaults) {
    store(defaults, kVoiceFirstRepliesDefaultsKey, enabled);
}

} // namespace vesk::kit::ProductFeatures
