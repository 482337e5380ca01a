#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "Perception/Observation/ComputerObservationMetadata.h"
#include "Perception/Observation/ObservationGeometry.h"
#include "Perception/Observation/ObservedUIElement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::perception {

struct ComputerObservation;

/// Local proof that a requested URL navigation landed in one browser window
/// and tab, made from the request and the observation taken after it. Memory
/// only; its fields never change after it is made.
struct LocalNavigationLandingEvidence {
    std::string requestID;
    std::string requestedURL;
    std::string observedURL;
    std::string observationID;
    std::uint64_t generation = 0;
    std::int32_t processIdentifier = 0;
    std::string bundleIdentifier;
    std::string windowIdentifier;
    std::string tabIdentifier;

    /// The evidence of request `requestID`, which asked for `requestedURL`
    /// (the request's text), on `observation`; nothing unless the requested
    /// URL, the observed `url`, the metadata, the process identifier, the
    /// bundle identifier and the metadata's window are present and the
    /// metadata's browser tab identifier is present and not empty. Strings
    /// are copied unchanged (no URL is normalised). The action model makes it
    /// from an action request.
    static std::optional<LocalNavigationLandingEvidence> make(std::string_view requestID,
                                                              const std::optional<std::string>& requestedURL,
                                                              const ComputerObservation& observation);

    bool operator==(const LocalNavigationLandingEvidence&) const = default;
};

/// What the screen showed at one moment: the frontmost application and
/// window, the text that could be read there, the element inventory, the
/// recognised text and regions, the screenshot facts, the metadata and, when
/// the screen could not be read, why. A plain value; only the elements'
/// bindings are shared.
///
/// A blocked observation (`privacyBlockedReason` present) carries no screen
/// content. `uiElements` absent means the inventory was not read; empty
/// means it held nothing. Its order is the reader's and the prompt keeps it.
///
/// JSON: "id", "capturedAt" (seconds since 2001), "uiElementHints",
/// "screenshotAvailable", "visualTextTargets" and "visualRegionTargets" are
/// written every time and required; the other coded fields only when
/// present. The local fields (`localVerifiedTabURLs`,
/// `localNavigationLandingEvidence`, `guidanceOffscreenElements`,
/// `screenshotJPEGBase64`, `screenshotPixelSize`) are never written and read
/// back absent or empty.
struct ComputerObservation {
    /// Browser tab URLs verified locally for this observation.
    std::optional<std::map<std::string, std::string>> localVerifiedTabURLs;
    std::optional<LocalNavigationLandingEvidence> localNavigationLandingEvidence;
    std::string id;
    Date capturedAt;
    std::optional<std::int32_t> processIdentifier;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    std::optional<std::string> url;
    std::optional<std::string> selection;
    /// Text read from the focused window (the prompt's visible text).
    std::optional<std::string> focusedText;
    /// Short descriptions of elements, shown only without an inventory.
    std::vector<std::string> uiElementHints;
    std::optional<std::vector<ObservedUIElement>> uiElements;
    std::vector<GuidanceOffscreenElement> guidanceOffscreenElements;
    bool screenshotAvailable = false;
    std::optional<Size> screenshotSize;
    /// The captured window or surface, in global top-left points.
    std::optional<ObservationRect> screenFrame;
    std::optional<std::string> visualText;
    std::vector<VisualTextTarget> visualTextTargets;
    std::vector<VisualRegionTarget> visualRegionTargets;
    std::optional<std::string> permissionSummary;
    std::optional<ComputerObservationMetadata> metadata;
    std::optional<std::string> privacyBlockedReason;
    /// The screenshot as standard Base64 JPEG, for a model in this process.
    std::optional<std::string> screenshotJPEGBase64;
    /// Pixel size of that image.
    std::optional<Size> screenshotPixelSize;

    /// True exactly when `privacyBlockedReason` is present (empty included).
    bool isPrivacyBlocked() const noexcept { return privacyBlockedReason.has_value(); }

    /// The identity from `id` and the metadata; absent without metadata.
    std::optional<ComputerObservationIdentity> immutableIdentity() const;

    /// "<name>[ - <window title>][ (<url>)]": the name is `appName` when
    /// present (even empty), else `appBundleId`, else "unknown app"; the title
    /// and URL only when present and not empty.
    std::string appLine() const;

    // ---- prompt text (the models read observations only through these) ----

    /// The whole observation as one block of sectioned text, or for a blocked
    /// observation the statement that the screen is unavailable and why.
    /// Texts are limited by `maxTextCharacters` (0 or more) characters; an
    /// inspected element, when given and found, gets its own section.
    std::string promptBlock(std::int64_t maxTextCharacters,
                            const std::optional<std::string>& inspectedElementID = std::nullopt) const;
    /// The user-facing sentence that explains a blocked observation; absent
    /// exactly when the observation is not blocked.
    std::optional<std::string> observationBlockMessage() const;
    /// The answer to an element search over the inventory.
    std::string elementSearchBlock(const ComputerElementQuery& query) const;

    /// Middle elision: a text of more than `limit` characters becomes its
    /// first limit/2 characters, "\n...\n" and its last limit - limit/2.
    static std::string clip(std::string_view text, std::int64_t limit);
    /// The nine "VisualGrid" lines of a frame, top-left to bottom-right.
    static std::vector<std::string> visualGridTargets(const ObservationRect& frame);
    /// The sentence for a block reason (trimmed and lower-cased first).
    static std::string blockMessage(std::string_view reason);

    bool operator==(const ComputerObservation&) const = default;
    /// The coded fields in key order.
    static constexpr auto fields();
};

/// The application a caller wants observed. Never serialised; its fields may
/// be changed after construction.
struct ComputerObservationTarget {
    std::optional<std::int32_t> processIdentifier;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    /// Aim at whichever application is frontmost when the observation starts.
    bool acceptsFrontmostAfterExplicitTransition = false;

    /// The observation's own application fields (not its metadata's), with
    /// the flag cleared.
    static ComputerObservationTarget of(const ComputerObservation& observation);

    bool operator==(const ComputerObservationTarget&) const = default;
};

constexpr auto ComputerObservation::fields() {
    using R = ComputerObservation;
    return json::fieldList(
        json::field("id", &R::id), json::field("capturedAt", &R::capturedAt, json::ReferenceSecondsCoder{}),
        json::field("processIdentifier", &R::processIdentifier), json::field("appBundleId", &R::appBundleId),
        json::field("appName", &R::appName), json::field("windowTitle", &R::windowTitle),
        json::field("url", &R::url), json::field("selection", &R::selection),
        json::field("focusedText", &R::focusedText), json::field("uiElementHints", &R::uiElementHints),
        json::field("uiElements", &R::uiElements), json::field("screenshotAvailable", &R::screenshotAvailable),
        json::field("screenshotSize", &R::screenshotSize, SizeCoder{}),
        json::field("screenFrame", &R::screenFrame, RectCoder{}), json::field("visualText", &R::visualText),
        json::field("visualTextTargets", &R::visualTextTargets),
        json::field("visualRegionTargets", &R::visualRegionTargets),
        json::field("permissionSummary", &R::permissionSummary),
        json::field("privacyBlockedReason", &R::privacyBlockedReason), json::field("metadata", &R::metadata));
}

void to_json(nlohmann::json& j, const ComputerObservation& value);
void from_json(const nlohmann::json& j, ComputerObservation& value);

} // namespace vesk::perception
