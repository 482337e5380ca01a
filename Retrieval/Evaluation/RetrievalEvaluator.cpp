#include "Retrieval/Evaluation/RetrievalEvaluator.h"

#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vesk::retrieval {

namespace {

constexpr int kDefaultLimit = 10;

std::set<std::string> toSet(std::vector<std::string> values) {
    return {std::make_move_iterator(values.begin()), std::make_move_iterator(values.end())};
}

/// Localised case-insensitive containment: both sides case-folded under the locale.
class Containment {
public:
    Containment(std::string_view text, std::string locale)
        : locale_(std::move(locale)), folded_(text::folding(text, text::FoldingOptions::caseInsensitive, locale_)) {}

    bool contains(std::string_view term) const {
        return folded_.find(text::folding(term, text::FoldingOptions::caseInsensitive, locale_)) != std::string::npos;
    }

private:
    std::string locale_;
    std::string folded_;
};

} // namespace

RetrievalEvaluationCase::RetrievalEvaluationCase(std::string id, std::string query, QueryClass queryClass,
                                                 std::set<std::string> relevantCardIds,
                                                 std::set<std::string> excludedCardIds,
                                                 std::set<std::string> staleCardIds, int limit)
    : id(std::move(id)),
      query(std::move(query)),
      queryClass(queryClass),
      relevantCardIds(std::move(relevantCardIds)),
      excludedCardIds(std::move(excludedCardIds)),
      staleCardIds(std::move(staleCardIds)),
      limit(std::max(limit, 1)) {}

void to_json(json::Value& j, const RetrievalEvaluationCase& c) {
    j = json::Value::object();
    j["id"] = c.id;
    j["query"] = c.query;
    j["queryClass"] = std::string(toString(c.queryClass));
    j["relevantCardIds"] = std::vector<std::string>(c.relevantCardIds.begin(), c.relevantCardIds.end());
    j["excludedCardIds"] = std::vector<std::string>(c.excludedCardIds.begin(), c.excludedCardIds.end());
    j["staleCardIds"] = std::vector<std::string>(c.staleCardIds.begin(), c.staleCardIds.end());
    j["limit"] = c.limit;
}

RetrievalEvaluationCase decodeRetrievalEvaluationCase(const json::Value& j) {
    json::expectObject(j);
    auto id = json::requireString(j, "id");
    auto query = json::requireString(j, "query");
    const auto rawClass = json::optionalString(j, "queryClass");
    const auto queryClass = rawClass ? queryClassFromString(*rawClass) : std::nullopt;
    auto relevant = json::requireList<std::string>(j, "relevantCardIds");
    auto excluded = json::optionalList<std::string>(j, "excludedCardIds");
    auto stale = json::optionalList<std::string>(j, "staleCardIds");
    const auto limit = json::optionalAs<int>(j, "limit");
    return RetrievalEvaluationCase(std::move(id), std::move(query), queryClass.value_or(QueryClass::recallTopic),
                                   toSet(std::move(relevant)), toSet(excluded.value_or(std::vector<std::string>{})),
                                   toSet(stale.value_or(std::vector<std::string>{})), limit.value_or(kDefaultLimit));
}

RetrievalEvaluationResult RetrievalEvaluator::evaluate(const RetrievalEvaluationCase& c,
                                                       const std::vector<RetrievedCard>& results) {
    const std::size_t k = static_cast<std::size_t>(std::max(c.limit, 0));
    const std::size_t n = std::min(results.size(), k);
    const double relevantCount = static_cast<double>(c.relevantCardIds.size());

    double hits = 0;
    double dcg = 0;
    double excluded = 0;
    double stale = 0;
    std::optional<std::size_t> firstRelevant;
    std::int64_t tokens = 0;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& card = results[i].card;
        tokens += std::max<std::int64_t>(
            1, static_cast<std::int64_t>(text::characterCount(card.title + "\n" + card.body) / 4));
        // A repeated identifier adds nothing: counting it again would let
        // recall, nDCG and the rates run past 1.
        if (!seen.insert(card.id).second) continue;
        if (c.relevantCardIds.contains(card.id)) {
            hits += 1;
            dcg += 1.0 / std::log2(static_cast<double>(i) + 2);
            if (!firstRelevant) firstRelevant = i + 1;
        }
        if (c.excludedCardIds.contains(card.id)) excluded += 1;
        if (c.staleCardIds.contains(card.id)) stale += 1;
    }
    double idcg = 0;
    for (std::size_t i = 0; i < std::min(c.relevantCardIds.size(), k); ++i) {
        idcg += 1.0 / std::log2(static_cast<double>(i) + 2);
    }

    RetrievalEvaluationResult result;
    result.caseId = c.id;
    result.precisionAtK = hits / static_cast<double>(std::max<std::size_t>(k, 1));
    result.recallAtK = relevantCount == 0 ? 1.0 : hits / relevantCount;
    result.meanReciprocalRank = firstRelevant ? 1.0 / static_cast<double>(*firstRelevant) : 0;
    result.ndcgAtK = idcg == 0 ? 0 : dcg / idcg;
    result.excludedHitRate = excluded / static_cast<double>(std::max<std::size_t>(n, 1));
    result.staleAssertionRate = stale / static_cast<double>(std::max<std::size_t>(n, 1));
    result.selectedTokenEstimate = tokens;
    return result;
}

std::vector<RetrievalEvaluationResult> RetrievalEvaluator::replay(const std::vector<RetrievalEvaluationCase>& cases,
                                                                  const Retrieve& retrieve) {
    std::vector<RetrievalEvaluationResult> results;
    results.reserve(cases.size());
    for (const auto& c : cases) results.push_back(evaluate(c, retrieve(c)));
    return results;
}

RetrievalEvaluator::AnswerReview RetrievalEvaluator::reviewAnswer(
    std::string_view answer, const std::vector<std::vector<std::string>>& expectedGroups,
    const std::vector<std::string>& forbiddenTerms, const std::set<std::string>& allowedCitationRefs,
    const std::optional<std::string>& locale) {
    const Containment text(answer, locale.value_or(icu::Locale::getDefault().getName()));
    AnswerReview review;
    for (const auto& group : expectedGroups) {
        const bool satisfied =
            std::any_of(group.begin(), group.end(), [&](const std::string& term) { return text.contains(term); });
        if (!satisfied) review.missingExpectedGroups.push_back(group);
    }

    static const vesk::Regex citation("\\[\\[source:([^\\]]+)\\]\\]");
    std::set<std::string> unrecognized;
    for (const auto& match : citation.allMatches(answer)) {
        auto ref = match.group(1);
        if (ref && !allowedCitationRefs.contains(*ref)) unrecognized.insert(std::move(*ref));
    }

    for (const auto& term : forbiddenTerms) {
        if (text.contains(term)) review.forbiddenTermsFound.push_back(term);
    }
    review.unrecognizedCitationRefs.assign(unrecognized.begin(), unrecognized.end());
    review.expectedGroupsTotal = static_cast<std::int64_t>(expectedGroups.size());
    review.expectedGroupsFound =
        review.expectedGroupsTotal - static_cast<std::int64_t>(review.missingExpectedGroups.size());
    review.requiresSemanticReview = true;
    return review;
}

void to_json(json::Value& j, const RetrievalEvaluator::AnswerReview& review) {
    j = json::Value::object();
    j["expectedGroupsFound"] = review.expectedGroupsFound;
    j["expectedGroupsTotal"] = review.expectedGroupsTotal;
    j["missingExpectedGroups"] = review.missingExpectedGroups;
    j["forbiddenTermsFound"] = review.forbiddenTermsFound;
    j["unrecognizedCitationRefs"] = review.unrecognizedCitationRefs;
    j["requiresSemanticReview"] = review.requiresSemanticReview;
}

RetrievalEvaluator::AnswerReview decodeAnswerReview(const json::Value& j) {
    json::expectObject(j);
    RetrievalEvaluator::AnswerReview review;
    review.expectedGroupsFound = json::requireInt64(j, "expectedGroupsFound");
    review.expectedGroupsTotal = json::requireInt64(j, "expectedGroupsTotal");
    review.missingExpectedGroups = json::requireList<std::vector<std::string>>(j, "missingExpectedGroups");
    review.forbiddenTermsFound = json::requireList<std::string>(j, "forbiddenTermsFound");
    review.unrecognizedCitationRefs = json::requireList<std::string>(j, "unrecognizedCitationRefs");
    review.requiresSemanticReview = json::requireBool(j, "requiresSemanticReview");
    return review;
}

} // namespace vesk::retrieval
