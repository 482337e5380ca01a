#pragma once

// The records of a general task's public research: the brief of a research
// step, its origin scopes and checklist cells, the stored sources, the
// handle of a claimed page attempt, the page phases, the progress the store
// computes, and the store's error. Text equality here (cells, duplicates,
// lookups) is Unicode canonical equivalence, without case or white-space
// folding.

#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/Research/GeneralResearchClaim.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// One checklist cell: a subject (row) and a criterion (column). Equal when
/// both texts are canonically equivalent; letter case counts.
struct GeneralResearchCell {
    std::string subject;
    std::string criterion;

    bool operator==(const GeneralResearchCell& other) const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralResearchCell::fields() {
    using R = GeneralResearchCell;
    return json::fieldList(json::field("subject", &R::subject), json::field("criterion", &R::criterion));
}

} // namespace vesk::tasks

template <>
struct std::hash<vesk::tasks::GeneralResearchCell> {
    std::size_t operator()(const vesk::tasks::GeneralResearchCell& cell) const;
};

namespace vesk::tasks {

using GeneralResearchCellSet = std::unordered_set<GeneralResearchCell>;

/// The cells sorted by subject, then criterion, each compared as NFC text by
/// Unicode scalar values.
std::vector<GeneralResearchCell> sortedCells(const GeneralResearchCellSet& cells);

/// One origin a research step may read, under the public-web resource of
/// the grant that allows it.
struct GeneralResearchOriginScope {
    UUID resourceID;
    /// A canonical origin: "https://" and a host.
    std::string origin;

    bool operator==(const GeneralResearchOriginScope&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralResearchOriginScope::fields() {
    using R = GeneralResearchOriginScope;
    return json::fieldList(json::field("resourceID", &R::resourceID), json::field("origin", &R::origin));
}

/// The cells each allowed page is expected to inform, by URL text.
using GeneralResearchCellsByURL = std::map<std::string, std::vector<GeneralResearchCell>>;

/// JSON of `candidateCellsByURL`: an object whose member names are the URLs.
struct CellsByURLCoder {
    json::Value toJson(const GeneralResearchCellsByURL& value) const;
    GeneralResearchCellsByURL fromJson(const json::Value& value) const;
};

/// The brief of one research step: what it may read and what it is to fill.
/// Validates nothing; the research store checks a brief before registering
/// it and never changes it afterwards.
struct GeneralResearchBrief {
    UUID taskID;
    /// The plan step that reads pages (capability "research.read").
    UUID stepID;
    std::optional<std::string> question;
    std::vector<GeneralResearchOriginScope> origins;
    /// The exact page URLs the step may request.
    std::vector<std::string> allowedURLs;
    /// Checklist rows.
    std::vector<std::string> subjects;
    /// Checklist columns.
    std::vector<std::string> criteria;
    std::optional<GeneralResearchCellsByURL> candidateCellsByURL;
    std::uint32_t maximumPageAttempts = 0;
    /// Characters of page excerpts the whole task may store.
    std::uint32_t maximumStoredCharacters = 0;

    bool operator==(const GeneralResearchBrief&) const = default;

    /// Every (subject, criterion) pair of the brief, computed on each call.
    GeneralResearchCellSet cells() const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralResearchBrief::fields() {
    using R = GeneralResearchBrief;
    return json::fieldList(json::field("taskID", &R::taskID), json::field("stepID", &R::stepID),
                           json::field("question", &R::question), json::field("origins", &R::origins),
                           json::field("allowedURLs", &R::allowedURLs), json::field("subjects", &R::subjects),
                           json::field("criteria", &R::criteria),
                           json::field("candidateCellsByURL", &R::candidateCellsByURL, CellsByURLCoder{}),
                           json::field("maximumPageAttempts", &R::maximumPageAttempts),
                           json::field("maximumStoredCharacters", &R::maximumStoredCharacters));
}

/// One page that was read and stored. Its excerpt is untrusted page text.
struct GeneralResearchSource {
    UUID id;
    UUID taskID;
    UUID stepID;
    /// The allowed URL that was claimed.
    std::string requestedURL;
    /// Where the content finally came from.
    std::string finalURL;
    std::string title;
    std::string excerpt;
    /// Lower-case hexadecimal SHA-256 of the excerpt's UTF-8, as made; read
    /// back as stored (readers compare it with a fresh digest).
    std::string excerptSHA256;
    Date fetchedAt;
    /// Cells this page was tagged as possibly informing.
    std::vector<GeneralResearchCell> candidateCells;

    /// A source whose digest is taken over `excerpt`. Checks nothing.
    static GeneralResearchSource make(UUID id, UUID taskID, UUID stepID, std::string requestedURL,
                                      std::string finalURL, std::string title, std::string excerpt,
                                      Date fetchedAt, std::vector<GeneralResearchCell> candidateCells);

    /// Whether `excerptSHA256` is the digest of `excerpt`.
    bool hasIntactExcerpt() const;

    /// Field by field; texts by canonical equivalence.
    bool operator==(const GeneralResearchSource& other) const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralResearchSource::fields() {
    using R = GeneralResearchSource;
    return json::fieldList(json::field("id", &R::id), json::field("taskID", &R::taskID),
                           json::field("stepID", &R::stepID), json::field("requestedURL", &R::requestedURL),
                           json::field("finalURL", &R::finalURL), json::field("title", &R::title),
                           json::field("excerpt", &R::excerpt), json::field("excerptSHA256", &R::excerptSHA256),
                           json::field("fetchedAt", &R::fetchedAt, json::ReferenceSecondsCoder{}),
                           json::field("candidateCells", &R::candidateCells));
}

/// The handle of one claimed page attempt; never stored.
struct GeneralResearchPageClaim {
    /// The page attempt.
    UUID id;
    UUID taskID;
    UUID stepID;
    /// The step attempt that claimed it.
    UUID stepAttemptID;
    /// The absolute string of the claimed URL.
    std::string requestedURL;
    /// Its canonical origin.
    std::string origin;
    /// The resource of the brief's origin scope that matched.
    UUID resourceID;

    bool operator==(const GeneralResearchPageClaim&) const = default;
};

/// The state of a page attempt, stored as its text value.
enum class GeneralResearchPagePhase { reserved, available, unavailable };

std::string_view toString(GeneralResearchPagePhase phase);
std::optional<GeneralResearchPagePhase> researchPagePhaseFromString(std::string_view text);

/// One research step as the store computes it.
struct GeneralResearchProgress {
    GeneralResearchBrief brief;
    /// The step's stored sources, in the store's order.
    std::vector<GeneralResearchSource> sources;
    /// The step's candidate claims, in the store's order.
    std::vector<GeneralResearchClaim> candidateClaims;
    std::vector<GeneralResearchCandidateConflict> candidateConflicts;
    /// Page attempts of the step, in every phase.
    std::int64_t pageAttempts = 0;
    std::unordered_set<std::string> attemptedURLs;
    std::int64_t unavailablePages = 0;
    /// Attempts still reserved.
    std::int64_t unresolvedPages = 0;
    /// Cells tagged on a stored source or named by a candidate claim.
    GeneralResearchCellSet candidateCoveredCells;

    /// The brief's cells that no source or claim covers.
    GeneralResearchCellSet missingCandidateCells() const;
};

/// The cases of GeneralResearchStoreError, in declaration order.
enum class GeneralResearchStoreErrorCase {
    invalidBrief,
    duplicateBrief,
    missingBrief,
    unauthorizedOrigin,
    invalidURL,
    staleTask,
    staleStep,
    missingPage,
    duplicatePage,
    budgetExceeded,
    invalidSource,
    incompleteCheckpoint,
    invalidClaim,
    duplicateClaim,
};

inline constexpr std::pair<GeneralResearchStoreErrorCase, std::string_view> kGeneralResearchStoreErrorCaseRaw[] = {
    {GeneralResearchStoreErrorCase::invalidBrief, "invalidBrief"},
    {GeneralResearchStoreErrorCase::duplicateBrief, "duplicateBrief"},
    {GeneralResearchStoreErrorCase::missingBrief, "missingBrief"},
    {GeneralResearchStoreErrorCase::unauthorizedOrigin, "unauthorizedOrigin"},
    {GeneralResearchStoreErrorCase::invalidURL, "invalidURL"},
    {GeneralResearchStoreErrorCase::staleTask, "staleTask"},
    {GeneralResearchStoreErrorCase::staleStep, "staleStep"},
    {GeneralResearchStoreErrorCase::missingPage, "missingPage"},
    {GeneralResearchStoreErrorCase::duplicatePage, "duplicatePage"},
    {GeneralResearchStoreErrorCase::budgetExceeded, "budgetExceeded"},
    {GeneralResearchStoreErrorCase::invalidSource, "invalidSource"},
    {GeneralResearchStoreErrorCase::incompleteCheckpoint, "incompleteCheckpoint"},
    {GeneralResearchStoreErrorCase::invalidClaim, "invalidClaim"},
    {GeneralResearchStoreErrorCase::duplicateClaim, "duplicateClaim"},
};

constexpr std::string_view toString(GeneralResearchStoreErrorCase errorCase) {
    return rawCode(kGeneralResearchStoreErrorCaseRaw, errorCase);
}

/// The failure of a research store operation: a case, no payload and no
/// user text. `what()` is the raw code. Equal when the cases are.
class GeneralResearchStoreError : public vesk::CaseError<GeneralResearchStoreErrorCase> {
public:
    explicit GeneralResearchStoreError(Case errorCase) : CaseError(errorCase, std::string(toString(errorCase))) {}

    bool operator==(const GeneralResearchStoreError& other) const noexcept {
        return errorCase() == other.errorCase();
    }
};

// JSON of the stored records: keys are the field names, UUIDs upper-case,
// `fetchedAt` as seconds since 2001, `question` and `candidateCellsByURL`
// left out when absent (missing or null reads as absent), every other key
// required.
void to_json(nlohmann::json& j, const GeneralResearchCell& value);
void from_json(const nlohmann::json& j, GeneralResearchCell& value);
void to_json(nlohmann::json& j, const GeneralResearchOriginScope& value);
void from_json(const nlohmann::json& j, GeneralResearchOriginScope& value);
void to_json(nlohmann::json& j, const GeneralResearchBrief& value);
void from_json(const nlohmann::json& j, GeneralResearchBrief& value);
void to_json(nlohmann::json& j, const GeneralResearchSource& value);
void from_json(const nlohmann::json& j, GeneralResearchSource& value);

} // namespace vesk::tasks
