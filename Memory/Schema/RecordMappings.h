#pragma once

// The table and primary key of every stored record; the columns and their
// coding come from each record's field list (see RecordMapping.h).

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

namespace vesk::memory {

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
template <> inline constexpr RecordTable kRecordTable<kit::ActionSessionRecord>{"action_sessions", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::ActionStepRecord>{"action_steps", "id"};
template <> inline constexpr RecordTable kRecordTable<kit::ActionObservationRecord>{"action_observations", "id"};
template <> inline constexpr RecordTable kRecordTable<ConversationIndexRecord>{"conversation_index", "threadId"};
template <> inline constexpr RecordTable kRecordTable<kit::KnowledgeImportRecord>{"knowledge_imports", "id"};

} // namespace vesk::memory
