#pragma once

#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::tasks {

/// What a delivery left at the destination, as the executor finds it for a
/// delivery key.
struct ApprovedTaskReconciliation {
    enum class Kind {
        /// Every planned file is at the destination.
        delivered,
        /// Some files are there, the others are not.
        partiallyDelivered,
        /// Nothing of this delivery is there.
        notDelivered,
        /// Not known; a reconcile step that throws counts as this.
        uncertain,
    };

    Kind kind = Kind::uncertain;
    /// The delivered files (delivered and partiallyDelivered only), each
    /// marked delivered.
    std::vector<kit::ApprovedTaskArtifact> artifacts;

    static ApprovedTaskReconciliation delivered(std::vector<kit::ApprovedTaskArtifact> artifacts) {
        return {Kind::delivered, std::move(artifacts)};
    }
    static ApprovedTaskReconciliation partiallyDelivered(std::vector<kit::ApprovedTaskArtifact> artifacts) {
        return {Kind::partiallyDelivered, std::move(artifacts)};
    }
    static ApprovedTaskReconciliation notDelivered() { return {Kind::notDelivered, {}}; }
    static ApprovedTaskReconciliation uncertain() { return {Kind::uncertain, {}}; }

    bool operator==(const ApprovedTaskReconciliation&) const = default;
};

/// The five steps that do an approved task's work, supplied by the runtime's
/// owner. Each may be called from any thread. `generate`, `validate`,
/// `preflight` and `reconcile` run off the runtime's serial context, on a
/// thread whose current cancellation token is cancelled when the runtime
/// gives up on the attempt; they should honour it. `commit` runs inside the
/// serial context: nothing else of the runtime runs while a delivery does.
/// The delivery key is "approved-task-" and the task id, the same for a
/// task's `commit` and every later `reconcile`.
struct ApprovedTaskExecutor {
    using Artifacts = std::vector<kit::ApprovedTaskArtifact>;

    /// Produces the output files: the staged artifacts.
    std::function<Artifacts(const kit::ApprovedTaskPlan&)> generate;
    /// Checks the staged files.
    std::function<void(const kit::ApprovedTaskPlan&, const Artifacts&)> validate;
    /// The last check just before delivery.
    std::function<void(const kit::ApprovedTaskPlan&)> preflight;
    /// Delivers the staged files; returns them as delivered.
    std::function<Artifacts(const kit::ApprovedTaskPlan&, const Artifacts&, const std::string&)> commit;
    /// Finds out what an interrupted delivery left at the destination.
    std::function<ApprovedTaskReconciliation(const kit::ApprovedTaskPlan&, const Artifacts&, const std::string&)>
        reconcile;
};

} // namespace vesk::tasks
