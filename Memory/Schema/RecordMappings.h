#pragma once

// The record mappings of every stored record: table, primary key and the
// field-by-field encoding and decoding of RecordMapping.h.

#include "Memory/Knowledge/ConversationIndexRecord.h"
#include "Memory/Schema/RecordMapping.h"
#include "VeskKit/Records/ActionObservationRecord.h"
#include "VeskKit/Records/ActionSessionRecord.h"
#include "VeskKit/Records/ActionStepRecord.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Records/BlacklistRule.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"
#include "VeskKit/Records/KnowledgeImportRecord.h"
#include "VeskKit/Records/Moment.h"
#include "VeskKit/Records/ProfileConfirmation.h"
#include "VeskKit/Records/ProfileFact.h"
#include "VeskKit/Records/WorkSession.h"

#include <string_view>

namespace vesk::memory {

template <>
struct RecordMapping<kit::ActionSessionRecord> {
    static constexpr std::string_view kTable = "action_sessions";
    static constexpr std::string_view kPrimaryKey = "id";
    static DatabaseValue primaryKey(const kit::ActionSessionRecord& record) { return record.id; }
    static void encode(const kit::ActionSessionRecord& record, ColumnValues& values);
    static kit::ActionSessionRecord decode(const RecordRow& row);
};

template <>
struct RecordMapping<kit::ActionStepRecord> {
    static constexpr std::string_view kTable = "action_steps";
    static constexpr std::string_view kPrimaryKey = "id";
    static DatabaseValue primaryKey(const kit::ActionStepRecord& record) { return record.id; }
    static void encode(const kit::ActionStepRecord& record, ColumnValues& values);
    static kit::ActionStepRecord decode(const RecordRow& row);
};

template <>
struct RecordMapping<kit::ActionObservationRecord> {
    static constexpr std::string_view kTable = "action_observations";
    static constexpr std::string_view kPrimaryKey = "id";
    static DatabaseValue primaryKey(const kit::ActionObservationRecord& record) { return record.id; }
    static void encode(const kit::ActionObservationRecord& record, ColumnValues& values);
    static kit::ActionObservationRecord decode(const RecordRow& row);
};

template <>
struct RecordMapping<ConversationIndexRecord> {
    static constexpr std::string_view kTable = "conversation_index";
    static constexpr std::string_view kPrimaryKey = "threadId";
    static DatabaseValue primaryKey(const ConversationIndexRecord& record) { return record.threadId; }
    static void encode(const ConversationIndexRecord& record, ColumnValues& values);
    static ConversationIndexRecord decode(const RecordRow& row);
};

template <>
struct RecordMapping<kit::KnowledgeImportRecord> {
    static constexpr std::string_view kTable = "knowledge_imports";
    static constexpr std::string_view kPrimaryKey = "id";
    static DatabaseValue primaryKey(const kit::KnowledgeImportRecord& record) { return record.id; }
    static void encode(const kit::KnowledgeImportRecord& record, ColumnValues& values);
    static kit::KnowledgeImportRecord decode(const RecordRow& row);
};

template <> inline constexpr RecordTable kRecordTable<kit::Moment>{"moments", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::WorkSession>{"sessions", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::Card>{"cards", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::Entity>{"entities", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::Edge>{"edges", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::ProfileFact>{"profile_facts", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::ProfileConfirmation>{"profile_confirmations", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::AgentThread>{"agent_threads", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::AgentMessage>{"agent_messages", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::BlacklistRule>{"blacklist_rules", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::AuditLogEntry>{"audit_log", "id"};
} // namespace vesk::memory
