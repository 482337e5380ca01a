#pragma once

#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/ActionObservationRecord.h"
#include "VeskKit/Records/ActionSessionRecord.h"
#include "VeskKit/Records/ActionStepRecord.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Records/BlacklistRule.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for keeping the memory in order around its
/// content: settings, the audit log, the records of supervised computer-use
/// sessions, the capture blacklist, erasing a window of time, and compacting
/// the database. The store keeps these rows as given; what their texts mean
/// belongs to the services that write them.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write.
class UpkeepStore {
public:
    virtual ~UpkeepStore() = default;

    // ---- settings -----------------------------------------------------------

    /// The value stored under the key, or nothing. Any thread; one snapshot.
    virtual std::optional<std::string> setting(const std::string& key) const = 0;
    /// Stores the value under the key, stamped when the write runs.
    /// Any thread; one write.
    virtual void setSetting(const std::string& key, const std::string& value) = 0;

    // ---- audit log ----------------------------------------------------------

    /// Appends the entry. Any thread; one write.
    virtual void appendAudit(const kit::AuditLogEntry& entry) = 0;
    /// The newest `limit` entries, newest first. Any thread; one snapshot.
    virtual std::vector<kit::AuditLogEntry> auditEntries(int limit) const = 0;

    // ---- computer-use records -----------------------------------------------

    /// Saves the session record whole; one without a thread keeps the thread
    /// the stored row is bound to. Any thread; one write.
    virtual void upsertActionSession(const kit::ActionSessionRecord& record) = 0;
    /// Binds the session record to the thread. Any thread; one write.
    virtual void bindActionSession(const std::string& id, const std::string& threadId) = 0;
    /// The session record with the id, or nothing. Any thread; one snapshot.
    virtual std::optional<kit::ActionSessionRecord> actionSession(const std::string& id) const = 0;
    /// The newest `limit` session records, newest first. Any thread; one snapshot.
    virtual std::vector<kit::ActionSessionRecord> actionSessions(int limit) const = 0;
    /// Saves the step record whole. Any thread; one write.
    virtual void upsertActionStep(const kit::ActionStepRecord& record) = 0;
    /// The session's steps in sequence order. Any thread; one snapshot.
    virtual std::vector<kit::ActionStepRecord> actionSteps(const std::string& sessionId) const = 0;
    /// Saves the observation record whole. Any thread; one write.
    virtual void upsertActionObservation(const kit::ActionObservationRecord& record) = 0;
    /// The session's observations in sequence order. Any thread; one snapshot.
    virtual std::vector<kit::ActionObservationRecord> actionObservations(const std::string& sessionId) const = 0;

    // ---- capture blacklist --------------------------------------------------

    /// Every blacklist rule. Any thread; one snapshot.
    virtual std::vector<kit::BlacklistRule> blacklistRules() const = 0;
    /// Saves the rule whole. Any thread; one write.
    virtual void saveBlacklistRule(const kit::BlacklistRule& rule) = 0;
    /// Deletes the rule with the id, if any. Any thread; one write.
    virtual void deleteBlacklistRule(const std::string& id) = 0;

    // ---- erasure and compaction ---------------------------------------------

    /// Removes everything the database holds about the range and what was
    /// derived from it, with one audit entry; files are left to the caller,
    /// the report names them. Any thread; one write.
    virtual RangeDeletionReport deleteRange(ClosedRange range) = 0;
    /// Compacts the database and truncates its log. Any thread; a write
    /// outside any transaction, serialised with the other writes.
    virtual void vacuum() = 0;
};

} // namespace vesk::memory
