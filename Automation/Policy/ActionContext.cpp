#include "Automation/Policy/ActionContext.h"

namespace vesk::automation {

void ActionContextStore::set(const ActionContext& context) {
    latest_.withLock([&](std::optional<ActionContext>& latest) {
        if (!latest || context.capturedAt > latest->capturedAt) {
            latest = context;
            return;
        }
        if (context.capturedAt < latest->capturedAt) return;
        const auto conflict = [](const auto& a, const auto& b) { return a && b && *a != *b; };
        if (conflict(context.processIdentifier, latest->processIdentifier) ||
            conflict(context.activationGeneration, latest->activationGeneration)) {
            return;
        }
        ActionContext merged = context;
        if (!merged.processIdentifier) merged.processIdentifier = latest->processIdentifier;
        if (!merged.activationGeneration) merged.activationGeneration = latest->activationGeneration;
        latest = std::move(merged);
    });
}

std::optional<ActionContext> ActionContextStore::current(double maxAge) const {
    const Date now = clock_->now();
    return latest_.withLock([&](const std::optional<ActionContext>& latest) -> std::optional<ActionContext> {
        if (latest && now.timeIntervalSince(latest->capturedAt) <= maxAge) return latest;
        return std::nullopt;
    });
}

} // namespace vesk::automation
