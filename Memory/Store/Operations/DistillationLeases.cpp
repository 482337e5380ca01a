// The memory store's distillation batch leases. A lease is a row, not a lock:
// it blocks its moments from other claims until it expires, is finished or
// is released. Expiry is judged by the caller's time.

#include "Base/Identifiers/UUIDv7.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <set>

namespace vesk::memory {

using namespace kit;

std::optional<DistillationBatchLease> SQLiteMemoryStore::claimDistillationBatch(
    const std::vector<std::string>& momentIds, const std::string& ownerId, std::int64_t at,
    std::int64_t leaseDurationMillis, const std::string& extractorVersion) {
    // First-seen order, each identifier once.
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const auto& id : momentIds) {
        if (seen.insert(id).second) ids.push_back(id);
    }
    if (ids.empty()) return std::nullopt;

    return writer_->write([&](Database& db) -> std::optional<DistillationBatchLease> {
        const std::string list = placeholders(ids.size());
        StatementArguments arguments = textArguments(ids);
        const auto claimable = db.fetchInt64("SELECT COUNT(*) FROM moments WHERE id IN (" + list +
                                                 ") AND deleted_at IS NULL AND distilled_at IS NULL",
                                             arguments);
        if (claimable != static_cast<std::int64_t>(ids.size())) return std::nullopt;

        arguments.emplace_back(at);
        const auto held = db.fetchInt64(
            "SELECT COUNT(*) FROM distillation_batch_moments JOIN distillation_batches ON batch_id = id "
            "WHERE moment_id IN (" +
                list + ") AND completed_at IS NULL AND expires_at > ?",
            arguments);
        if (held != 0) return std::nullopt;

        DistillationBatchLease lease;
        lease.id = UUIDv7::generate(clock_->now());
        lease.ownerId = ownerId;
        lease.momentIds = ids;
        lease.claimedAt = at;
        lease.expiresAt = at + std::max<std::int64_t>(leaseDurationMillis, 1);
        lease.extractorVersion = extractorVersion;
        db.execute(
            "INSERT INTO distillation_batches (id, owner_id, claimed_at, expires_at, extractor_version) "
            "VALUES (?, ?, ?, ?, ?)",
            {lease.id, lease.ownerId, lease.claimedAt, lease.expiresAt, lease.extractorVersion});
        for (const auto& id : ids) {
            db.execute("INSERT INTO distillation_batch_moments (batch_id, moment_id) VALUES (?, ?)", {lease.id, id});
        }
        return lease;
    });
}

void SQLiteMemoryStore::finishDistillationBatch(const DistillationBatchLease& lease, std::int64_t at) {
    writer_->write([&](Database& db) {
        db.execute(
            "UPDATE distillation_batches SET completed_at = ? WHERE id = ? AND owner_id = ? AND completed_at IS NULL",
            {at, lease.id, lease.ownerId});
    });
}

void SQLiteMemoryStore::releaseDistillationBatch(const DistillationBatchLease& lease) {
    writer_->write([&](Database& db) {
        db.execute("DELETE FROM distillation_batches WHERE id = ? AND owner_id = ? AND completed_at IS NULL",
                   {lease.id, lease.ownerId});
    });
}

} // namespace vesk::memory
