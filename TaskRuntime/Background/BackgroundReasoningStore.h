#pragma once

#include "Base/Identifiers/UUID.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"
#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk::tasks {

/// Keeps background reasoning jobs in the task database, one
/// `background_reasoning_jobs` row per job: the upper-case id, `created_at`
/// (seconds since 1970, for ordering only), the revision and the whole job
/// as its JSON payload, which alone is read back. Every change and deletion
/// names the revision it expects, so two writers working from one stored
/// revision cannot both succeed; a refused write throws
/// GeneralTaskStoreError `staleRevision` and changes nothing.
///
/// A writer reads the job (revision r), changes its copy, sets the copy's
/// revision to r + 1 and saves it expecting r; on `staleRevision` it reads
/// again and decides anew.
///
/// Thread-safe: each operation is one read or one write transaction on the
/// store's own connection. Several stores (and other stores of the task
/// database) may use one file at once; the revision check keeps their
/// writes to one job apart. No cache: every read goes to the database.
class BackgroundReasoningStore {
public:
    /// Opens (creating or migrating) the task database at the file URL with
    /// its own connection, deleted content overwritten (secure delete).
    /// Throws what opening throws.
    explicit BackgroundReasoningStore(std::string_view databaseURL);

    /// The handle of the task database.
    const ApprovedTaskStore& base() const { return base_; }

    /// Every job, newest creation first. A payload that does not decode
    /// fails the whole call with its JSON error.
    std::vector<BackgroundReasoningJob> list() const;
    /// The job `id`, or nothing. A payload that does not decode throws.
    std::optional<BackgroundReasoningJob> get(const UUID& id) const;
    /// Inserts the job with the revision it carries (a new job carries 1).
    /// An id already stored fails with SQLite's constraint error.
    void create(const BackgroundReasoningJob& job) const;
    /// Replaces the job's row when its stored revision is `expecting` and the
    /// job carries `expecting + 1`; otherwise `staleRevision` (the revision
    /// mismatch before the database is touched). `created_at` never changes.
    /// An expected revision with no successor is stale.
    void save(const BackgroundReasoningJob& job, std::uint64_t expecting) const;
    /// Deletes the job's row when its stored revision is `expecting`;
    /// otherwise (or when no such row exists) `staleRevision`.
    void remove(const UUID& id, std::uint64_t expecting) const;

private:
    ApprovedTaskStore base_;
};

} // namespace vesk::tasks
