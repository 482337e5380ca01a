#include "Perception/Observation/ComputerObservationMetadata.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::perception {

namespace {

constexpr std::pair<ScreenObservationDepth, std::string_view> kDepthRaw[] = {
    {ScreenObservationDepth::lightweight, "lightweight"},
    {ScreenObservationDepth::full, "full"},
};
constexpr json::EnumTable<ScreenObservationDepth> kDepthTable{kScreenObservationDepthCoder.typeName, kDepthRaw};

constexpr std::pair<ComputerObservationCoordinateSpace, std::string_view> kSpaceRaw[] = {
    {ComputerObservationCoordinateSpace::globalQuartzTopLeftPoints, "global_quartz_top_left_points"},
};
constexpr json::EnumTable<ComputerObservationCoordinateSpace> kSpaceTable{kCoordinateSpaceCoder.typeName,
                                                                          kSpaceRaw};

constexpr std::pair<ComputerObservationPrivacyDecision, std::string_view> kDecisionRaw[] = {
    {ComputerObservationPrivacyDecision::allowed, "allowed"},
    {ComputerObservationPrivacyDecision::blocked, "blocked"},
    {ComputerObservationPrivacyDecision::unavailable, "unavailable"},
    {ComputerObservationPrivacyDecision::notEvaluated, "not_evaluated"},
};
constexpr json::EnumTable<ComputerObservationPrivacyDecision> kDecisionTable{kPrivacyDecisionCoder.typeName,
                                                                             kDecisionRaw};

constexpr std::pair<ComputerObservationWindowIdentitySource, std::string_view> kSourceRaw[] = {
    {ComputerObservationWindowIdentitySource::screenCaptureKitWindowID, "screen_capture_kit_window_id"},
    {ComputerObservationWindowIdentitySource::processAndFrame, "process_and_frame"},
};
constexpr json::EnumTable<ComputerObservationWindowIdentitySource> kSourceTable{
    kWindowIdentitySourceCoder.typeName, kSourceRaw};

template <class T>
void combine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <class T>
void combine(std::size_t& seed, const std::optional<T>& value) {
    combine(seed, value.has_value());
    if (value) combine(seed, *value);
}

} // namespace

std::string_view toString(ScreenObservationDepth value) { return kDepthTable.toString(value); }
std::optional<ScreenObservationDepth> screenObservationDepthFromString(std::string_view raw) {
    return kDepthTable.fromString(raw);
}
std::string_view toString(ComputerObservationCoordinateSpace value) { return kSpaceTable.toString(value); }
std::optional<ComputerObservationCoordinateSpace> coordinateSpaceFromString(std::string_view raw) {
    return kSpaceTable.fromString(raw);
}
std::string_view toString(ComputerObservationPrivacyDecision value) { return kDecisionTable.toString(value); }
std::optional<ComputerObservationPrivacyDecision> privacyDecisionFromString(std::string_view raw) {
    return kDecisionTable.fromString(raw);
}
std::string_view toString(ComputerObservationWindowIdentitySource value) { return kSourceTable.toString(value); }
std::optional<ComputerObservationWindowIdentitySource> windowIdentitySourceFromString(std::string_view raw) {
    return kSourceTable.fromString(raw);
}

ComputerObservationIdentity::ComputerObservationIdentity(std::string observationID,
                                                         const ComputerObservationMetadata& metadata)
    : contractVersion(metadata.contractVersion),
      observationID(std::move(observationID)),
      generation(metadata.generation),
      freshUntil(metadata.freshUntil),
      coordinateSpace(metadata.coordinateSpace),
      processIdentifier(metadata.processIdentifier),
      appBundleId(metadata.appBundleId),
      appName(metadata.appName),
      spaceIdentifier(metadata.spaceIdentifier),
      privacyDecision(metadata.privacy.decision),
      privacyDecisionIdentifier(metadata.privacy.decisionIdentifier) {
    if (metadata.window) windowIdentifier = metadata.window->identifier;
    if (metadata.display) {
        displayID = metadata.display->displayID;
        displayFrame = metadata.display->frame;
        displayBackingScaleFactor = metadata.display->backingScaleFactor;
    }
}

void to_json(nlohmann::json& j, const ComputerObservationPrivacyMetadata& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservationPrivacyMetadata& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ComputerObservationWindowMetadata& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservationWindowMetadata& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ComputerObservationDisplayMetadata& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservationDisplayMetadata& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ComputerObservationProvenance& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservationProvenance& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ComputerObservationMetadata& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservationMetadata& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ComputerObservationIdentity& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ComputerObservationIdentity& value) { json::decodeFields(j, value); }

} // namespace vesk::perception

std::size_t std::hash<vesk::perception::ComputerObservationIdentity>::operator()(
    const vesk::perception::ComputerObservationIdentity& identity) const noexcept {
    using namespace vesk::perception;
    std::size_t seed = 0;
    combine(seed, identity.contractVersion);
    combine(seed, identity.observationID);
    combine(seed, identity.generation);
    combine(seed, identity.freshUntil.timeIntervalSinceReferenceDate());
    combine(seed, std::string_view(toString(identity.coordinateSpace)));
    combine(seed, identity.processIdentifier);
    combine(seed, identity.appBundleId);
    combine(seed, identity.appName);
    combine(seed, identity.windowIdentifier);
    combine(seed, identity.displayID);
    combine(seed, identity.displayFrame.has_value());
    if (identity.displayFrame) {
        const vesk::kit::Rect frame = identity.displayFrame->standardized();
        combine(seed, frame.origin.x);
        combine(seed, frame.origin.y);
        combine(seed, frame.size.width);
        combine(seed, frame.size.height);
    }
    combine(seed, identity.displayBackingScaleFactor);
    combine(seed, identity.spaceIdentifier);
    combine(seed, std::string_view(toString(identity.privacyDecision)));
    combine(seed, identity.privacyDecisionIdentifier);
    return seed;
}
