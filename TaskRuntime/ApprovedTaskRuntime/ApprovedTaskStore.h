#pragma once

#include "TaskRuntime/ApprovedTaskRuntime/StoredApprovedTask.h"
#include "TaskRuntime/Database/TaskDatabase.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {
class Database;
}

namespace vesk::tasks {

/// The handle of one task database file and the store of its approved
/// tasks. Every store of background work opens the file through it and keeps
/// it; the approved task operations below are a thin synchronous layer over
/// the `approved_tasks` and `approved_task_events` tables and the privacy
/// revocations file beside the database.
///
/// Thread-safe: database work runs one access at a time on the handle's
/// connection, each operation one transaction. The revocations file is
/// written by one runtime per database.
class ApprovedTaskStore {
public:
    /// The privacy revocations file, beside the database file.
    static constexpr std::string_view kRevocationsFileName = "task-privacy-revocations.json";
    /// The largest revocations file read or written.
    static constexpr std::size_t kMaximumRevocationsBytes = 4194304;
    /// Chunk size of the revocations file's reads.
    static constexpr std::size_t kRevocationsReadChunk = 16384;

    /// Opens (creating when missing) and migrates the task database at the
    /// file URL `url` (TaskDatabase::open). A URL that is not a file URL
    /// throws ApprovedTaskRuntimeError `invalidPlan` before anything is
    /// created; other errors come from TaskDatabase::open unchanged.
    explicit ApprovedTaskStore(std::string_view url, TaskDatabase::Options options = {});

    const TaskDatabase& database() const { return *database_; }
    /// The connection, for the owning store's reads and writes.
    memory::DatabaseWriter& queue() const { return database_->queue(); }
    const std::filesystem::path& revocationPath() const { return revocationPath_; }

    /// Every stored task, oldest creation first, then by id. A document that
    /// does not decode fails the whole call with its JSON error.
    std::vector<StoredApprovedTask> all() const;
    /// The stored task `id`, or nothing.
    std::optional<StoredApprovedTask> get(std::string_view id) const;
    /// Stores a new task and its first event in one transaction. An id that
    /// is already stored fails with SQLite's constraint error.
    void insert(const StoredApprovedTask& task) const;
    /// Replaces the row of `task` when its stored revision is still
    /// `replacing`, adding the event of the new revision; otherwise
    /// `staleTask` and nothing is written. A save that keeps the stored
    /// revision fails with SQLite's constraint error (events are unique per
    /// revision).
    void save(const StoredApprovedTask& task, std::int64_t replacing) const;
    /// Erases the rows of `ids` with their events (a missing id is no error),
    /// then VACUUMs so the erased content leaves the file. An empty list does
    /// nothing. A failed VACUUM is thrown after the deletions committed.
    void deleteIDs(const std::vector<std::string>& ids) const;

    /// The ids of the revocations file; empty when it does not exist. A file
    /// that cannot be read (other than missing), is not a single-link regular
    /// file of this user, exceeds 4 MiB or changes size while read throws
    /// `ledgerUnavailable`; its JSON error is thrown unchanged.
    std::set<std::string> revokedIDs() const;
    /// Removes `ids` from the revocations file (which then stays, perhaps as
    /// an empty array).
    void clearRevoked(const std::set<std::string>& ids) const;
    /// Writes the complete set `ids` as the revocations file: sorted, through
    /// an owner-only temporary renamed into place, then verified and flushed
    /// with its folder. A list above 4 MiB, or a failed verification or
    /// flush, throws `ledgerUnavailable`; an error of the write itself is
    /// thrown unchanged. For the store and the runtime's purge only.
    void persistRevocations(const std::set<std::string>& ids) const;

    /// Inserts the event row of `task` inside the caller's transaction.
    static void event(const StoredApprovedTask& task, memory::Database& db);

private:
    std::shared_ptr<TaskDatabase> database_;
    std::filesystem::path revocationPath_;
};

} // namespace vesk::tasks
