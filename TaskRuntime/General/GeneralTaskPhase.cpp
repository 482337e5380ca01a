#include "TaskRuntime/General/GeneralTaskPhase.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::tasks {

namespace {

using Phase = GeneralTaskPhase;

constexpr std::pair<Phase, std::string_view> kPhaseRaw[] = {
    {Phase::draft, "draft"},
    {Phase::awaitingApproval, "awaitingApproval"},
    {Phase::queued, "queued"},
    {Phase::running, "running"},
    {Phase::waitingForUser, "waitingForUser"},
    {Phase::waitingForResource, "waitingForResource"},
    {Phase::paused, "paused"},
    {Phase::reconciling, "reconciling"},
    {Phase::completed, "completed"},
    {Phase::partiallyCompleted, "partiallyCompleted"},
    {Phase::failed, "failed"},
    {Phase::cancelled, "cancelled"},
    {Phase::researchDataErased, "researchDataErased"},
};
constexpr json::EnumTable<Phase> kPhaseTable{"GeneralTaskPhase", kPhaseRaw};

} // namespace

std::string_view toString(GeneralTaskPhase phase) { return kPhaseTable.toString(phase); }

std::optional<GeneralTaskPhase> generalTaskPhaseFromString(std::string_view text) {
    return kPhaseTable.fromString(text);
}

bool isTerminal(GeneralTaskPhase phase) {
    switch (phase) {
    case Phase::completed:
    case Phase::partiallyCompleted:
    case Phase::failed:
    case Phase::cancelled:
    case Phase::researchDataErased:
        return true;
    default:
        return false;
    }
}

void to_json(nlohmann::json& j, const GeneralTaskPhase& value) { j = json::encodeEnum(value, kPhaseTable); }
void from_json(const nlohmann::json& j, GeneralTaskPhase& value) { value = json::decodeEnum(j, kPhaseTable); }

} // namespace vesk::tasks
