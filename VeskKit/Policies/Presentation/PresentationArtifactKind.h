#pragma once

#include "Base/Json/Value.h"

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// What a presented visual draws. Stored wherever an artifact is stored, as
/// its raw value; the renderer and the response policy compare raw values.
/// The visual validator accepts only the first twelve kinds: `map` and
/// `appState` have other producers and never pass it.
enum class PresentationArtifactKind {
    chart,           ///< "chart"
    table,           ///< "table"
    comparisonCard,  ///< "comparison_card"
    code,            ///< "code"
    diff,            ///< "diff"
    timeline,        ///< "timeline"
    mindMap,         ///< "mind_map"
    processFlow,     ///< "process_flow"
    checklist,       ///< "checklist"
    schedule,        ///< "schedule"
    criteriaMatrix,  ///< "criteria_matrix"
    geography,       ///< "geography"
    map,             ///< "map"
    appState,        ///< "app_state"
};

/// Every kind, in declaration order.
inline constexpr std::array kAllPresentationArtifactKinds{
    PresentationArtifactKind::chart,          PresentationArtifactKind::table,
    PresentationArtifactKind::comparisonCard, PresentationArtifactKind::code,
    PresentationArtifactKind::diff,           PresentationArtifactKind::timeline,
    PresentationArtifactKind::mindMap,        PresentationArtifactKind::processFlow,
    PresentationArtifactKind::checklist,      PresentationArtifactKind::schedule,
    PresentationArtifactKind::criteriaMatrix, PresentationArtifactKind::geography,
    PresentationArtifactKind::map,            PresentationArtifactKind::appState,
};

std::string_view toString(PresentationArtifactKind kind);
/// The kind whose raw value is exactly `raw` (case-sensitive); none otherwise.
std::optional<PresentationArtifactKind> presentationArtifactKindFromString(std::string_view raw);

/// JSON: the raw value as a string; any other string fails decoding.
void to_json(nlohmann::json& j, PresentationArtifactKind kind);
void from_json(const nlohmann::json& j, PresentationArtifactKind& kind);

} // namespace vesk::kit
