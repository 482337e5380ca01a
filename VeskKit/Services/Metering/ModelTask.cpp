#include "VeskKit/Services/Metering/ModelTask.h"

#include "Base/Json/Enum.h"

#include <utility>

namespace vesk::kit {

namespace {

struct TaskText {
    ModelTask task;
    std::string_view title;
    std::string_view detail;
};

constexpr std::pair<ModelTask, std::string_view> kTaskRaw[] = {
    {ModelTask::ask, "ask"},
    {ModelTask::computerUse, "computer-use"},
    {ModelTask::visionGuidance, "vision-guidance"},
    {ModelTask::deepVoice, "deep-voice"},
    {ModelTask::distillation, "distillation"},
    {ModelTask::proposal, "proposal"},
    {ModelTask::dailySummary, "daily-summary"},
    {ModelTask::profileImport, "profile-import"},
    {ModelTask::knowledgeImport, "knowledge-import"},
};
constexpr json::EnumTable<ModelTask> kTaskTable{"ModelTask", kTaskRaw};

constexpr TaskText kTaskTexts[] = {
    {ModelTask::ask, "Questions and chat", "Answers, drafting and tool use"},
    {ModelTask::computerUse, "Screenshots and Mac actions", "Visual understanding and step planning"},
    {ModelTask::visionGuidance, "Pointing at things on screen", "Finds the exact control to highlight"},
    {ModelTask::deepVoice, "Deep thinking for voice", "Answers hard questions asked out loud"},
    {ModelTask::distillation, "Memory distillation", "Turns captured activity into memory"},
    {ModelTask::proposal, "Instant suggestions", "Predicts the likely next request"},
    {ModelTask::dailySummary, "Daily summaries", "Writes the compact day-level rollup"},
    {ModelTask::profileImport, "Profile import", "Structures pasted AI history"},
    {ModelTask::knowledgeImport, "Document import", "Understands imported files"},
};

const TaskText& textOf(ModelTask task) {
    for (const TaskText& text : kTaskTexts) {
        if (text.task == task) return text;
    }
    return kTaskTexts[0];
}

} // namespace

std::string_view toString(ModelTask task) { return kTaskTable.toString(task); }

std::optional<ModelTask> modelTaskFromString(std::string_view raw) { return kTaskTable.fromString(raw); }

std::string_view title(ModelTask task) { return textOf(task).title; }

std::string_view detail(ModelTask task) { return textOf(task).detail; }

bool usesCheapCloudDefault(ModelTask task) noexcept {
    switch (task) {
    case ModelTask::distillation:
    case ModelTask::proposal:
    case ModelTask::dailySummary:
    case ModelTask::profileImport:
    case ModelTask::knowledgeImport: return true;
    case ModelTask::ask:
    case ModelTask::computerUse:
    case ModelTask::visionGuidance:
    case ModelTask::deepVoice: break;
    }
    return false;
}

ModelTask modelTask(UsageLane lane) noexcept {
    switch (lane) {
    case UsageLane::computerUse: return ModelTask::computerUse;
    case UsageLane::visionGuidance: return ModelTask::visionGuidance;
    case UsageLane::deepVoice:
    case UsageLane::realtimeVoice: return ModelTask::deepVoice;
    case UsageLane::distillation: return ModelTask::distillation;
    case UsageLane::proposal: return ModelTask::proposal;
    case UsageLane::dailySummary: return ModelTask::dailySummary;
    case UsageLane::profileImport: return ModelTask::profileImport;
    case UsageLane::knowledgeImport: return ModelTask::knowledgeImport;
    case UsageLane::ask:
    case UsageLane::turnRouting:
    case UsageLane::evidenceSelection:
    case UsageLane::sourceReview:
    case UsageLane::benchmark:
    case UsageLane::unknown: break;
    }
    return ModelTask::ask;
}

} // namespace vesk::kit
