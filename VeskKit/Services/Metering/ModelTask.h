#pragma once

#include "VeskKit/Services/Metering/UsageLane.h"

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// The kinds of work a model is chosen for. The raw value (`id`) is the
/// stable identifier; `title` and `detail` are what the settings show.
enum class ModelTask {
    ask,             ///< "ask"
    computerUse,     ///< "computer-use"
    visionGuidance,  ///< "vision-guidance"
    deepVoice,       ///< "deep-voice"
    distillation,    ///< "distillation"
    proposal,        ///< "proposal"
    dailySummary,    ///< "daily-summary"
    profileImport,   ///< "profile-import"
    knowledgeImport, ///< "knowledge-import"
};

/// Every task, in declaration order (the order the settings list them).
inline constexpr std::array kAllModelTasks{
    ModelTask::ask,          ModelTask::computerUse, ModelTask::visionGuidance,
    ModelTask::deepVoice,    ModelTask::distillation, ModelTask::proposal,
    ModelTask::dailySummary, ModelTask::profileImport, ModelTask::knowledgeImport,
};

/// The task's identifier ("daily-summary").
std::string_view toString(ModelTask task);
/// The task whose identifier is exactly `raw`; nothing otherwise (the case
/// name "dailySummary" is not an identifier).
std::optional<ModelTask> modelTaskFromString(std::string_view raw);
/// The user-facing title ("Questions and chat").
std::string_view title(ModelTask task);
/// The one-line description ("Answers, drafting and tool use").
std::string_view detail(ModelTask task);
/// True for the background tasks that run on the economical model whatever
/// the provider: distillation, proposal, daily summary, profile import and
/// knowledge import.
bool usesCheapCloudDefault(ModelTask task) noexcept;
/// The task that serves a usage lane; total over the lanes.
ModelTask modelTask(UsageLane lane) noexcept;

} // namespace vesk::kit
