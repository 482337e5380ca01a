// Page attempts: claiming a page read and finishing it with a source or as
// unavailable.

#include "TaskRuntime/Research/GeneralResearchStore.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/Research/ResearchStoreSteps.h"
#include "TaskRuntime/Research/ResearchURL.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vesk::tasks {

using research::Case;
using research::fail;

namespace {

/// The page attempt of the claim, still reserved for it; `missingPage`
/// or `staleStep` otherwise.
void requireReservedAttempt(const GeneralResearchPageClaim& claim, memory::Database& db) {
    const auto stored = GeneralResearchStore::page(claim.id, db);
    if (stored.taskID != claim.taskID || stored.stepID != claim.stepID || stored.stepAttemptID != claim.stepAttemptID ||
        stored.requestedURL != claim.requestedURL || stored.phase != GeneralResearchPagePhase::reserved) {
        fail(Case::staleStep);
    }
}

/// The claim's requested URL still has the claim's origin.
bool claimHasItsOrigin(const GeneralResearchPageClaim& claim) {
    return canonicalOrigin(claim.requestedURL) == claim.origin;
}

/// The checks of a source that need no database; gives the final origin.
std::string checkSource(const GeneralResearchSource& source, const GeneralResearchPageClaim& claim, Date now) {
    using Store = GeneralResearchStore;
    if (source.taskID != claim.taskID || source.stepID != claim.stepID || source.requestedURL != claim.requestedURL) {
        fail(Case::invalidSource);
    }
    if (!claimHasItsOrigin(claim)) fail(Case::invalidSource);
    const auto finalOrigin = canonicalOrigin(source.finalURL);
    if (!finalOrigin) fail(Case::invalidSource);
    const double fetched = source.fetchedAt.timeIntervalSinceReferenceDate();
    std::unordered_set<GeneralResearchCell> cells(source.candidateCells.begin(), source.candidateCells.end());
    const bool valid = !source.title.empty() && source.title.size() <= Store::kMaximumTitleBytes &&
                       !source.excerpt.empty() &&
                       text::characterCount(source.excerpt) <= Store::kMaximumExcerptCharacters &&
                       source.hasIntactExcerpt() && std::isfinite(fetched) && source.fetchedAt <= now &&
                       source.candidateCells.size() <= Store::kMaximumSourceCells &&
                       cells.size() == source.candidateCells.size();
    if (!valid) fail(Case::invalidSource);
    return *finalOrigin;
}

} // namespace

GeneralResearchStore::StoredPage GeneralResearchStore::page(const UUID& attemptID, memory::Database& db) {
    const auto row = db.fetchOne(
        "SELECT task_id, step_id, step_attempt_id, requested_url, phase\n"
        "FROM general_research_page_attempts WHERE id = ?",
        {attemptID.uuidString()}, [](const memory::Row& row) -> std::optional<StoredPage> {
            const auto taskID = UUID::fromString(row.optionalText("task_id").value_or(""));
            const auto stepID = UUID::fromString(row.optionalText("step_id").value_or(""));
            const auto stepAttemptID = UUID::fromString(row.optionalText("step_attempt_id").value_or(""));
            const auto url = row.optionalText("requested_url");
            const auto phase = researchPagePhaseFromString(row.optionalText("phase").value_or(""));
            if (!taskID || !stepID || !stepAttemptID || !url || !phase) return std::nullopt;
            return StoredPage{*taskID, *stepID, *stepAttemptID, *url, *phase};
        });
    if (!row || !*row) fail(Case::missingPage);
    return **row;
}

GeneralResearchPageClaim GeneralResearchStore::beginPage(const UUID& taskID, const UUID& stepID,
                                                         const UUID& stepAttemptID, std::uint64_t expecting,
                                                         std::uint64_t generation, std::string_view url,
                                                         Date now) const {
    const auto parsed = ResearchURL::parse(url);
    if (!parsed || !parsed->origin) fail(Case::invalidURL);
    const std::string& absolute = parsed->absoluteString;
    const std::string& pageOrigin = *parsed->origin;
    if (absolute.size() > kMaximumURLBytes) fail(Case::invalidURL);

    return base_.queue().write([&](memory::Database& db) {
        const auto brief = research::lookupBrief(taskID, stepID, db);
        const auto stored = research::guardCurrentStep(taskID, stepID, stepAttemptID, expecting, generation, now, db);
        const auto scope = std::find_if(brief.origins.begin(), brief.origins.end(),
                                        [&](const auto& each) { return each.origin == pageOrigin; });
        if (!research::containsText(brief.allowedURLs, absolute) || scope == brief.origins.end() ||
            !allowed(pageOrigin, brief, stored.grant)) {
            fail(Case::unauthorizedOrigin);
        }
        const std::int64_t attempts =
            db.fetchInt64("SELECT COUNT(*) FROM general_research_page_attempts\nWHERE task_id = ? AND step_id = ?",
                          {taskID.uuidString(), stepID.uuidString()});
        if (attempts >= static_cast<std::int64_t>(brief.maximumPageAttempts)) fail(Case::budgetExceeded);
        const std::int64_t readBefore =
            db.fetchInt64("SELECT COUNT(*) FROM general_research_page_attempts\n"
                          "WHERE task_id = ? AND step_id = ? AND requested_url = ? AND phase = 'available'",
                          {taskID.uuidString(), stepID.uuidString(), absolute});
        if (readBefore > 0) fail(Case::duplicatePage);
        const UUID attemptID = UUID::random();
        db.execute("INSERT INTO general_research_page_attempts\n"
                   "    (id, task_id, step_id, step_attempt_id, requested_url, phase, started_at)\n"
                   "VALUES (?, ?, ?, ?, ?, 'reserved', ?)",
                   {attemptID.uuidString(), taskID.uuidString(), stepID.uuidString(), stepAttemptID.uuidString(),
                    absolute, now.timeIntervalSince1970()});
        return GeneralResearchPageClaim{attemptID, taskID, stepID, stepAttemptID, absolute, pageOrigin,
                                        scope->resourceID};
    });
}

void GeneralResearchStore::recordSource(const GeneralResearchSource& source, const GeneralResearchPageClaim& claim,
                                        std::uint64_t expecting, std::uint64_t generation, Date now) const {
    const std::string finalOrigin = checkSource(source, claim, now);
    const std::int64_t characters = static_cast<std::int64_t>(text::characterCount(source.excerpt));
    const std::string payload = json::write(json::Value(source));

    base_.queue().write([&](memory::Database& db) {
        const auto brief = research::lookupBrief(claim.taskID, claim.stepID, db);
        const auto stored = research::guardCurrentStep(claim.taskID, claim.stepID, claim.stepAttemptID, expecting,
                                                       generation, now, db);
        const auto cells = brief.cells();
        const bool authorised =
            allowed(finalOrigin, brief, stored.grant) && research::hasScope(brief, claim.resourceID, claim.origin) &&
            std::all_of(source.candidateCells.begin(), source.candidateCells.end(),
                        [&](const auto& cell) { return cells.contains(cell); });
        if (!authorised) fail(Case::unauthorizedOrigin);
        requireReservedAttempt(claim, db);

        const std::int64_t storedCharacters = db.fetchInt64(
            "SELECT COALESCE(SUM(character_count), 0) FROM general_research_sources\nWHERE task_id = ?",
            {claim.taskID.uuidString()});
        if (storedCharacters < 0 ||
            static_cast<std::int64_t>(brief.maximumStoredCharacters) - storedCharacters < characters) {
            fail(Case::budgetExceeded);
        }
        const std::int64_t sameFinalURL =
            db.fetchInt64("SELECT COUNT(*) FROM general_research_sources\nWHERE task_id = ? AND final_url = ?",
                          {claim.taskID.uuidString(), source.finalURL});
        if (sameFinalURL > 0) fail(Case::duplicatePage);

        db.execute("INSERT INTO general_research_sources\n"
                   "    (id, task_id, page_attempt_id, final_url, character_count, payload)\n"
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {source.id.uuidString(), claim.taskID.uuidString(), claim.id.uuidString(), source.finalURL,
                    characters, payloadBlob(payload)});
        db.execute("UPDATE general_research_page_attempts\n"
                   "SET phase = 'available', ended_at = ? WHERE id = ? AND phase = 'reserved'",
                   {now.timeIntervalSince1970(), claim.id.uuidString()});
        if (db.changes() != 1) fail(Case::staleStep);
    });
}

void GeneralResearchStore::recordUnavailable(std::string_view failureClass, const GeneralResearchPageClaim& claim,
                                             std::uint64_t expecting, std::uint64_t generation, Date now) const {
    if (std::find(kFailureClasses.begin(), kFailureClasses.end(), failureClass) == kFailureClasses.end() ||
        !claimHasItsOrigin(claim)) {
        fail(Case::invalidSource);
    }
    base_.queue().write([&](memory::Database& db) {
        const auto stored = research::guardCurrentStep(claim.taskID, claim.stepID, claim.stepAttemptID, expecting,
                                                       generation, now, db);
        const auto brief = research::lookupBrief(claim.taskID, claim.stepID, db);
        if (!research::hasScope(brief, claim.resourceID, claim.origin) ||
            !allowed(claim.origin, brief, stored.grant)) {
            fail(Case::unauthorizedOrigin);
        }
        requireReservedAttempt(claim, db);
        db.execute("UPDATE general_research_page_attempts\n"
                   "SET phase = 'unavailable', failure_class = ?, ended_at = ?\n"
                   "WHERE id = ? AND phase = 'reserved'",
                   {std::string(failureClass), now.timeIntervalSince1970(), claim.id.uuidString()});
        if (db.changes() != 1) fail(Case::staleStep);
    });
}

} // namespace vesk::tasks
