#pragma once

#include "Platform/Defaults/Defaults.h"

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// Which optional behaviours are on: five fixed switches, and user switches
/// kept in the user defaults under "vesk." keys, read at the moment a
/// decision is made so a change takes effect at the next decision.
///
/// A Boolean switch is unset when the store has no value at all under its
/// key; a stored value is read with the store's own Boolean reading. No
/// member fails: a change the store cannot persist is logged and holds for
/// this run.
namespace ProductFeatures {

inline constexpr bool kGeneralResearchTasks = true;
inline constexpr bool kLegacyGeneralResearchTasks = false;
inline constexpr bool kUserTasks = false;
inline constexpr bool kComputerUseAutoApproval = false;
inline constexpr bool kDoWhatIMean = false;

inline constexpr std::string_view kHonestStepsDefaultsKey = "vesk.screenGuidance.honestSteps";
inline constexpr std::string_view kRegionTargetsDefaultsKey = "vesk.screenGuidance.regionTargets";
inline constexpr std::string_view kVisionGroundingDefaultsKey = "vesk.screenGuidance.vision";
inline constexpr std::string_view kShowMeTargetingDefaultsKey = "vesk.showMe.targetingMode";
inline constexpr std::string_view kRealtimeVoiceLaneDefaultsKey = "vesk.voice.realtimeLane";
inline constexpr std::string_view kRealtimeVoiceDisclosureAcknowledgedKey =
    "vesk.voice.realtimeLane.disclosureAcknowledged";
inline constexpr std::string_view kVoiceFirstRepliesDefaultsKey = "vesk.voice.voiceFirst";

/// How screen guidance finds the control it points at.
enum class ShowMeTargetingMode {
    deterministicFirst,   ///< "deterministic_first"
    visionPicksAXRefines, ///< "vision_picks_ax_refines"
    visionOnly,           ///< "vision_only"
};

inline constexpr std::array kAllShowMeTargetingModes{ShowMeTargetingMode::deterministicFirst,
                                                     ShowMeTargetingMode::visionPicksAXRefines,
                                                     ShowMeTargetingMode::visionOnly};

std::string_view toString(ShowMeTargetingMode mode);
/// Exact match of a raw value; nothing otherwise.
std::optional<ShowMeTargetingMode> showMeTargetingModeFromString(std::string_view raw);
/// True for every mode but deterministicFirst.
bool usesVisionFirst(ShowMeTargetingMode mode);
/// True for every mode but visionOnly.
bool sendsAccessibilityElements(ShowMeTargetingMode mode);
/// True for every mode but visionOnly.
bool allowsAccessibilityRefinement(ShowMeTargetingMode mode);

/// The master switch of screen guidance; true when unset.
bool screenGuidanceHonestSteps(const platform::Defaults& defaults);
/// False when honest steps is explicitly stored false; else true when unset.
bool screenGuidanceRegionTargets(const platform::Defaults& defaults);
/// False when honest steps is explicitly stored false; else true when unset.
bool screenGuidanceVisionGrounding(const platform::Defaults& defaults);

/// The stored mode; `visionPicksAXRefines` when nothing or no exact raw
/// value is stored.
ShowMeTargetingMode showMeTargetingMode(const platform::Defaults& defaults);
void setShowMeTargetingMode(ShowMeTargetingMode mode, platform::Defaults& defaults);
/// True only when the stored string is exactly "vision_only".
bool showMeVisionOnly(const platform::Defaults& defaults);

/// True when unset; the acknowledgement is not consulted.
bool realtimeVoiceLane(const platform::Defaults& defaults);
void setRealtimeVoiceLane(bool enabled, platform::Defaults& defaults);
/// False when unset.
bool realtimeVoiceDisclosureAcknowledged(const platform::Defaults& defaults);
/// Without the acknowledgement nothing is stored; with it, stores the
/// acknowledgement, then the lane, both true.
void enableRealtimeVoiceLane(bool acknowledgingMicrophoneDisclosure, platform::Defaults& defaults);
/// Stores false for the lane; the acknowledgement stays.
void disableRealtimeVoiceLane(platform::Defaults& defaults);

/// True when unset.
bool voiceFirstReplies(const platform::Defaults& defaults);
void setVoiceFirstReplies(bool enabled, platform::Defaults& defaults);

} // namespace ProductFeatures

} // namespace vesk::kit
