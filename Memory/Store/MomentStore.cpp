// Default bodies of the moment role, for stores that leave these operations
// out.

#include "Memory/Store/MomentStore.h"

#include "Base/Identifiers/UUIDv7.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

void MomentStore::insertCaptureBatch(const std::vector<Moment>& moments, const std::vector<WorkSession>& sessions) {
    for (const auto& s : sessions) upsertSession(s);
    insertMoments(moments);
}

std::optional<DistillationBatchLease> MomentStore::claimDistillationBatch(const std::vector<std::string>& momentIds,
                                                                          const std::string& ownerId, std::int64_t at,
                                                                          std::int64_t leaseDurationMillis,
                                                                          const std::string& extractorVersion) {
    if (momentIds.empty()) return std::nullopt;
    DistillationBatchLease lease;
    lease.id = UUIDv7::generate();
    lease.ownerId = ownerId;
    lease.momentIds = momentIds;
    lease.claimedAt = at;
    lease.expiresAt = at + std::max<std::int64_t>(leaseDurationMillis, 1);
    lease.extractorVersion = extractorVersion;
    return lease;
}

void MomentStore::finishDistillationBatch(const DistillationBatchLease&, std::int64_t) {}

void MomentStore::releaseDistillationBatch(const DistillationBatchLease&) {}

std::vector<MomentSearchHit> MomentStore::searchPendingMomentsFTS(const std::string& query, ClosedRange range,
                                                                  int limit) const {
    std::vector<MomentSearchHit> out;
    for (auto& hit : searchMomentsFTS(query, range, std::clamp(limit, 0, 24))) {
        if (!hit.moment.distilledAt) out.push_back(std::move(hit));
    }
    return out;
}

AttachmentPaths MomentStore::deletionAttachmentPaths(ClosedRange range) const {
    AttachmentPaths paths;
    for (const auto& moment : moments(range, std::nullopt)) {
        if (moment.framePath) paths.frames.push_back(*moment.framePath);
        if (moment.audioPath) paths.audio.push_back(*moment.audioPath);
    }
    return paths;
}

} // namespace vesk::memory
