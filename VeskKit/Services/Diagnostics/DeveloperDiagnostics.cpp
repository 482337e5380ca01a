#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticsAccess.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vesk::kit {

DeveloperDiagnostics::DeveloperDiagnostics(std::ptrdiff_t capacity, Enabled enabled)
    : capacity_(capacity < 1 ? 1 : static_cast<std::size_t>(capacity)),
      enabled_(enabled ? std::move(enabled) : Enabled([] { return DeveloperDiagnosticsAccess::isEnabled(); })) {}

const std::shared_ptr<DeveloperDiagnostics>& DeveloperDiagnostics::shared() {
    static const std::shared_ptr<DeveloperDiagnostics> instance =
        std::make_shared<DeveloperDiagnostics>(static_cast<std::ptrdiff_t>(kSharedCapacity));
    return instance;
}

void DeveloperDiagnostics::record(const DeveloperTraceEvent& event) {
    if (!enabled_()) return;
    events_.withLock([&](std::vector<DeveloperTraceEvent>& events) {
        events.push_back(event.metadataOnly());
        if (events.size() > capacity_) {
            events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() - capacity_));
        }
    });
}

std::vector<DeveloperTraceEvent> DeveloperDiagnostics::snapshot(std::optional<DeveloperTraceStage> stage,
                                                                std::ptrdiff_t limit) const {
    std::vector<DeveloperTraceEvent> events = events_.snapshot();
    if (stage) {
        std::erase_if(events, [&](const DeveloperTraceEvent& event) { return event.stage() != *stage; });
    }
    const std::size_t keep = limit < 0 ? 0 : std::min(events.size(), static_cast<std::size_t>(limit));
    events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(keep));
    return events;
}

void DeveloperDiagnostics::removeAll() {
    events_.withLock([](std::vector<DeveloperTraceEvent>& events) { events.clear(); });
}

} // namespace vesk::kit
