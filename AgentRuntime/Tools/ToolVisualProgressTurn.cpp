#include "AgentRuntime/Tools/ToolVisualProgressTurn.h"

namespace vesk::agent {

const TaskLocal<std::shared_ptr<const ToolVisualProgressTurn::Handler>>& ToolVisualProgressTurn::handler() {
    static const TaskLocal<std::shared_ptr<const Handler>> local;
    return local;
}

void ToolVisualProgressTurn::publish(std::string_view specJSON) {
    const auto bound = handler().get();
    if (!bound || !*bound) return;
    try {
        (*bound)(std::string(specJSON));
    } catch (...) {
        // Publishing never fails the tool that publishes.
    }
}

} // namespace vesk::agent
