#pragma once

#include "Base/Concurrency/TaskLocal.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vesk::agent {

/// The channel through which a running tool publishes the JSON of its visuals
/// before it finishes. The turn binds `handler()` around its tool calls;
/// concurrent turns never see each other's handler.
struct ToolVisualProgressTurn {
    using Handler = std::function<void(const std::string& visualJSON)>;

    /// The handler of the current task; unbound it is empty.
    static const TaskLocal<std::shared_ptr<const Handler>>& handler();

    /// Hands `specJSON` to the bound handler; returns at once when none is
    /// bound. Never fails: a handler's error is the handler's to keep.
    static void publish(std::string_view specJSON);
};

} // namespace vesk::agent
