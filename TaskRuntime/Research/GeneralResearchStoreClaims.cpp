// Candidate claims, the progress of a step, its partial note, and the purge.

#include "TaskRuntime/Research/GeneralResearchStore.h"

#include "Base/Json/Coding.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/SQLiteError.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/General/GeneralTaskStore.h"
#include "TaskRuntime/Research/ResearchStoreSteps.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"

#include <algorithm>
#include <map>

namespace vesk::tasks {

using research::Case;
using research::fail;
using Kind = GeneralResearchClaimKind;

namespace {

bool isClaimKeyCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

bool bytesWithin(const std::string& text, std::size_t maximum) { return !text.empty() && text.size() <= maximum; }

/// The bounds of a claim that need no database.
void checkClaimBounds(const GeneralResearchClaim& claim) {
    using Store = GeneralResearchStore;
    const bool valid =
        bytesWithin(claim.statement, Store::kMaximumStatementBytes) &&
        bytesWithin(claim.value, Store::kMaximumValueBytes) &&
        bytesWithin(claim.claimKey, Store::kMaximumClaimKeyBytes) &&
        std::all_of(claim.claimKey.begin(), claim.claimKey.end(), isClaimKeyCharacter) &&
        !(claim.kind == Kind::inference && claim.exactQuote) &&
        (!claim.exactQuote || (claim.kind == Kind::quotedSource && claim.exactQuote->size() <= Store::kMaximumQuoteBytes));
    if (!valid) fail(Case::invalidClaim);
}

/// A quoted claim's quote is a non-empty part of the excerpt; an inference
/// carries none.
bool isAnchoredIn(const GeneralResearchClaim& claim, const GeneralResearchSource& source) {
    if (claim.kind == Kind::inference) return !claim.exactQuote;
    return claim.exactQuote && !claim.exactQuote->empty() &&
           source.excerpt.find(*claim.exactQuote) != std::string::npos;
}

GeneralResearchClaim decodeClaim(const memory::DatabaseValue& payload) {
    return json::decode<GeneralResearchClaim>(json::parse(payloadDocument(payload)));
}

} // namespace

void GeneralResearchStore::recordCandidateClaim(const GeneralResearchClaim& claim, const UUID& stepAttemptID,
                                                std::uint64_t expecting, std::uint64_t generation, Date now) const {
    checkClaimBounds(claim);
    const std::string payload = json::write(json::Value(claim));
    try {
        base_.queue().write([&](memory::Database& db) {
            const auto brief = research::lookupBrief(claim.taskID, claim.stepID, db);
            research::guardCurrentStep(claim.taskID, claim.stepID, stepAttemptID, expecting, generation, now, db);
            if (!brief.cells().contains({claim.subject, claim.criterion})) fail(Case::invalidClaim);

            const auto sourcePayload =
                db.fetchValue("SELECT payload FROM general_research_sources\nWHERE id = ? AND task_id = ?",
                              {claim.sourceID.uuidString(), claim.taskID.uuidString()});
            if (!sourcePayload) fail(Case::invalidClaim);
            const auto source = json::decode<GeneralResearchSource>(json::parse(payloadDocument(*sourcePayload)));
            if (source.id != claim.sourceID || source.taskID != claim.taskID || source.stepID != claim.stepID ||
                !source.hasIntactExcerpt() || !isAnchoredIn(claim, source)) {
                fail(Case::invalidClaim);
            }

            const std::int64_t count = db.fetchInt64(
                "SELECT COUNT(*) FROM general_research_claim_candidates\nWHERE task_id = ?", {claim.taskID.uuidString()});
            if (count > kMaximumClaimsPerTask - 1) fail(Case::budgetExceeded);

            db.forEachRow("SELECT payload FROM general_research_claim_candidates\n"
                          "WHERE task_id = ? AND source_id = ? AND claim_key = ?",
                          {claim.taskID.uuidString(), claim.sourceID.uuidString(), claim.claimKey},
                          [&](const memory::Row& row) {
                              const auto stored = decodeClaim(row.value("payload"));
                              if (stored.value == claim.value && stored.kind == claim.kind &&
                                  stored.exactQuote == claim.exactQuote) {
                                  fail(Case::duplicateClaim);
                              }
                          });
            db.execute("INSERT INTO general_research_claim_candidates\n"
                       "    (id, task_id, step_id, source_id, claim_key, payload)\n"
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       {claim.id.uuidString(), claim.taskID.uuidString(), claim.stepID.uuidString(),
                        claim.sourceID.uuidString(), claim.claimKey, payloadBlob(payload)});
        });
    } catch (const memory::SQLiteError& error) {
        if (error.primaryCode() == static_cast<int>(memory::SQLiteErrorCase::constraint)) fail(Case::duplicateClaim);
        throw;
    }
}

std::vector<GeneralResearchClaim> GeneralResearchStore::claims(const UUID& taskID, const UUID& stepID,
                                                               const std::vector<GeneralResearchSource>& sources,
                                                               const GeneralResearchBrief& brief,
                                                               memory::Database& db) {
    struct Row {
        std::optional<std::string> id;
        std::optional<std::string> sourceID;
        std::optional<std::string> claimKey;
        memory::DatabaseValue payload;
    };
    const auto rows = db.fetchAll(
        "SELECT id, source_id, claim_key, payload\nFROM general_research_claim_candidates\n"
        "WHERE task_id = ? AND step_id = ? ORDER BY id",
        {taskID.uuidString(), stepID.uuidString()}, [](const memory::Row& row) {
            return Row{row.optionalText("id"), row.optionalText("source_id"), row.optionalText("claim_key"),
                       row.value("payload")};
        });
    if (static_cast<std::int64_t>(rows.size()) > kMaximumClaimsPerTask) fail(Case::invalidClaim);

    std::map<UUID, const GeneralResearchSource*> byID;
    for (const auto& source : sources) {
        const auto [place, added] = byID.try_emplace(source.id, &source);
        if (!added && !(*place->second == source)) fail(Case::invalidSource);
    }

    const auto cells = brief.cells();
    std::vector<GeneralResearchClaim> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        auto claim = decodeClaim(row.payload);
        const auto source = byID.find(claim.sourceID);
        const bool valid = row.id == claim.id.uuidString() && row.sourceID == claim.sourceID.uuidString() &&
                           row.claimKey == claim.claimKey && claim.taskID == taskID && claim.stepID == stepID &&
                           cells.contains({claim.subject, claim.criterion}) && source != byID.end() &&
                           isAnchoredIn(claim, *source->second);
        if (!valid) fail(Case::invalidClaim);
        out.push_back(std::move(claim));
    }
    return out;
}

GeneralResearchProgress GeneralResearchStore::progress(const UUID& taskID, const UUID& stepID, memory::Database& db) {
    GeneralResearchProgress progress;
    progress.brief = research::lookupBrief(taskID, stepID, db);
    const auto cells = progress.brief.cells();

    for (auto& source : research::taskSources(taskID, db)) {
        if (source.stepID != stepID) continue;
        const bool valid = source.taskID == taskID && source.hasIntactExcerpt() &&
                           std::all_of(source.candidateCells.begin(), source.candidateCells.end(),
                                       [&](const auto& cell) { return cells.contains(cell); });
        if (!valid) fail(Case::invalidSource);
        progress.sources.push_back(std::move(source));
    }

    db.forEachRow("SELECT requested_url, phase\nFROM general_research_page_attempts\nWHERE task_id = ? AND step_id = ?",
                  {taskID.uuidString(), stepID.uuidString()}, [&](const memory::Row& row) {
                      const auto url = row.optionalText("requested_url");
                      const auto phase = researchPagePhaseFromString(row.optionalText("phase").value_or(""));
                      if (!url || !research::containsText(progress.brief.allowedURLs, *url) || !phase) {
                          fail(Case::invalidSource);
                      }
                      progress.attemptedURLs.insert(*url);
                      progress.pageAttempts += 1;
                      if (*phase == GeneralResearchPagePhase::unavailable) progress.unavailablePages += 1;
                      if (*phase == GeneralResearchPagePhase::reserved) progress.unresolvedPages += 1;
                  });

    progress.candidateClaims = claims(taskID, stepID, progress.sources, progress.brief, db);
    progress.candidateConflicts = GeneralResearchCandidateConflict::detect(progress.candidateClaims);
    for (const auto& source : progress.sources) {
        progress.candidateCoveredCells.insert(source.candidateCells.begin(), source.candidateCells.end());
    }
    for (const auto& claim : progress.candidateClaims) {
        progress.candidateCoveredCells.insert({claim.subject, claim.criterion});
    }
    return progress;
}

GeneralResearchProgress GeneralResearchStore::progress(const UUID& taskID, const UUID& stepID) const {
    return base_.queue().read([&](memory::Database& db) { return progress(taskID, stepID, db); });
}

GeneralResearchPartialNote GeneralResearchStore::partialNote(const UUID& taskID, const UUID& stepID) const {
    return GeneralResearchPartialNote::make(progress(taskID, stepID));
}

void GeneralResearchStore::purge(const UUID& taskID) const {
    base_.queue().write([&](memory::Database& db) {
        switch (task(taskID, db).phase) {
        case GeneralTaskPhase::researchDataErased:
            return;
        case GeneralTaskPhase::draft:
        case GeneralTaskPhase::paused:
        case GeneralTaskPhase::completed:
        case GeneralTaskPhase::partiallyCompleted:
        case GeneralTaskPhase::failed:
        case GeneralTaskPhase::cancelled:
            break;
        default:
            fail(Case::staleTask);
        }
        GeneralTaskStore::markResearchDataErased(taskID, clock_->now(), db);

        const std::string id = taskID.uuidString();
        std::vector<std::string> notes;
        db.forEachRow("SELECT id, phase, payload FROM general_task_artifacts WHERE task_id = ?", {id},
                      [&](const memory::Row& row) {
                          const auto artifact = json::decode<kit::GeneralTaskArtifact>(
                              json::parse(payloadDocument(row.value("payload"))));
                          const auto idColumn = row.optionalText("id");
                          if (idColumn != artifact.id.uuidString() || artifact.taskID != taskID ||
                              row.optionalText("phase") != kit::toString(artifact.phase)) {
                              fail(Case::invalidSource);
                          }
                          const bool live = artifact.phase == kit::GeneralTaskArtifactPhase::candidate ||
                                            artifact.phase == kit::GeneralTaskArtifactPhase::validated;
                          if (artifact.kind == kit::GeneralTaskArtifactKind::researchNote && live) {
                              notes.push_back(*idColumn);
                          }
                      });
        for (const auto& note : notes) db.execute("DELETE FROM general_task_artifacts WHERE id = ?", {note});
        for (const char* sql : {"DELETE FROM general_research_claim_candidates WHERE task_id = ?",
                                "DELETE FROM general_research_sources WHERE task_id = ?",
                                "DELETE FROM general_research_page_attempts WHERE task_id = ?",
                                "DELETE FROM general_research_briefs WHERE task_id = ?"}) {
            db.execute(sql, {id});
        }
    });
}

} // namespace vesk::tasks
