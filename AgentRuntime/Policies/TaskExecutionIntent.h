#pragma once

// What a request asks the agent to do with it. Only the cases stand here so
// far; classifying a request comes with the turn policies.

#include "Base/Core/Error.h"

#include <optional>
#include <string_view>
#include <utility>

namespace vesk::agent {

enum class TaskExecutionIntent { answer, action, background, discovery };

inline constexpr std::pair<TaskExecutionIntent, std::string_view> kTaskExecutionIntentRaw[] = {
    {TaskExecutionIntent::answer, "answer"},
    {TaskExecutionIntent::action, "action"},
    {TaskExecutionIntent::background, "background"},
    {TaskExecutionIntent::discovery, "discovery"},
};
constexpr std::string_view toString(TaskExecutionIntent intent) { return rawCode(kTaskExecutionIntentRaw, intent); }
/// The intent whose raw value is exactly `raw`; nothing for any other text.
constexpr std::optional<TaskExecutionIntent> taskExecutionIntentFromString(std::string_view raw) {
    return findCase(kTaskExecutionIntentRaw, raw);
}

} // namespace vesk::agent
