#pragma once

#include "Base/Concurrency/Guarded.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::kit {

/// The in-memory developer trace: the newest `capacity` content-free events,
/// oldest first. Nothing of it is written to disk; it lives as long as the
/// object (for `shared`, the process).
///
/// Recording is fire-and-forget from any thread: `enabled` is asked first
/// (without any lock) and a disabled buffer drops the event at once. What is
/// stored is the event's cleaned form, so callers may pass raw values.
///
/// All members are safe to call from any thread at the same time.
class DeveloperDiagnostics {
public:
    /// Asked before every recording; must be safe to call from any thread.
    using Enabled = std::function<bool()>;

    static constexpr std::size_t kSharedCapacity = 500;

    /// `capacity` below 1 is raised to 1. Without `enabled`, recording
    /// follows DeveloperDiagnosticsAccess::isEnabled().
    explicit DeveloperDiagnostics(std::ptrdiff_t capacity, Enabled enabled = {});
    DeveloperDiagnostics(const DeveloperDiagnostics&) = delete;
    DeveloperDiagnostics& operator=(const DeveloperDiagnostics&) = delete;

    /// The process-wide buffer: capacity 500, recording only while developer
    /// diagnostics are authorised in this process. Made on first use.
    static const std::shared_ptr<DeveloperDiagnostics>& shared();

    std::size_t capacity() const noexcept { return capacity_; }

    /// Stores `event.metadataOnly()`, dropping the oldest events beyond
    /// `capacity`; does nothing while `enabled` answers false. Never fails.
    void record(const DeveloperTraceEvent& event);

    /// The newest `limit` events (none for a limit of 0 or below), only those
    /// of `stage` when given, oldest first.
    std::vector<DeveloperTraceEvent> snapshot(std::optional<DeveloperTraceStage> stage, std::ptrdiff_t limit) const;

    /// Forgets every event.
    void removeAll();

private:
    std::size_t capacity_;
    Enabled enabled_;
    Guarded<std::vector<DeveloperTraceEvent>> events_;
};

} // namespace vesk::kit
