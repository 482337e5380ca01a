#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// The phase of a general task, and of a background reasoning job. Raw
/// values are the case names, exactly (stored in `general_tasks.phase` and
/// in JSON); any other text, another letter case included, is no phase.
enum class GeneralTaskPhase {
    draft,
    awaitingApproval,
    queued,
    running,
    waitingForUser,
    waitingForResource,
    paused,
    reconciling,
    completed,
    partiallyCompleted,
    failed,
    cancelled,
    researchDataErased,
};

inline constexpr std::array<GeneralTaskPhase, 13> kAllGeneralTaskPhases = {
    GeneralTaskPhase::draft,          GeneralTaskPhase::awaitingApproval,
    GeneralTaskPhase::queued,         GeneralTaskPhase::running,
    GeneralTaskPhase::waitingForUser, GeneralTaskPhase::waitingForResource,
    GeneralTaskPhase::paused,         GeneralTaskPhase::reconciling,
    GeneralTaskPhase::completed,      GeneralTaskPhase::partiallyCompleted,
    GeneralTaskPhase::failed,         GeneralTaskPhase::cancelled,
    GeneralTaskPhase::researchDataErased,
};

std::string_view toString(GeneralTaskPhase phase);
/// The phase whose name equals `text` exactly; nothing for any other text.
std::optional<GeneralTaskPhase> generalTaskPhaseFromString(std::string_view text);

/// True exactly for `completed`, `partiallyCompleted`, `failed`,
/// `cancelled` and `researchDataErased`.
bool isTerminal(GeneralTaskPhase phase);

/// JSON: the name as a string; any other string fails as dataCorrupted.
void to_json(nlohmann::json& j, const GeneralTaskPhase& value);
void from_json(const nlohmann::json& j, GeneralTaskPhase& value);

} // namespace vesk::tasks
