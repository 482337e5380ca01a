#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vesk::automation {

/// The foreground at one moment: front process, its activation generation,
/// app, window and when it was captured.
struct ActionContext {
    std::optional<std::int32_t> processIdentifier;
    std::optional<std::uint64_t> activationGeneration;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    Date capturedAt;

    bool operator==(const ActionContext&) const = default;
};

/// Keeps the latest foreground context. The application runtime writes it
/// from its current-context snapshots; the tools read it. Never persisted.
/// Safe to call from any thread.
class ActionContextStore {
public:
    explicit ActionContextStore(std::shared_ptr<const Clock> clock = SystemClock::shared())
        : clock_(std::move(clock)) {}

    /// Stores `context` unless it is older than the stored one. At the same
    /// instant it is ignored when both name different processes or different
    /// activation generations; otherwise stored, keeping the stored process
    /// and generation where the new one has none.
    void set(const ActionContext& context);
    /// The stored context when its age is at most `maxAge` seconds
    /// (inclusive); never clears it.
    std::optional<ActionContext> current(double maxAge) const;

private:
    std::shared_ptr<const Clock> clock_;
    mutable Guarded<std::optional<ActionContext>> latest_;
};

} // namespace vesk::automation
