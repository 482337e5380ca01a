#include "Memory/Schema/RecordMappings.h"

namespace vesk::memory {

using namespace kit;

void RecordMapping<kit::ActionSessionRecord>::encode(const kit::ActionSessionRecord& r, ColumnValues& values) {
    values.add("id", r.id);
    values.add("threadId", r.threadId);
    values.add("userUtterance", r.userUtterance);
    values.add("status", r.status);
    values.add("riskTier", r.riskTier);
    values.add("createdAt", r.createdAt);
    values.add("updatedAt", r.updatedAt);
    values.add("approvalMode", r.approvalMode);
    values.add("meta", r.meta);
}

kit::ActionSessionRecord RecordMapping<kit::ActionSessionRecord>::decode(const RecordRow& row) {
    kit::ActionSessionRecord r;
    r.id = row.text("id");
    r.threadId = row.optionalText("threadId");
    r.userUtterance = row.optionalText("userUtterance");
    r.status = row.text("status");
    r.riskTier = row.optionalInt64("riskTier");
    r.createdAt = row.int64("createdAt");
    r.updatedAt = row.int64("updatedAt");
    r.approvalMode = row.text("approvalMode");
    r.meta = row.optionalText("meta");
    return r;
}

void RecordMapping<kit::ActionStepRecord>::encode(const kit::ActionStepRecord& r, ColumnValues& values) {
    values.add("id", r.id);
    values.add("sessionId", r.sessionId);
    values.add("seq", r.seq);
    values.add("kind", r.kind);
    values.add("target", r.target);
    values.add("textPreview", r.textPreview);
    values.add("reason", r.reason);
    values.add("decision", r.decision);
    values.add("status", r.status);
    values.add("requestedAt", r.requestedAt);
    values.add("approvedAt", r.approvedAt);
    values.add("executedAt", r.executedAt);
    values.add("outcome", r.outcome);
    values.add("auditLogId", r.auditLogId);
}

kit::ActionStepRecord RecordMapping<kit::ActionStepRecord>::decode(const RecordRow& row) {
    kit::ActionStepRecord r;
    r.id = row.text("id");
    r.sessionId = row.text("sessionId");
    r.seq = row.int64("seq");
    r.kind = row.text("kind");
    r.target = row.optionalText("target");
    r.textPreview = row.optionalText("textPreview");
    r.reason = row.optionalText("reason");
    r.decision = row.text("decision");
    r.status = row.text("status");
    r.requestedAt = row.int64("requestedAt");
    r.approvedAt = row.optionalInt64("approvedAt");
    r.executedAt = row.optionalInt64("executedAt");
    r.outcome = row.optionalText("outcome");
    r.auditLogId = row.optionalText("auditLogId");
    return r;
}

void RecordMapping<kit::ActionObservationRecord>::encode(const kit::ActionObservationRecord& r, ColumnValues& values) {
    values.add("id", r.id);
    values.add("sessionId", r.sessionId);
    values.add("stepId", r.stepId);
    values.add("seq", r.seq);
    values.add("phase", r.phase);
    values.add("capturedAt", r.capturedAt);
    values.add("appBundleId", r.appBundleId);
    values.add("appName", r.appName);
    values.add("windowTitle", r.windowTitle);
    values.add("observationJson", r.observationJson);
    values.add("promptPreview", r.promptPreview);
}

kit::ActionObservationRecord RecordMapping<kit::ActionObservationRecord>::decode(const RecordRow& row) {
    kit::ActionObservationRecord r;
    r.id = row.text("id");
    r.sessionId = row.text("sessionId");
    r.stepId = row.optionalText("stepId");
    r.seq = row.int64("seq");
    r.phase = row.text("phase");
    r.capturedAt = row.int64("capturedAt");
    r.appBundleId = row.optionalText("appBundleId");
    r.appName = row.optionalText("appName");
    r.windowTitle = row.optionalText("windowTitle");
    r.observationJson = row.text("observationJson");
    r.promptPreview = row.optionalText("promptPreview");
    return r;
}

void RecordMapping<ConversationIndexRecord>::encode(const ConversationIndexRecord& r, ColumnValues& values) {
    values.add("threadId", r.threadId);
    values.add("summary", r.summary);
    values.add("keywords", r.keywords);
    values.add("updatedAt", r.updatedAt);
    values.add("meta", r.meta);
}

ConversationIndexRecord RecordMapping<ConversationIndexRecord>::decode(const RecordRow& row) {
    ConversationIndexRecord r;
    r.threadId = row.text("threadId");
    r.summary = row.text("summary");
    r.keywords = row.text("keywords");
    r.updatedAt = row.int64("updatedAt");
    r.meta = row.optionalText("meta");
    return r;
}

void RecordMapping<kit::KnowledgeImportRecord>::encode(const kit::KnowledgeImportRecord& r, ColumnValues& values) {
    values.add("id", r.id);
    values.add("contentHash", r.contentHash);
    values.add("fileName", r.fileName);
    values.add("fileType", r.fileType);
    values.add("fileSize", r.fileSize);
    values.add("startedAt", r.startedAt);
    values.add("completedAt", r.completedAt);
    values.add("status", std::string(toString(r.status)));
    values.add("addedMemories", r.addedMemories);
    values.add("updatedMemories", r.updatedMemories);
    values.add("addedProfileFacts", r.addedProfileFacts);
    values.add("updatedProfileFacts", r.updatedProfileFacts);
    values.add("duplicatesSkipped", r.duplicatesSkipped);
    values.add("irrelevantSkipped", r.irrelevantSkipped);
    values.add("errorMessage", r.errorMessage);
}

kit::KnowledgeImportRecord RecordMapping<kit::KnowledgeImportRecord>::decode(const RecordRow& row) {
    kit::KnowledgeImportRecord r;
    r.id = row.text("id");
    r.contentHash = row.text("contentHash");
    r.fileName = row.text("fileName");
    r.fileType = row.text("fileType");
    r.fileSize = row.int64("fileSize");
    r.startedAt = row.int64("startedAt");
    r.completedAt = row.optionalInt64("completedAt");
    r.status = row.enumeration("status", knowledgeImportStatusFromString);
    r.addedMemories = row.int64("addedMemories");
    r.updatedMemories = row.int64("updatedMemories");
    r.addedProfileFacts = row.int64("addedProfileFacts");
    r.updatedProfileFacts = row.int64("updatedProfileFacts");
    r.duplicatesSkipped = row.int64("duplicatesSkipped");
    r.irrelevantSkipped = row.int64("irrelevantSkipped");
    r.errorMessage = row.optionalText("errorMessage");
    return r;
}

} // namespace vesk::memory
