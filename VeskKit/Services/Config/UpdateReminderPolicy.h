#pragma once

#include "VeskKit/Services/Config/AvailableAppUpdate.h"

#include <optional>

namespace vesk::kit {

/// When the update controller may show its reminder that an update is
/// ready: only after the user has used the assistant in this run, while an
/// update is known, and until the user dismisses it or starts installing. It
/// comes back only for an update that differs in build or version from the
/// dismissed one. A plain value, kept on the main thread.
struct UpdateReminderPolicy {
    /// The newest valid update found.
    std::optional<AvailableAppUpdate> available;
    /// The user has used the assistant since the policy was made.
    bool hasInteraction = false;
    /// The user dismissed the reminder for the current update.
    bool dismissed = false;
    /// An update is being installed.
    bool updateFlowActive = false;

    bool shouldShowPrompt() const {
        return available.has_value() && hasInteraction && !dismissed && !updateFlowActive;
    }

    /// Records a found update. An older build than the available one changes
    /// nothing; a newer or different one brings back a dismissed reminder;
    /// the same one again keeps a dismissal.
    void found(const AvailableAppUpdate& update);
    void noCompatibleUpdate() { available.reset(); }
    void beginInteraction() { hasInteraction = true; }
    void dismissForCurrentInteraction() { dismissed = true; }
    void beginUpdateFlow() {
        dismissed = true;
        updateFlowActive = true;
    }
    /// The reminder stays dismissed until a newer or different update is found.
    void finishUpdateFlow() { updateFlowActive = false; }

    bool operator==(const UpdateReminderPolicy&) const = default;
};

} // namespace vesk::kit
