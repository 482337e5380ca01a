#include "TaskRuntime/Research/GeneralResearchStore.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/TextEquality.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/SQLiteError.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/Research/ResearchStoreSteps.h"
#include "TaskRuntime/Research/ResearchURL.h"

#include <algorithm>
#include <set>

namespace vesk::tasks {

using research::Case;
using research::fail;
using Manifest = kit::GeneralTaskAuthorityManifest;

namespace research {

GeneralResearchBrief lookupBrief(const UUID& taskID, const UUID& stepID, memory::Database& db) {
    const auto payload = db.fetchValue("SELECT payload FROM general_research_briefs WHERE task_id = ? AND step_id = ?",
                                       {taskID.uuidString(), stepID.uuidString()});
    if (!payload) fail(Case::missingBrief);
    auto brief = json::decode<GeneralResearchBrief>(json::parse(payloadDocument(*payload)));
    if (brief.taskID != taskID || brief.stepID != stepID) fail(Case::invalidBrief);
    return brief;
}

bool stepRunsUnder(const UUID& stepID, const UUID& runID, const UUID& attemptID, memory::Database& db) {
    const auto row = db.fetchOne("SELECT phase, current_attempt_id FROM general_task_steps\nWHERE id = ? AND run_id = ?",
                                 {stepID.uuidString(), runID.uuidString()}, [](const memory::Row& row) {
                                     return std::make_pair(row.optionalText("phase"),
                                                           row.optionalText("current_attempt_id"));
                                 });
    return row && row->first == "running" && row->second == attemptID.uuidString();
}

bool hasResearchStep(const StoredGeneralTask& task, const UUID& stepID) {
    return std::any_of(task.plan.steps.begin(), task.plan.steps.end(), [&](const auto& step) {
        return step.id == stepID && text::textEqual(step.capabilityID, GeneralResearchStore::kResearchCapabilityID);
    });
}

namespace {

/// The grant digest, absent when it cannot be computed.
std::optional<std::string> digestOf(const Manifest& grant) {
    try {
        return grant.canonicalSHA256();
    } catch (...) {
        return std::nullopt;
    }
}

bool isValidAt(const Manifest& grant, Date now) {
    try {
        grant.validate(now);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

StoredGeneralTask guardCurrentStep(const UUID& taskID, const UUID& stepID, const UUID& stepAttemptID,
                                   std::uint64_t expecting, std::uint64_t generation, Date now,
                                   memory::Database& db) {
    StoredGeneralTask task = GeneralResearchStore::task(taskID, db);
    const auto& grant = task.grant;
    const bool current =
        task.revision == expecting && task.generation == generation && task.phase == GeneralTaskPhase::running &&
        task.approved && grant && grant->taskID == taskID && grant->runID == task.runID &&
        grant->revocationGeneration == task.revocationGeneration && task.grantSHA256 == digestOf(*grant) &&
        isValidAt(*grant, now) && hasResearchStep(task, stepID) &&
        stepRunsUnder(stepID, task.runID, stepAttemptID, db);
    if (!current) fail(Case::staleStep);
    return task;
}

std::vector<GeneralResearchSource> taskSources(const UUID& taskID, memory::Database& db) {
    std::vector<GeneralResearchSource> sources;
    db.forEachRow("SELECT id, payload FROM general_research_sources\nWHERE task_id = ? ORDER BY id",
                  {taskID.uuidString()}, [&](const memory::Row& row) {
                      auto source = json::decode<GeneralResearchSource>(json::parse(payloadDocument(row.value("payload"))));
                      if (row.optionalText("id") != source.id.uuidString()) fail(Case::invalidSource);
                      sources.push_back(std::move(source));
                  });
    return sources;
}

bool hasScope(const GeneralResearchBrief& brief, const UUID& resourceID, std::string_view origin) {
    return std::any_of(brief.origins.begin(), brief.origins.end(), [&](const auto& scope) {
        return scope.resourceID == resourceID && text::textEqual(scope.origin, origin);
    });
}

bool containsText(const std::vector<std::string>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(), [&](const auto& each) { return text::textEqual(each, text); });
}

} // namespace research

namespace {

bool hasUniqueTexts(const std::vector<std::string>& texts) {
    std::set<std::string> seen;
    for (const auto& each : texts) {
        if (!seen.insert(text::normalized(each)).second) return false;
    }
    return true;
}

bool inBounds(std::size_t count, std::size_t low, std::size_t high) { return count >= low && count <= high; }

bool hasValidCellTexts(const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(), [](const auto& each) {
        return inBounds(each.size(), 1, GeneralResearchStore::kMaximumCellTextBytes);
    });
}

bool hasValidOrigins(const GeneralResearchBrief& brief) {
    std::set<UUID> resources;
    std::set<std::string> origins;
    for (const auto& scope : brief.origins) {
        if (!resources.insert(scope.resourceID).second) return false;
        if (!origins.insert(text::normalized(scope.origin)).second) return false;
        if (canonicalOrigin(scope.origin + "/") != scope.origin) return false;
    }
    return true;
}

bool hasValidAllowedURLs(const GeneralResearchBrief& brief) {
    return std::all_of(brief.allowedURLs.begin(), brief.allowedURLs.end(), [&](const std::string& url) {
        if (url.size() > GeneralResearchStore::kMaximumURLBytes) return false;
        const auto parsed = ResearchURL::parse(url);
        if (!parsed || parsed->absoluteString != url || !parsed->origin) return false;
        return std::any_of(brief.origins.begin(), brief.origins.end(),
                           [&](const auto& scope) { return scope.origin == *parsed->origin; });
    });
}

bool hasValidCandidateCells(const GeneralResearchBrief& brief) {
    if (!brief.candidateCellsByURL) return true;
    const auto cells = brief.cells();
    for (const auto& [url, listed] : *brief.candidateCellsByURL) {
        if (!research::containsText(brief.allowedURLs, url)) return false;
        if (listed.size() > cells.size()) return false;
        GeneralResearchCellSet seen;
        for (const auto& cell : listed) {
            if (!cells.contains(cell) || !seen.insert(cell).second) return false;
        }
    }
    return true;
}

} // namespace

void to_json(nlohmann::json& j, const GeneralResearchStore::CheckpointPart& value) { json::encodeFields(j, value); }
void to_json(nlohmann::json& j, const GeneralResearchStore::CheckpointEnvelope& value) {
    json::encodeFields(j, value);
}

GeneralResearchStore::GeneralResearchStore(std::string_view databaseURL, std::shared_ptr<const Clock> clock)
    : base_(databaseURL, TaskDatabase::Options{.secureDelete = true}), clock_(std::move(clock)) {}

StoredGeneralTask GeneralResearchStore::task(const UUID& taskID, memory::Database& db) {
    struct Columns {
        std::optional<std::string> phase;
        std::optional<std::int64_t> revision;
        std::optional<std::int64_t> generation;
        std::string payload;
    };
    const auto row = db.fetchOne("SELECT phase, revision, generation, payload FROM general_tasks WHERE id = ?",
                                 {taskID.uuidString()}, [](const memory::Row& row) {
                                     return Columns{row.optionalText("phase"), row.optionalInt64("revision"),
                                                    row.optionalInt64("generation"), payloadDocument(row.value("payload"))};
                                 });
    if (!row) fail(Case::staleTask);
    auto task = json::decode<StoredGeneralTask>(json::parse(row->payload));
    const auto positiveEqual = [](const std::optional<std::int64_t>& column, std::uint64_t value) {
        return column && *column > 0 && static_cast<std::uint64_t>(*column) == value;
    };
    if (task.intent.taskID != taskID || row->phase != toString(task.phase) ||
        !positiveEqual(row->revision, task.revision) || !positiveEqual(row->generation, task.generation)) {
        fail(Case::staleTask);
    }
    return task;
}

void GeneralResearchStore::validate(const GeneralResearchBrief& brief) {
    const bool valid =
        inBounds(brief.origins.size(), 1, kMaximumBriefEntries) &&
        inBounds(brief.allowedURLs.size(), 1, kMaximumBriefEntries) &&
        inBounds(brief.subjects.size(), 1, kMaximumBriefEntries) &&
        inBounds(brief.criteria.size(), 1, kMaximumBriefEntries) &&
        inBounds(brief.maximumPageAttempts, 1, kMaximumPageAttempts) &&
        inBounds(brief.maximumStoredCharacters, 1, kMaximumStoredCharacters) && hasValidOrigins(brief) &&
        hasUniqueTexts(brief.allowedURLs) && hasUniqueTexts(brief.subjects) && hasUniqueTexts(brief.criteria) &&
        (!brief.question || inBounds(brief.question->size(), 1, kMaximumQuestionBytes)) &&
        hasValidCellTexts(brief.subjects) && hasValidCellTexts(brief.criteria) && hasValidCandidateCells(brief) &&
        hasValidAllowedURLs(brief);
    if (!valid) fail(Case::invalidBrief);
}

std::optional<std::string> GeneralResearchStore::origin(std::string_view url) { return canonicalOrigin(url); }

bool GeneralResearchStore::allowed(std::string_view origin, const GeneralResearchBrief& brief,
                                   const std::optional<Manifest>& grant) {
    if (!grant) return false;
    const auto scope = std::find_if(brief.origins.begin(), brief.origins.end(),
                                    [&](const auto& each) { return each.origin == origin; });
    if (scope == brief.origins.end()) return false;
    const UUID& resourceID = scope->resourceID;
    const bool isPublicOrigin = std::any_of(grant->resources.begin(), grant->resources.end(), [&](const auto& r) {
        return r.id == resourceID && r.kind == kit::GeneralTaskResourceHandle::Kind::publicOrigin;
    });
    if (!isPublicOrigin) return false;
    const kit::GeneralTaskDataSink sink{kit::GeneralTaskDataSink::Kind::publicWeb, resourceID};
    return std::any_of(grant->rules.begin(), grant->rules.end(), [&](const kit::GeneralTaskAuthorityRule& rule) {
        return text::textEqual(rule.capabilityID, kResearchCapabilityID) &&
               rule.capabilityVersion == kResearchCapabilityVersion &&
               std::find(rule.operations.begin(), rule.operations.end(), kit::GeneralTaskOperation::read) !=
                   rule.operations.end() &&
               std::find(rule.resourceIDs.begin(), rule.resourceIDs.end(), resourceID) != rule.resourceIDs.end() &&
               std::find(rule.allowedSinks.begin(), rule.allowedSinks.end(), sink) != rule.allowedSinks.end();
    });
}

void GeneralResearchStore::registerBrief(const GeneralResearchBrief& brief) const {
    validate(brief);
    const std::string payload = json::write(json::Value(brief));
    try {
        base_.queue().write([&](memory::Database& db) {
            const StoredGeneralTask stored = task(brief.taskID, db);
            if (stored.phase != GeneralTaskPhase::draft || !research::hasResearchStep(stored, brief.stepID)) {
                fail(Case::staleTask);
            }
            db.execute("INSERT INTO general_research_briefs(task_id, step_id, payload)\nVALUES (?, ?, ?)",
                       {brief.taskID.uuidString(), brief.stepID.uuidString(), payloadBlob(payload)});
        });
    } catch (const memory::SQLiteError& error) {
        if (error.primaryCode() == static_cast<int>(memory::SQLiteErrorCase::constraint)) fail(Case::duplicateBrief);
        throw;
    }
}

} // namespace vesk::tasks
