#pragma once

#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"
#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// The durable record of one approved document task, stored whole as the
/// JSON document of its `approved_tasks` row. The runtime makes every
/// decision about it; the store only keeps it.
///
/// JSON (the stored document): keys are the field names, dates as seconds
/// since 2001, bytes as Base64, "/" written as "\/"; optionals left out when
/// absent; every other key required; an unknown phase fails the record;
/// unknown keys are ignored.
struct StoredApprovedTask {
    /// The user's approval, bound to the plan's manifest digest.
    struct Grant {
        /// The plan's manifestSHA256() at approval.
        std::string planHash;
        Date approvedAt;
        Date expiresAt;
        /// The approval policy's version; only 1 is accepted.
        std::int64_t policyVersion = 0;
        /// Withdrawn; the only field that changes after approval.
        bool revoked = false;

        bool operator==(const Grant&) const = default;

        static constexpr auto fields();
    };

    /// The approved plan; its `id` is the task's id.
    kit::ApprovedTaskPlan plan;
    /// Raised by every control action; commands carry the generation they saw.
    std::uint64_t generation = 0;
    /// The stored row's revision, raised by every write.
    std::int64_t revision = 0;
    kit::ApprovedTaskPhase phase = kit::ApprovedTaskPhase::awaitingApproval;
    std::optional<Grant> grant;
    /// Produced and staged for delivery.
    std::vector<kit::ApprovedTaskArtifact> staged;
    /// Delivered to the destination.
    std::vector<kit::ApprovedTaskArtifact> delivered;
    /// Run attempts started.
    std::int64_t attempts = 0;
    /// Work time of finished attempts, in seconds.
    double activeSeconds = 0;
    /// Start of the attempt in progress.
    std::optional<Date> runStartedAt;
    /// The attempt in progress: a fresh UUID text per attempt.
    std::optional<std::string> leaseID;
    /// A delivery's outcome must be found out before anything else happens.
    bool requiresReconciliation = false;
    /// A delivery was left partly done.
    std::optional<bool> deliveryIncomplete;
    /// The user's text of the last failure.
    std::optional<std::string> errorMessage;
    Date updatedAt;
    bool dismissed = false;
    /// The phase to settle in once the work in progress has ended.
    std::optional<kit::ApprovedTaskPhase> pendingTerminal;

    bool operator==(const StoredApprovedTask&) const = default;

    const std::string& id() const { return plan.id; }

    /// True exactly when the phase is `failed`, no reconciliation is pending,
    /// the delivery is not known to be incomplete, attempts are left and
    /// work time is left (a NaN comparison counts as none left).
    bool canRetry() const;

    /// The view the runtime publishes: the delivered artifacts (those marked
    /// delivered), `dismissed` as `isDismissed` and canRetry().
    kit::ApprovedTaskSnapshot snapshot() const;

    static constexpr auto fields();
};

constexpr auto StoredApprovedTask::Grant::fields() {
    using R = StoredApprovedTask::Grant;
    return json::fieldList(json::field("planHash", &R::planHash),
                           json::field("approvedAt", &R::approvedAt, json::ReferenceSecondsCoder{}),
                           json::field("expiresAt", &R::expiresAt, json::ReferenceSecondsCoder{}),
                           json::field("policyVersion", &R::policyVersion), json::field("revoked", &R::revoked));
}

constexpr auto StoredApprovedTask::fields() {
    using R = StoredApprovedTask;
    return json::fieldList(
        json::field("plan", &R::plan), json::field("generation", &R::generation),
        json::field("revision", &R::revision), json::field("phase", &R::phase), json::field("grant", &R::grant),
        json::field("staged", &R::staged), json::field("delivered", &R::delivered),
        json::field("attempts", &R::attempts), json::field("activeSeconds", &R::activeSeconds),
        json::field("runStartedAt", &R::runStartedAt, json::ReferenceSecondsCoder{}),
        json::field("leaseID", &R::leaseID), json::field("requiresReconciliation", &R::requiresReconciliation),
        json::field("deliveryIncomplete", &R::deliveryIncomplete), json::field("errorMessage", &R::errorMessage),
        json::field("updatedAt", &R::updatedAt, json::ReferenceSecondsCoder{}),
        json::field("dismissed", &R::dismissed), json::field("pendingTerminal", &R::pendingTerminal));
}

void to_json(nlohmann::json& j, const StoredApprovedTask::Grant& value);
void from_json(const nlohmann::json& j, StoredApprovedTask::Grant& value);
void to_json(nlohmann::json& j, const StoredApprovedTask& value);
void from_json(const nlohmann::json& j, StoredApprovedTask& value);

/// The stored document's bytes: compact, keys sorted, "/" escaped.
std::string encodeStoredDocument(const StoredApprovedTask& task);
/// The record of a stored document; JsonError when it does not decode.
StoredApprovedTask decodeStoredDocument(std::string_view document);

/// The export form of records: one JSON array, keys sorted, pretty, every
/// date as ISO 8601 text in UTC ("2024-05-01T12:00:00Z", whole seconds).
std::string encodeExport(const std::vector<StoredApprovedTask>& tasks);

} // namespace vesk::tasks
