#include "VeskKit/Policies/Presentation/PresentationArtifactKind.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<PresentationArtifactKind, std::string_view> kKindRaw[] = {
    {PresentationArtifactKind::chart, "chart"},
    {PresentationArtifactKind::table, "table"},
    {PresentationArtifactKind::comparisonCard, "comparison_card"},
    {PresentationArtifactKind::code, "code"},
    {PresentationArtifactKind::diff, "diff"},
    {PresentationArtifactKind::timeline, "timeline"},
    {PresentationArtifactKind::mindMap, "mind_map"},
    {PresentationArtifactKind::processFlow, "process_flow"},
    {PresentationArtifactKind::checklist, "checklist"},
    {PresentationArtifactKind::schedule, "schedule"},
    {PresentationArtifactKind::criteriaMatrix, "criteria_matrix"},
    {PresentationArtifactKind::geography, "geography"},
    {PresentationArtifactKind::map, "map"},
    {PresentationArtifactKind::appState, "app_state"},
};
constexpr json::EnumTable<PresentationArtifactKind> kKindTable{"PresentationArtifact.Kind", kKindRaw};

} // namespace

std::string_view toString(PresentationArtifactKind kind) { return kKindTable.toString(kind); }

std::optional<PresentationArtifactKind> presentationArtifactKindFromString(std::string_view raw) {
    return kKindTable.fromString(raw);
}

void to_json(nlohmann::json& j, PresentationArtifactKind kind) { j = json::encodeEnum(kind, kKindTable); }
void from_json(const nlohmann::json& j, PresentationArtifactKind& kind) {
    kind = json::decodeEnum(j, kKindTable);
}

} // namespace vesk::kit
