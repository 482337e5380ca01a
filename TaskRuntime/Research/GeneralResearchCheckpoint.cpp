// The checkpoint digest of a research step and the validation of a page
// read's effect, both inside the caller's transaction.

#include "TaskRuntime/Research/GeneralResearchStore.h"

#include "Base/Json/Coding.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/Research/ResearchStoreSteps.h"

#include <algorithm>

namespace vesk::tasks {

using research::Case;
using research::fail;

namespace {

struct AttemptRow {
    std::string id;
    std::string url;
    std::string phase;
    std::optional<std::string> failure;
};

bool isFailureClass(const std::optional<std::string>& failure) {
    const auto& classes = GeneralResearchStore::kFailureClasses;
    return failure && std::find(classes.begin(), classes.end(), *failure) != classes.end();
}

/// One attempt's part, checked against its source row.
GeneralResearchStore::CheckpointPart checkpointPart(const AttemptRow& attempt, const UUID& taskID,
                                                    const UUID& stepID, memory::Database& db) {
    const auto phase = researchPagePhaseFromString(attempt.phase);
    if (!phase || *phase == GeneralResearchPagePhase::reserved) fail(Case::incompleteCheckpoint);
    const auto stored = db.fetchValue("SELECT payload FROM general_research_sources WHERE page_attempt_id = ?",
                                      {attempt.id});
    GeneralResearchStore::CheckpointPart part{attempt.id, attempt.url, attempt.phase, std::nullopt, std::nullopt};
    if (*phase == GeneralResearchPagePhase::unavailable) {
        if (stored || !isFailureClass(attempt.failure)) fail(Case::invalidSource);
        part.failure = attempt.failure;
        return part;
    }
    if (attempt.failure || !stored) fail(Case::invalidSource);
    std::string payload;
    GeneralResearchSource source;
    try {
        payload = payloadDocument(*stored);
        source = json::decode<GeneralResearchSource>(json::parse(payload));
    } catch (const json::JsonError&) {
        fail(Case::invalidSource);
    }
    if (source.taskID != taskID || source.stepID != stepID || source.requestedURL != attempt.url ||
        !source.hasIntactExcerpt()) {
        fail(Case::invalidSource);
    }
    part.sourceSHA256 = sha256Hex(payload);
    return part;
}

} // namespace

std::string GeneralResearchStore::checkpointSHA256(const UUID& taskID, const UUID& stepID, memory::Database& db) {
    research::lookupBrief(taskID, stepID, db);
    const auto attempts = db.fetchAll(
        "SELECT id, requested_url, phase, failure_class\nFROM general_research_page_attempts\n"
        "WHERE task_id = ? AND step_id = ? ORDER BY id",
        {taskID.uuidString(), stepID.uuidString()}, [](const memory::Row& row) {
            return AttemptRow{row.text("id"), row.text("requested_url"), row.text("phase"),
                              row.optionalText("failure_class")};
        });
    if (attempts.empty()) fail(Case::incompleteCheckpoint);

    CheckpointEnvelope envelope;
    for (const auto& attempt : attempts) envelope.pages.push_back(checkpointPart(attempt, taskID, stepID, db));

    std::vector<GeneralResearchSource> sources = research::taskSources(taskID, db);
    std::erase_if(sources, [&](const auto& source) { return source.stepID != stepID; });
    const auto brief = research::lookupBrief(taskID, stepID, db);
    auto stepClaims = claims(taskID, stepID, sources, brief, db);
    std::stable_sort(stepClaims.begin(), stepClaims.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const auto& claim : stepClaims) envelope.claims.push_back(canonicalSHA256(json::Value(claim)));
    return canonicalSHA256(json::Value(envelope));
}

std::string GeneralResearchStore::checkpointSHA256(const UUID& taskID, const UUID& stepID) const {
    return base_.queue().read([&](memory::Database& db) { return checkpointSHA256(taskID, stepID, db); });
}

void GeneralResearchStore::validatePageEffect(const GeneralTaskStepProposal& proposal,
                                              const kit::GeneralTaskAuthorityManifest& grant, const UUID& runID,
                                              memory::Database& db) {
    const bool isPageRead = proposal.operation == kit::GeneralTaskOperation::read &&
                            proposal.sink.kind == kit::GeneralTaskDataSink::Kind::publicWeb &&
                            proposal.sourceIDs.empty() && proposal.resourceIDs.size() == 1 &&
                            proposal.sink.resourceID == *proposal.resourceIDs.begin() && proposal.effectID &&
                            proposal.payloadSHA256;
    if (!isPageRead) fail(Case::unauthorizedOrigin);
    const UUID& resourceID = *proposal.resourceIDs.begin();

    const auto brief = research::lookupBrief(proposal.taskID, proposal.stepID, db);
    const auto attempt = page(*proposal.effectID, db);

    const auto pageOrigin = origin(attempt.requestedURL);
    const bool matches =
        attempt.taskID == proposal.taskID && attempt.stepID == proposal.stepID &&
        attempt.phase == GeneralResearchPagePhase::reserved &&
        research::containsText(brief.allowedURLs, attempt.requestedURL) && pageOrigin &&
        research::hasScope(brief, resourceID, *pageOrigin) && allowed(*pageOrigin, brief, grant) &&
        *proposal.payloadSHA256 == sha256Hex(attempt.requestedURL) &&
        research::stepRunsUnder(proposal.stepID, runID, attempt.stepAttemptID, db);
    if (!matches) fail(Case::staleStep);
}

} // namespace vesk::tasks
