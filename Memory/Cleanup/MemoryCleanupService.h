#pragma once

// The memory clean-up: a leased run over the memory database that first
// writes a verified backup copy beside the database file, then prunes,
// merges and caps cards and profile facts, removes rows that point at
// nothing and, once a week, rebuilds the file to give freed space back.
//
// The service is an actor: its only mutable state is the `running` flag,
// behind a mutex, and every operation is a blocking call on the caller's
// thread. All database work goes through the shared writer in short
// transactions; before each batch the run checks the current task's
// cancellation, asks the busy predicate (a busy answer ends the run with a
// cancellation error) and yields, so the assistant's own work goes first.

#include "Base/Time/Date.h"
#include "Memory/Knowledge/MemoryRetentionPolicy.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseWriter.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::memory {

class MemoryCleanupService {
public:
    /// The counters of one run.
    struct Report {
        /// Cards removed by pruning and the card cap.
        long deletedCards = 0;
        /// Cards absorbed into a surviving card.
        long mergedCards = 0;
        /// Profile facts that went with pruned cards or the fact cap.
        long deletedFacts = 0;
        /// Profile facts absorbed into a surviving fact.
        long mergedFacts = 0;
        /// Orphan rows removed.
        long removedOrphans = 0;
        /// Bytes the database files shrank in the weekly reclaim.
        std::int64_t reclaimedBytes = 0;

        bool operator==(const Report&) const = default;
    };

    /// One row of `cards` as the clean-up sees it.
    struct StoredCard {
        kit::Card card;
        std::optional<std::int64_t> lastUsed;
        std::int64_t uses = 0;

        bool operator==(const StoredCard&) const = default;
    };

    /// One profile fact as the clean-up sees it, with the provenance (when its
    /// source card is live) and memory scope of its source card.
    struct StoredFact {
        kit::ProfileFact fact;
        std::int64_t uses = 0;
        std::optional<std::int64_t> lastUsed;
        std::optional<kit::CloudContentProvenance> provenance;
        std::optional<std::string> scope;

        bool operator==(const StoredFact&) const = default;
    };

    /// The current date.
    using DateSource = std::function<Date()>;
    /// True while the assistant is busy and the clean-up must give way. May
    /// be called from any thread.
    using BusyPredicate = std::function<bool()>;

    /// Settings row of the last completed full run (decimal Unix ms).
    static constexpr std::string_view lastWeeklyRunKey = "memory.cleanup.last_weekly_run";
    /// Settings row of the lease: the owner token, expiring at `updated_at`.
    static constexpr std::string_view kLeaseKey = "memory.cleanup.lease";
    /// How long a lease holds without release.
    static constexpr double kLeaseSeconds = 3600;

    /// Does no input or output. `clock` defaults to the system's date.
    MemoryCleanupService(std::shared_ptr<DatabaseWriter> writer, MemoryRetentionPolicy policy, DateSource clock,
                         BusyPredicate isBusy);

    /// `runMaintenance` at the clock's time with a retention step that does
    /// nothing. Nothing when the run did not start.
    std::optional<Report> runIfNeeded();

    /// One clean-up run at `now` under the lease, after the backup: the
    /// retention step, the row pass (full when the weekly run is due), on
    /// full runs the disk reclaim and the weekly marker, then one log line.
    /// Nothing when another run of this instance is in progress, the
    /// assistant is busy on entry or another owner holds the lease. Throws
    /// what the lease, backup, retention step or steps throw; committed
    /// batches stay.
    template <class T>
    std::optional<std::pair<T, Report>> runMaintenance(Date now, const std::function<T()>& retention) {
        std::optional<std::pair<T, Report>> result;
        const bool started = withLease(now, [&] {
            T retained = retention();
            Report report = maintenanceSteps(now);
            result.emplace(std::move(retained), report);
        });
        if (!started) return std::nullopt;
        return result;
    }

    /// Only the row pass under the lease (no reclaim, marker or log line);
    /// `Report()` when the run did not start.
    Report cleanup(bool full, Date now);

    // ---- readers, run inside the caller's read or write ----------------------

    /// "SELECT * FROM cards", the supported rows in query order.
    static std::vector<StoredCard> storedCards(Database& db);
    /// The card row with that id, when it exists and is supported.
    static std::optional<StoredCard> storedCard(const std::string& id, Database& db);
    /// The row decoded as a card, unless its type or source is no known raw
    /// value.
    static std::optional<kit::Card> supportedCard(const Row& row);
    /// The card's recorded provenance, else its legacy hint, else an empty
    /// one, complete only for user-written and journal cards.
    static kit::CloudContentProvenance provenance(const kit::Card& card);
    /// Folds `absorbed` into `survivor` at `at` (links, fact sources, edges,
    /// claims, supersession, roll-up lineage, provenance and usage), then
    /// hard-deletes the absorbed card. Inside the caller's write transaction.
    static void mergeCard(const StoredCard& survivor, const StoredCard& absorbed, std::int64_t at, Database& db);
    /// The `profile_facts` row as a StoredFact.
    static StoredFact storedFact(const Row& row, Database& db);
    /// The sizes of the main database file and its "-wal" and "-shm" files;
    /// 0 for a database without a file.
    static std::int64_t allocatedBytes(Database& db);
    /// The weekly marker's text as a signed decimal 64-bit integer: an
    /// optional sign and digits only, in range; nothing otherwise.
    static std::optional<std::int64_t> markerValue(std::string_view text);

private:
    /// Runs `operation` under the lease after the backup. False when the run
    /// did not start.
    bool withLease(Date now, const std::function<void()>& operation);
    bool takeLease(const std::string& owner, Date now);
    void releaseLease(const std::string& owner);
    Report maintenanceSteps(Date now);

    // Backup and row pass.
    void prepareBackup(Date now);
    void tidyBackupFolder(const std::string& folder) const;
    Report cleanupRows(bool full, Date now);
    void removeOrphans(bool full, Report& report);

    // Cards.
    void deleteCards(bool full, bool capOnly, Date now, Report& report);
    void mergeCards(Date now, Report& report);

    // Facts and disk.
    void mergeFacts(Date now, Report& report);
    void capFacts(Date now, Report& report);
    std::int64_t reclaimDisk();

    /// The "file" of the first "main" row of "PRAGMA database_list": nothing
    /// without such a row, empty for a database without a file.
    static std::optional<std::string> mainDatabaseFile(Database& db);

    /// Cancellation, then the busy predicate (busy: CancellationError), then
    /// a yield.
    void checkpoint() const;
    std::int64_t batchSize() const;

    std::shared_ptr<DatabaseWriter> writer_;
    const MemoryRetentionPolicy policy_;
    const DateSource clock_;
    const BusyPredicate isBusy_;

    std::mutex mutex_;
    bool running_ = false;
};

} // namespace vesk::memory
