#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "Perception/Observation/ObservationGeometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::perception {

/// How deep a caller asks the observing service to read: `lightweight`
/// without a screen capture, `full` with one when screen recording is granted.
enum class ScreenObservationDepth { lightweight, full };

/// The one coordinate space of the observation records: global display
/// points, origin at the top-left corner of the main display, y growing
/// downwards. Carries nothing beyond the tag.
enum class ComputerObservationCoordinateSpace { globalQuartzTopLeftPoints };

/// What the privacy policy decided for an observation.
enum class ComputerObservationPrivacyDecision { allowed, blocked, unavailable, notEvaluated };

/// How a window's identifier was formed.
enum class ComputerObservationWindowIdentitySource { screenCaptureKitWindowID, processAndFrame };

// Raw values: "lightweight", "full"; "global_quartz_top_left_points";
// "allowed", "blocked", "unavailable", "not_evaluated";
// "screen_capture_kit_window_id", "process_and_frame". Conversion from text
// accepts exactly these (case-sensitive).
std::string_view toString(ScreenObservationDepth value);
std::optional<ScreenObservationDepth> screenObservationDepthFromString(std::string_view raw);
std::string_view toString(ComputerObservationCoordinateSpace value);
std::optional<ComputerObservationCoordinateSpace> coordinateSpaceFromString(std::string_view raw);
std::string_view toString(ComputerObservationPrivacyDecision value);
std::optional<ComputerObservationPrivacyDecision> privacyDecisionFromString(std::string_view raw);
std::string_view toString(ComputerObservationWindowIdentitySource value);
std::optional<ComputerObservationWindowIdentitySource> windowIdentitySourceFromString(std::string_view raw);

inline constexpr json::EnumCoder<ScreenObservationDepth> kScreenObservationDepthCoder{
    "ScreenObservationDepth", toString, screenObservationDepthFromString};
inline constexpr json::EnumCoder<ComputerObservationCoordinateSpace> kCoordinateSpaceCoder{
    "ComputerObservationCoordinateSpace", toString, coordinateSpaceFromString};
inline constexpr json::EnumCoder<ComputerObservationPrivacyDecision> kPrivacyDecisionCoder{
    "ComputerObservationPrivacyDecision", toString, privacyDecisionFromString};
inline constexpr json::EnumCoder<ComputerObservationWindowIdentitySource> kWindowIdentitySourceCoder{
    "ComputerObservationWindowIdentitySource", toString, windowIdentitySourceFromString};

// JSON of every record below: keys are the field names; optionals are left
// out when absent and read as absent when missing or null; required keys
// missing or null fail the record; unknown keys are ignored. Dates are
// seconds since 2001 (the platform encoder's default date form).

/// What the privacy policy decided, and why.
struct ComputerObservationPrivacyMetadata {
    ComputerObservationPrivacyDecision decision = ComputerObservationPrivacyDecision::allowed;
    /// The producer's snake_case block reason; absent when the decision has none.
    std::optional<std::string> reason;
    /// Names the decision under which the observation was made; distinct per
    /// observation.
    std::string decisionIdentifier;
    bool urlWasAvailable = false;
    bool isIncognito = false;

    bool operator==(const ComputerObservationPrivacyMetadata&) const = default;
    static constexpr auto fields();
};

/// The observed window.
struct ComputerObservationWindowMetadata {
    /// Opaque; compared only as text.
    std::string identifier;
    ComputerObservationWindowIdentitySource source = ComputerObservationWindowIdentitySource::processAndFrame;
    /// Set together with `screenCaptureKitWindowID`.
    std::optional<std::uint32_t> publicWindowID;
    ObservationRect frame;

    bool operator==(const ComputerObservationWindowMetadata&) const = default;
    static constexpr auto fields();
};

/// The display that showed the observed window.
struct ComputerObservationDisplayMetadata {
    std::uint32_t displayID = 0;
    ObservationRect frame;
    /// Pixels per point.
    double backingScaleFactor = 1;

    bool operator==(const ComputerObservationDisplayMetadata&) const = default;
    static constexpr auto fields();
};

/// Which sources contributed to an observation.
struct ComputerObservationProvenance {
    bool accessibility = false;
    bool ocr = false;
    bool pixels = false;

    bool operator==(const ComputerObservationProvenance&) const = default;
    static constexpr auto fields();
};

/// Under which contract an observation was made, which of its producer's
/// observations it was, until when it may ground anything on the screen, what
/// was observed and what the privacy policy decided. Construction checks
/// nothing.
struct ComputerObservationMetadata {
    /// The contract version this system writes and expects.
    static constexpr std::int64_t currentContractVersion = 1;

    std::int64_t contractVersion = currentContractVersion;
    /// The producer's observation counter, the first observation being 1.
    std::uint64_t generation = 0;
    /// The last instant at which the observation is fresh (inclusive).
    Date freshUntil;
    ComputerObservationCoordinateSpace coordinateSpace = ComputerObservationCoordinateSpace::globalQuartzTopLeftPoints;
    std::optional<std::int32_t> processIdentifier;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<ComputerObservationWindowMetadata> window;
    std::optional<ComputerObservationDisplayMetadata> display;
    /// Left absent by this system's producers; carried and compared.
    std::optional<std::string> spaceIdentifier;
    std::optional<std::string> browserTabIdentifier;
    std::optional<bool> browserIsLoading;
    ComputerObservationPrivacyMetadata privacy;
    ComputerObservationProvenance provenance;

    bool operator==(const ComputerObservationMetadata&) const = default;
    static constexpr auto fields();
};

/// The comparable, hashable key of one observation, derived from its
/// identifier and metadata. Stored beside whatever was bound to the
/// observation and compared later to tell whether it is still the same one.
struct ComputerObservationIdentity {
    std::int64_t contractVersion = ComputerObservationMetadata::currentContractVersion;
    std::string observationID;
    std::uint64_t generation = 0;
    Date freshUntil;
    ComputerObservationCoordinateSpace coordinateSpace = ComputerObservationCoordinateSpace::globalQuartzTopLeftPoints;
    std::optional<std::int32_t> processIdentifier;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<std::string> windowIdentifier;
    std::optional<std::uint32_t> displayID;
    std::optional<ObservationRect> displayFrame;
    std::optional<double> displayBackingScaleFactor;
    std::optional<std::string> spaceIdentifier;
    ComputerObservationPrivacyDecision privacyDecision = ComputerObservationPrivacyDecision::allowed;
    std::string privacyDecisionIdentifier;

    /// An empty identity, for decoding; identities otherwise come only from
    /// metadata.
    ComputerObservationIdentity() = default;
    /// The identity of observation `observationID`: the metadata's version,
    /// generation, freshness, space, application, window identifier, display
    /// and privacy decision. The window's source, number and frame, the
    /// browser tab, the privacy reason and flags and the provenance are not
    /// carried.
    ComputerObservationIdentity(std::string observationID, const ComputerObservationMetadata& metadata);

    /// Whether `t` is not later than `freshUntil` (the boundary is fresh).
    bool isFresh(Date t) const noexcept { return t <= freshUntil; }
    /// Whether a point or frame may still be grounded on the observation at
    /// `t`: the privacy decision is `allowed` and `t` is fresh. The version,
    /// process and window are the caller's to check.
    bool canGroundSpatialTarget(Date t) const noexcept {
        return privacyDecision == ComputerObservationPrivacyDecision::allowed && isFresh(t);
    }

    bool operator==(const ComputerObservationIdentity&) const = default;
    static constexpr auto fields();
};

constexpr auto ComputerObservationPrivacyMetadata::fields() {
    using R = ComputerObservationPrivacyMetadata;
    return json::fieldList(json::field("decision", &R::decision, kPrivacyDecisionCoder),
                           json::field("reason", &R::reason),
                           json::field("decisionIdentifier", &R::decisionIdentifier),
                           json::field("urlWasAvailable", &R::urlWasAvailable),
                           json::field("isIncognito", &R::isIncognito));
}

constexpr auto ComputerObservationWindowMetadata::fields() {
    using R = ComputerObservationWindowMetadata;
    return json::fieldList(json::field("identifier", &R::identifier),
                           json::field("source", &R::source, kWindowIdentitySourceCoder),
                           json::field("publicWindowID", &R::publicWindowID),
                           json::field("frame", &R::frame, RectCoder{}));
}

constexpr auto ComputerObservationDisplayMetadata::fields() {
    using R = ComputerObservationDisplayMetadata;
    return json::fieldList(json::field("displayID", &R::displayID), json::field("frame", &R::frame, RectCoder{}),
                           json::field("backingScaleFactor", &R::backingScaleFactor));
}

constexpr auto ComputerObservationProvenance::fields() {
    using R = ComputerObservationProvenance;
    return json::fieldList(json::field("accessibility", &R::accessibility), json::field("ocr", &R::ocr),
                           json::field("pixels", &R::pixels));
}

constexpr auto ComputerObservationMetadata::fields() {
    using R = ComputerObservationMetadata;
    return json::fieldList(
        json::field("contractVersion", &R::contractVersion), json::field("generation", &R::generation),
        json::field("freshUntil", &R::freshUntil, json::ReferenceSecondsCoder{}),
        json::field("coordinateSpace", &R::coordinateSpace, kCoordinateSpaceCoder),
        json::field("processIdentifier", &R::processIdentifier), json::field("appBundleId", &R::appBundleId),
        json::field("appName", &R::appName), json::field("window", &R::window), json::field("display", &R::display),
        json::field("spaceIdentifier", &R::spaceIdentifier),
        json::field("browserTabIdentifier", &R::browserTabIdentifier),
        json::field("browserIsLoading", &R::browserIsLoading), json::field("privacy", &R::privacy),
        json::field("provenance", &R::provenance));
}

constexpr auto ComputerObservationIdentity::fields() {
    using R = ComputerObservationIdentity;
    return json::fieldList(
        json::field("contractVersion", &R::contractVersion), json::field("observationID", &R::observationID),
        json::field("generation", &R::generation),
        json::field("freshUntil", &R::freshUntil, json::ReferenceSecondsCoder{}),
        json::field("coordinateSpace", &R::coordinateSpace, kCoordinateSpaceCoder),
        json::field("processIdentifier", &R::processIdentifier), json::field("appBundleId", &R::appBundleId),
        json::field("appName", &R::appName), json::field("windowIdentifier", &R::windowIdentifier),
        json::field("displayID", &R::displayID), json::field("displayFrame", &R::displayFrame, RectCoder{}),
        json::field("displayBackingScaleFactor", &R::displayBackingScaleFactor),
        json::field("spaceIdentifier", &R::spaceIdentifier),
        json::field("privacyDecision", &R::privacyDecision, kPrivacyDecisionCoder),
        json::field("privacyDecisionIdentifier", &R::privacyDecisionIdentifier));
}

void to_json(nlohmann::json& j, const ComputerObservationPrivacyMetadata& value);
void from_json(const nlohmann::json& j, ComputerObservationPrivacyMetadata& value);
void to_json(nlohmann::json& j, const ComputerObservationWindowMetadata& value);
void from_json(const nlohmann::json& j, ComputerObservationWindowMetadata& value);
void to_json(nlohmann::json& j, const ComputerObservationDisplayMetadata& value);
void from_json(const nlohmann::json& j, ComputerObservationDisplayMetadata& value);
void to_json(nlohmann::json& j, const ComputerObservationProvenance& value);
void from_json(const nlohmann::json& j, ComputerObservationProvenance& value);
void to_json(nlohmann::json& j, const ComputerObservationMetadata& value);
void from_json(const nlohmann::json& j, ComputerObservationMetadata& value);
void to_json(nlohmann::json& j, const ComputerObservationIdentity& value);
void from_json(const nlohmann::json& j, ComputerObservationIdentity& value);

} // namespace vesk::perception

/// Equal identities hash equally: every field takes part, the enumerations by
/// their raw values and the display frame in its standardized form. Hash
/// values hold for one run of the process and are never stored.
template <>
struct std::hash<vesk::perception::ComputerObservationIdentity> {
    std::size_t operator()(const vesk::perception::ComputerObservationIdentity& identity) const noexcept;
};
