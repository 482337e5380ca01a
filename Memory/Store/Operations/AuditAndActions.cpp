// The audit log, the records of supervised computer-use sessions (sessions,
// steps, observations) and the capture blacklist. The store keeps these rows
// as given; what their texts mean belongs to the services that write them.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::appendAudit(const AuditLogEntry& entry) {
    writer_->write([&](Database& db) { insertRecord(db, entry); });
}

std::vector<AuditLogEntry> SQLiteMemoryStore::auditEntries(int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<AuditLogEntry>(db, "ORDER BY ts DESC LIMIT ?", {limit});
    });
}

void SQLiteMemoryStore::upsertActionSession(const ActionSessionRecord& record) {
    writer_->write([&](Database& db) {
        ActionSessionRecord saved = record;
        // An upsert without a thread keeps the binding the row already has;
        // reading and writing in one transaction keeps a concurrent bind
        // either wholly before or wholly after.
        if (!saved.threadId) {
            auto bound = db.fetchOne("SELECT thread_id FROM action_sessions WHERE id = ?", {saved.id},
                                     [](const Row& row) { return row.optionalTextAt(0); });
            if (bound) saved.threadId = *bound;
        }
        saveRecord(db, saved);
    });
}

std::optional<ActionSessionRecord> SQLiteMemoryStore::actionSession(const std::string& id) const {
    return writer_->read([&](Database& db) { return fetchRecord<ActionSessionRecord>(db, id); });
}

void SQLiteMemoryStore::bindActionSession(const std::string& id, const std::string& threadId) {
    writer_->write([&](Database& db) {
        db.execute("UPDATE action_sessions SET thread_id = ? WHERE id = ?", {threadId, id});
    });
}

std::vector<ActionSessionRecord> SQLiteMemoryStore::actionSessions(int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<ActionSessionRecord>(db, "ORDER BY created_at DESC LIMIT ?", {limit});
    });
}

void SQLiteMemoryStore::upsertActionStep(const ActionStepRecord& record) {
    writer_->write([&](Database& db) { saveRecord(db, record); });
}

std::vector<ActionStepRecord> SQLiteMemoryStore::actionSteps(const std::string& sessionId) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<ActionStepRecord>(db, "WHERE session_id = ? ORDER BY seq ASC", {sessionId});
    });
}

void SQLiteMemoryStore::upsertActionObservation(const ActionObservationRecord& record) {
    writer_->write([&](Database& db) { saveRecord(db, record); });
}

std::vector<ActionObservationRecord> SQLiteMemoryStore::actionObservations(const std::string& sessionId) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<ActionObservationRecord>(db, "WHERE session_id = ? ORDER BY seq ASC", {sessionId});
    });
}

std::vector<BlacklistRule> SQLiteMemoryStore::blacklistRules() const {
    return writer_->read([](Database& db) { return fetchRecords<BlacklistRule>(db); });
}

void SQLiteMemoryStore::saveBlacklistRule(const BlacklistRule& rule) {
    writer_->write([&](Database& db) { saveRecord(db, rule); });
}

void SQLiteMemoryStore::deleteBlacklistRule(const std::string& id) {
    writer_->write([&](Database& db) { deleteRecord<BlacklistRule>(db, id); });
}

} // namespace vesk::memory
