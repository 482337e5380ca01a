#include "TaskRuntime/Background/BackgroundReasoningStore.h"

#include "Memory/SQLite/Database.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/General/GeneralTaskStoreError.h"

#include <limits>

namespace vesk::tasks {

namespace {

[[noreturn]] void staleRevision() { throw GeneralTaskStoreError(GeneralTaskStoreErrorCase::staleRevision); }

BackgroundReasoningJob jobOf(const memory::Row& row) { return decodeBackgroundJob(payloadDocument(row)); }

/// SQLite keeps 64-bit signed integers: a revision is bound as its bits, the
/// same way every time, so the equality of the conditional writes holds.
std::int64_t columnOf(std::uint64_t revision) { return static_cast<std::int64_t>(revision); }

} // namespace

BackgroundReasoningStore::BackgroundReasoningStore(std::string_view databaseURL)
    : base_(databaseURL, TaskDatabase::Options{.secureDelete = true}) {}

std::vector<BackgroundReasoningJob> BackgroundReasoningStore::list() const {
    return base_.queue().read([](memory::Database& db) {
        return db.fetchAll("SELECT payload FROM background_reasoning_jobs ORDER BY created_at DESC", {}, jobOf);
    });
}

std::optional<BackgroundReasoningJob> BackgroundReasoningStore::get(const UUID& id) const {
    return base_.queue().read([&](memory::Database& db) {
        return db.fetchOne("SELECT payload FROM background_reasoning_jobs WHERE id = ?", {id.uuidString()}, jobOf);
    });
}

void BackgroundReasoningStore::create(const BackgroundReasoningJob& job) const {
    const std::string payload = encodeBackgroundJob(job);
    base_.queue().write([&](memory::Database& db) {
        db.execute("INSERT INTO background_reasoning_jobs(id, created_at, revision, payload) VALUES (?, ?, ?, ?)",
                   {job.id.uuidString(), job.createdAt.timeIntervalSince1970(), columnOf(job.revision),
                    payloadBlob(payload)});
    });
}

void BackgroundReasoningStore::save(const BackgroundReasoningJob& job, std::uint64_t expecting) const {
    if (expecting == std::numeric_limits<std::uint64_t>::max() || job.revision != expecting + 1) staleRevision();
    const std::string payload = encodeBackgroundJob(job);
    base_.queue().write([&](memory::Database& db) {
        db.execute("UPDATE background_reasoning_jobs SET revision = ?, payload = ? WHERE id = ? AND revision = ?",
                   {columnOf(job.revision), payloadBlob(payload), job.id.uuidString(), columnOf(expecting)});
        if (db.changes() != 1) staleRevision();
    });
}

void BackgroundReasoningStore::remove(const UUID& id, std::uint64_t expecting) const {
    base_.queue().write([&](memory::Database& db) {
        db.execute("DELETE FROM background_reasoning_jobs WHERE id = ? AND revision = ?",
                   {id.uuidString(), columnOf(expecting)});
        if (db.changes() != 1) staleRevision();
    });
}

} // namespace vesk::tasks
