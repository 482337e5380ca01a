#pragma once

#include "Base/Json/Value.h"
#include "Retrieval/Hybrid/RetrievalRecords.h"
#include "Retrieval/Query/QueryClass.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::retrieval {

/// One labelled retrieval case: a query, its class, the card identifiers
/// that count as hits, those that must not appear and those that are stale.
///
/// JSON: "id", "query" and "relevantCardIds" are required; a missing, null
/// or unknown "queryClass" text reads as recallTopic (another type fails);
/// missing or null "excludedCardIds" and "staleCardIds" are empty; "limit"
/// defaults to 10. Written with all seven keys, the sets as arrays.
struct RetrievalEvaluationCase {
    std::string id;
    std::string query;
    QueryClass queryClass = QueryClass::recallTopic;
    std::set<std::string> relevantCardIds;
    std::set<std::string> excludedCardIds;
    std::set<std::string> staleCardIds;
    /// The cut-off k of the ranked list, at least 1.
    int limit = 10;

    /// Raises a `limit` below 1 to 1.
    RetrievalEvaluationCase(std::string id, std::string query, QueryClass queryClass,
                            std::set<std::string> relevantCardIds, std::set<std::string> excludedCardIds = {},
                            std::set<std::string> staleCardIds = {}, int limit = 10);

    bool operator==(const RetrievalEvaluationCase&) const = default;
};

void to_json(json::Value& j, const RetrievalEvaluationCase& evaluationCase);
/// Throws JsonError naming the key for a missing required key or a wrong type.
RetrievalEvaluationCase decodeRetrievalEvaluationCase(const json::Value& j);

/// The ranking metrics of one case.
struct RetrievalEvaluationResult {
    std::string caseId;
    double precisionAtK = 0;
    double recallAtK = 0;
    double meanReciprocalRank = 0;
    double ndcgAtK = 0;
    double excludedHitRate = 0;
    double staleAssertionRate = 0;
    std::int64_t selectedTokenEstimate = 0;

    bool operator==(const RetrievalEvaluationResult&) const = default;
};

/// Offline measurement of retrieval quality over labelled cases, and review
/// of finished answers. Pure apart from the caller's retrieve function; needs
/// no store, model or clock.
struct RetrievalEvaluator {
    RetrievalEvaluator() = delete;

    /// How an answer text fared against expected and forbidden terms and
    /// the allowed citations. JSON: the six keys, all required.
    struct AnswerReview {
        std::int64_t expectedGroupsFound = 0;
        std::int64_t expectedGroupsTotal = 0;
        std::vector<std::vector<std::string>> missingExpectedGroups;
        std::vector<std::string> forbiddenTermsFound;
        /// Without duplicates, sorted ascending.
        std::vector<std::string> unrecognizedCitationRefs;
        bool requiresSemanticReview = true;

        bool operator==(const AnswerReview&) const = default;
    };

    using Retrieve = std::function<std::vector<RetrievedCard>(const RetrievalEvaluationCase&)>;

    /// The metrics of the first k = `limit` results. A card identifier counts
    /// only at its first position: a repeat is neither a hit nor an excluded
    /// or stale result, so no rate exceeds 1.
    static RetrievalEvaluationResult evaluate(const RetrievalEvaluationCase& evaluationCase,
                                              const std::vector<RetrievedCard>& results);
    /// `evaluate` of each case with what `retrieve` returns for it, one case
    /// after another; the first error of `retrieve` ends the replay.
    static std::vector<RetrievalEvaluationResult> replay(const std::vector<RetrievalEvaluationCase>& cases,
                                                         const Retrieve& retrieve);
    /// Reviews an answer: each group is satisfied by one of its terms, and a
    /// forbidden term is found, by case-insensitive containment under
    /// `locale` (an ICU name; the process's default locale when absent);
    /// "[[source:REF]]" citations must name an allowed reference exactly.
    static AnswerReview reviewAnswer(std::string_view answer, const std::vector<std::vector<std::string>>& expectedGroups,
                                     const std::vector<std::string>& forbiddenTerms,
                                     const std::set<std::string>& allowedCitationRefs,
                                     const std::optional<std::string>& locale = std::nullopt);
};

void to_json(json::Value& j, const RetrievalEvaluator::AnswerReview& review);
/// Throws JsonError naming the key for a missing key or a wrong type.
RetrievalEvaluator::AnswerReview decodeAnswerReview(const json::Value& j);

} // namespace vesk::retrieval
