// The clean-up run: the lease, the weekly rule, the order of the steps and
// the summary line.

#include "Memory/Cleanup/MemoryCleanupService.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Time/Clock.h"
#include "VeskKit/Services/Diagnostics/VeskLog.h"

#include <charconv>
#include <thread>

namespace vesk::memory {

namespace {

Date plusSeconds(Date date, double seconds) {
    return Date::fromUnixSeconds(date.timeIntervalSince1970() + seconds);
}

/// Resets the `running` flag when the run ends, however it ends.
class RunningFlag {
public:
    RunningFlag(std::mutex& mutex, bool& running) : mutex_(mutex), running_(running) {}
    ~RunningFlag() {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    std::mutex& mutex_;
    bool& running_;
};

} // namespace

MemoryCleanupService::MemoryCleanupService(std::shared_ptr<DatabaseWriter> writer, MemoryRetentionPolicy policy,
                                           DateSource clock, BusyPredicate isBusy)
    : writer_(std::move(writer)), policy_(policy),
      clock_(clock ? std::move(clock) : DateSource([] { return SystemClock::shared()->now(); })),
      isBusy_(isBusy ? std::move(isBusy) : BusyPredicate([] { return false; })) {}

std::optional<MemoryCleanupService::Report> MemoryCleanupService::runIfNeeded() {
    struct Nothing {};
    auto result = runMaintenance<Nothing>(clock_(), [] { return Nothing{}; });
    if (!result) return std::nullopt;
    return result->second;
}

MemoryCleanupService::Report MemoryCleanupService::cleanup(bool full, Date now) {
    Report report;
    withLease(now, [&] { report = cleanupRows(full, now); });
    return report;
}

void MemoryCleanupService::checkpoint() const {
    checkCancellation();
    if (isBusy_()) throw CancellationError();
    std::this_thread::yield();
}

std::int64_t MemoryCleanupService::batchSize() const { return std::max<std::int64_t>(1, policy_.batchSize); }

std::optional<std::int64_t> MemoryCleanupService::markerValue(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool MemoryCleanupService::takeLease(const std::string& owner, Date now) {
    const std::int64_t nowMillis = now.unixMillis();
    return writer_->write([&](Database& db) {
        auto expiry = db.fetchValue("SELECT updated_at FROM settings WHERE key = ?", {kLeaseKey});
        if (expiry && expiry->int64() && *expiry->int64() >= nowMillis) return false;
        db.execute("INSERT OR REPLACE INTO settings VALUES (?, ?, ?)",
                   {kLeaseKey, owner, plusSeconds(now, kLeaseSeconds).unixMillis()});
        return true;
    });
}

void MemoryCleanupService::releaseLease(const std::string& owner) {
    writer_->write([&](Database& db) {
        db.execute("DELETE FROM settings WHERE key = ? AND value = ?", {kLeaseKey, owner});
    });
}

bool MemoryCleanupService::withLease(Date now, const std::function<void()>& operation) {
    {
        std::lock_guard lock(mutex_);
        if (running_) return false;
        running_ = true;
    }
    RunningFlag flag(mutex_, running_);
    if (isBusy_()) return false;
    checkCancellation();

    const std::string owner = UUID::random().uuidString();
    // On any failure the lease goes back, whatever its release says.
    auto releaseQuietly = [&] {
        try {
            releaseLease(owner);
        } catch (...) {
        }
    };
    try {
        if (!takeLease(owner, now)) return false;
        prepareBackup(now);
        checkpoint();
        operation();
    } catch (...) {
        releaseQuietly();
        throw;
    }
    try {
        releaseLease(owner);
    } catch (...) {
        releaseQuietly();  // once more; the first attempt's error is the run's
        throw;
    }
    return true;
}

MemoryCleanupService::Report MemoryCleanupService::maintenanceSteps(Date now) {
    const auto marker = writer_->read([&](Database& db) -> std::optional<std::int64_t> {
        auto text = db.fetchOne("SELECT value FROM settings WHERE key = ?", {lastWeeklyRunKey},
                                [](const Row& row) { return row.optionalTextAt(0); });
        if (!text || !*text) return std::nullopt;
        return markerValue(**text);
    });
    const bool full = policy_.weeklyIsDue(marker, now);
    Report report = cleanupRows(full, now);
    if (full) {
        report.reclaimedBytes = reclaimDisk();
        checkpoint();
        const std::int64_t nowMillis = now.unixMillis();
        writer_->write([&](Database& db) {
            db.execute("INSERT OR REPLACE INTO settings VALUES (?, ?, ?)",
                       {lastWeeklyRunKey, std::to_string(nowMillis), nowMillis});
        });
    }
    kit::VeskLog::core().info("memory cleanup: deleted={}/{} merged={}/{} orphans={} reclaimed_bytes={}",
                              report.deletedCards, report.deletedFacts, report.mergedCards, report.mergedFacts,
                              report.removedOrphans, report.reclaimedBytes);
    return report;
}

} // namespace vesk::memory
