#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Perception/Observation/ObservationGeometry.h"
#include "Perception/Observation/ObservedElementBinding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::perception {

/// A text range in UTF-16 code units of an element's value. JSON: [location, length].
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

/// One interface element of the observed window as accessibility reports it,
/// optionally still bound to the live element. `id` is its identity within
/// the observation.
///
/// JSON: "id", "role", "frame", "isEnabled", "isFocused" and "isSelected"
/// written every time; "label", "value", "verticalScrollPosition",
/// "selectedTextRange", "supportsTextSelection" and "linkURL" only when
/// present; "ancestorLabels" only when not empty. Reading requires "id",
/// "role" and "frame"; a missing or null "isEnabled" reads as true,
/// "isFocused" and "isSelected" as false, "ancestorLabels" as empty, the
/// optionals as absent. The binding is never written: an element read back
/// has none.
struct ObservedUIElement {
    std::string id;
    /// The accessibility role ("AXButton", "AXTextField" ...).
    std::string role;
    std::optional<std::string> label;
    std::optional<std::string> value;
    ObservationRect frame;
    bool isEnabled = true;
    bool isFocused = false;
    bool isSelected = false;
    /// Labels of the enclosing containers, outermost first.
    std::vector<std::string> ancestorLabels;
    /// The enclosing scroll area's vertical position, 0 at the top to 1 at
    /// the bottom.
    std::optional<double> verticalScrollPosition;
    ObservedElementBindingRef localBinding;
    /// The current selection in UTF-16 code units of `value`.
    std::optional<TextRange> selectedTextRange;
    /// Whether the selection may be set; absent where it was not asked.
    std::optional<bool> supportsTextSelection;
    std::optional<std::string> linkURL;

    /// The one-line description every element listing of the prompt uses.
    std::string promptLine() const;

    bool operator==(const ObservedUIElement&) const = default;
};

/// A labelled, enabled element scrolled out of view inside a scroll area,
/// with the area's visible frame; memory only (no JSON form).
struct GuidanceOffscreenElement {
    std::string role;
    std::string label;
    ObservationRect frame;
    ObservationRect viewport;

    bool operator==(const GuidanceOffscreenElement&) const = default;
};

/// Text that recognition found in the screenshot. The box is in fractions of
/// the image, origin at its lower-left corner; the point, when known, is the
/// box's centre on screen.
struct VisualTextTarget {
    std::string text;
    ObservationRect normalizedBoundingBox;
    std::optional<Point> screenPoint;
    float confidence = 0;

    bool operator==(const VisualTextTarget&) const = default;
    static constexpr auto fields();
};

/// A rectangle that rectangle detection found in the screenshot.
struct VisualRegionTarget {
    ObservationRect normalizedBoundingBox;
    std::optional<Point> screenPoint;
    float confidence = 0;

    bool operator==(const VisualRegionTarget&) const = default;
    static constexpr auto fields();
};

/// The planner's request to find elements by role and by a fragment of their
/// label. Memory only.
struct ComputerElementQuery {
    static constexpr std::size_t kMaxRoleCharacters = 48;
    static constexpr std::size_t kMaxTitleCharacters = 160;

    std::optional<std::string> role;
    std::optional<std::string> titleContains;

    /// Both trimmed of white space and newlines (absent as empty): at least
    /// one is not empty, the role has at most 48 characters and the fragment
    /// at most 160 (both limits apply always).
    bool isValid() const;

    bool operator==(const ComputerElementQuery&) const = default;
};

constexpr auto VisualTextTarget::fields() {
    using R = VisualTextTarget;
    return json::fieldList(json::field("text", &R::text),
                           json::field("normalizedBoundingBox", &R::normalizedBoundingBox, RectCoder{}),
                           json::field("screenPoint", &R::screenPoint, PointCoder{}),
                           json::field("confidence", &R::confidence, FloatCoder{}));
}

constexpr auto VisualRegionTarget::fields() {
    using R = VisualRegionTarget;
    return json::fieldList(json::field("normalizedBoundingBox", &R::normalizedBoundingBox, RectCoder{}),
                           json::field("screenPoint", &R::screenPoint, PointCoder{}),
                           json::field("confidence", &R::confidence, FloatCoder{}));
}

void to_json(nlohmann::json& j, const ObservedUIElement& value);
void from_json(const nlohmann::json& j, ObservedUIElement& value);
void to_json(nlohmann::json& j, const VisualTextTarget& value);
void from_json(const nlohmann::json& j, VisualTextTarget& value);
void to_json(nlohmann::json& j, const VisualRegionTarget& value);
void from_json(const nlohmann::json& j, VisualRegionTarget& value);

} // namespace vesk::perception
