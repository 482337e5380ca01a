#pragma once

#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Moment.h"
#include "VeskKit/Records/WorkSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for what capture records: moments, the work
/// sessions they fall in, capture batches of both, the leases distillation
/// takes on undistilled moments, and the search and attachment reads over
/// moments. Named for its main record, like the other roles.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write. Operations with
/// a body here are defaults for stores that leave them out.
class MomentStore {
public:
    virtual ~MomentStore() = default;

    // ---- moments and capture batches -------------------------------------

    /// Stores new moments exactly as given; an identifier already stored
    /// fails the call. Any thread; one write.
    virtual void insertMoments(const std::vector<kit::Moment>& moments) = 0;
    /// Saves the sessions whole, then inserts the moments. Any thread; one
    /// write; default: `upsertSession` for each session in order, then
    /// `insertMoments`, separate writes, not atomic.
    virtual void insertCaptureBatch(const std::vector<kit::Moment>& moments,
                                    const std::vector<kit::WorkSession>& sessions);
    /// One more than the highest stored sequence number (1 for none).
    /// Any thread; one snapshot.
    virtual std::int64_t nextMomentSeq() const = 0;
    /// The stored moments among `ids`, deleted ones included, in no set order.
    /// Any thread; one snapshot.
    virtual std::vector<kit::Moment> moments(const std::vector<std::string>& ids) const = 0;
    /// The live moments of the range (of `kinds` when given; none for an
    /// empty list), oldest first. Any thread; one snapshot.
    virtual std::vector<kit::Moment> moments(ClosedRange range,
                                             const std::optional<std::vector<kit::MomentKind>>& kinds) const = 0;
    /// The newest `limit` live moments at or after `sinceMillis`, newest
    /// first. Any thread; one snapshot.
    virtual std::vector<kit::Moment> recentMoments(std::int64_t sinceMillis, int limit) const = 0;
    /// The oldest `limit` live, undistilled moments before `before`, oldest
    /// first. Any thread; one snapshot.
    virtual std::vector<kit::Moment> undistilledMoments(std::int64_t before, int limit) const = 0;
    /// Stamps the moments distilled at `at`; unknown identifiers are
    /// skipped. Any thread; one write.
    virtual void markMomentsDistilled(const std::vector<std::string>& ids, std::int64_t at) = 0;

    // ---- distillation leases ---------------------------------------------

    /// A lease on the moments (each once) for `ownerId`, or nothing when one
    /// is missing, deleted, distilled or held by an unexpired lease. Any thread; one write;
    /// default: nothing for an empty list, else a lease made in memory without
    /// any check or storage.
    virtual std::optional<DistillationBatchLease> claimDistillationBatch(const std::vector<std::string>& momentIds,
                                                                         const std::string& ownerId, std::int64_t at,
                                                                         std::int64_t leaseDurationMillis,
                                                                         const std::string& extractorVersion);
    /// Marks the owner's unfinished lease completed at `at`; it holds its
    /// moments no longer. Any thread; one write; default: does nothing.
    virtual void finishDistillationBatch(const DistillationBatchLease& lease, std::int64_t at);
    /// Drops the owner's unfinished lease so its moments can be claimed
    /// again. Any thread; one write; default: does nothing.
    virtual void releaseDistillationBatch(const DistillationBatchLease& lease);

    // ---- work sessions ----------------------------------------------------

    /// Saves the session whole; a changed title or summary removes the day
    /// summaries that named it. Any thread; one write.
    virtual void upsertSession(const kit::WorkSession& session) = 0;
    /// The session with the id, or nothing. Any thread; one snapshot.
    virtual std::optional<kit::WorkSession> session(const std::string& id) const = 0;
    /// The sessions overlapping the range (an open one counts as running),
    /// earliest start first. Any thread; one snapshot.
    virtual std::vector<kit::WorkSession> sessions(ClosedRange range) const = 0;
    /// The most recently started session without an end, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::WorkSession> openSession() const = 0;
    /// The session's current cards, latest occurrence first, at most `limit`.
    /// Any thread; one snapshot.
    virtual std::vector<kit::Card> cardsForSession(const std::string& sessionId, int limit) const = 0;
    /// The session's live moments, oldest first, at most `limit`.
    /// Any thread; one snapshot.
    virtual std::vector<kit::Moment> momentsForSession(const std::string& sessionId, int limit) const = 0;
    /// Deletes the session, detaching its moments and cards and removing the
    /// day summaries that named it. Any thread; one write.
    virtual void deleteSession(const std::string& id) = 0;

    // ---- moment search and attachments -------------------------------------

    /// Live moments whose text matches the words of `query` (nothing when it
    /// has none), in the range when given, best first. Any thread; one snapshot.
    virtual std::vector<MomentSearchHit> searchMomentsFTS(const std::string& query,
                                                          const std::optional<ClosedRange>& range,
                                                          int limit) const = 0;
    /// As `searchMomentsFTS`, keeping undistilled moments, at most 24.
    /// Any thread; one snapshot; default: `searchMomentsFTS` with the limit
    /// clamped to 0...24, then filtered, so it may return fewer.
    virtual std::vector<MomentSearchHit> searchPendingMomentsFTS(const std::string& query, ClosedRange range,
                                                                 int limit) const;
    /// The frame and audio files of the range's moments, in moment order,
    /// for the caller to remove around `UpkeepStore::deleteRange`.
    /// Any thread; one snapshot; default: the present paths of `moments(range,
    /// all kinds)`.
    virtual AttachmentPaths deletionAttachmentPaths(ClosedRange range) const;
};

} // namespace vesk::memory
