// The assistant's conversation threads and their messages. Every append also
// raises the thread's last activity and rebuilds its recall index row in the
// same transaction, so readers see the message, the activity and the index
// together or not at all.

#include "Memory/Knowledge/ConversationIndexBuilder.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr int kIndexedMessages = 40;

} // namespace

void SQLiteMemoryStore::refreshConversationIndex(Database& db, const std::string& threadId, std::int64_t updatedAt) {
    auto thread = fetchRecord<AgentThread>(db, threadId);
    if (!thread) return;
    auto latest = fetchRecords<AgentMessage>(db, "WHERE thread_id = ? ORDER BY ts DESC, rowid DESC LIMIT ?",
                                             {threadId, std::int64_t{kIndexedMessages}});
    std::reverse(latest.begin(), latest.end());
    auto prior = fetchRecord<ConversationIndexRecord>(db, threadId);
    auto record = ConversationIndexBuilder::record(*thread, latest, updatedAt, prior);
    if (record) saveRecord(db, *record);
}

void SQLiteMemoryStore::upsertThread(const AgentThread& thread) {
    writer_->write([&](Database& db) { saveRecord(db, thread); });
}

void SQLiteMemoryStore::appendMessage(const AgentMessage& message) {
    writer_->write([&](Database& db) {
        insertRecord(db, message);
        db.execute("UPDATE agent_threads SET last_active_at = max(last_active_at, ?) WHERE id = ?",
                   {message.ts, message.threadId});
        refreshConversationIndex(db, message.threadId, message.ts);
    });
}

std::optional<AgentThread> SQLiteMemoryStore::thread(const std::string& id) const {
    return writer_->read([&](Database& db) { return fetchRecord<AgentThread>(db, id); });
}

std::optional<AgentThread> SQLiteMemoryStore::latestOpenThread(std::int64_t now, std::int64_t idleCutoffMillis) const {
    return writer_->read([&](Database& db) {
        return db.fetchOne("SELECT * FROM agent_threads WHERE closed_at IS NULL AND last_active_at >= ? "
                           "ORDER BY last_active_at DESC LIMIT 1",
                           {now - idleCutoffMillis}, decodeRecord<AgentThread>);
    });
}

std::vector<AgentMessage> SQLiteMemoryStore::messages(const std::string& threadId) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<AgentMessage>(db, "WHERE thread_id = ? ORDER BY ts ASC, rowid ASC", {threadId});
    });
}

std::vector<AgentMessage> SQLiteMemoryStore::messages(const std::string& threadId, const std::set<std::string>& ids) const {
    if (ids.empty()) return {};
    return writer_->read([&](Database& db) {
        StatementArguments arguments{threadId};
        arguments.insert(arguments.end(), ids.begin(), ids.end());
        return fetchRecords<AgentMessage>(
            db, "WHERE thread_id = ? AND id IN (" + placeholders(ids.size()) + ") ORDER BY ts ASC, rowid ASC",
            arguments);
    });
}

std::vector<AgentMessage> SQLiteMemoryStore::recentMessages(const std::string& threadId, int limit) const {
    if (limit < 1) return {};
    auto latest = writer_->read([&](Database& db) {
        return fetchRecords<AgentMessage>(db, "WHERE thread_id = ? ORDER BY ts DESC, rowid DESC LIMIT ?",
                                          {threadId, std::int64_t{limit}});
    });
    std::reverse(latest.begin(), latest.end());
    return latest;
}

void SQLiteMemoryStore::closeThread(const std::string& id, std::int64_t at) {
    writer_->write([&](Database& db) {
        db.execute("UPDATE agent_threads SET closed_at = ? WHERE id = ? AND closed_at IS NULL", {at, id});
    });
}

} // namespace vesk::memory
