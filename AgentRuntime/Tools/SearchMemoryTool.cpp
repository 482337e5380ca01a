#include "AgentRuntime/Tools/SearchMemoryTool.h"

#include "AgentRuntime/Context/ContextAssembler.h"
#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/DossierSynthesis.h"
#include "Retrieval/Query/QueryUnderstanding.h"
#include "Retrieval/Query/TemporalNormalizer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vesk::agent {

namespace {

constexpr std::string_view kTimeZone = "Europe/Oslo";
constexpr std::size_t kMaxQueryCharacters = 512;
constexpr int kEmbeddingCacheSeconds = 60;
constexpr std::size_t kEmbeddingCacheCapacity = 256;

kit::CloudContentProvenance emptyComplete() { return kit::CloudContentProvenance({}, {}, true); }

std::optional<memory::ClosedRange> closed(const std::optional<MillisRange>& range) {
    if (!range) return std::nullopt;
    return memory::ClosedRange{range->lowerBound, range->upperBound};
}

/// The plan under which the cards of one search are packed.
retrieval::TurnPlan packingPlan(bool wantsHistorical) {
    retrieval::TurnPlan plan;
    plan.historyBudgetTokens = 0;
    plan.allowsPersonalContext = true;
    plan.intent = memory::TurnIntent::topicOrEntity;
    plan.depth = retrieval::RetrievalDepth::targeted;
    plan.queryClass = retrieval::QueryClass::recallTopic;
    plan.understanding.wantsCurrentTruth = true;
    plan.understanding.wantsHistorical = wantsHistorical;
    plan.understanding.wantsMultiple = false;
    plan.allowSecondPass = false;
    plan.memoryBudgetTokens = static_cast<int>(SearchMemoryTool::kMemoryBudgetTokens);
    plan.nowBudgetTokens = 0;
    plan.profileBudgetTokens = 0;
    plan.includeTrail = false;
    plan.preferScreen = false;
    plan.reason = "targeted tool retrieval";
    return plan;
}

} // namespace

SearchMemoryTool::SearchMemoryTool(std::shared_ptr<memory::MemoryStore> store,
                                   std::shared_ptr<const memory::Embedder> embedder,
                                   std::shared_ptr<const Clock> clock)
    : CatalogueTool("search_memory"),
      store_(store),
      clock_(clock),
      retriever_(store, std::move(embedder),
                 std::make_shared<retrieval::QueryEmbeddingCache>(kEmbeddingCacheSeconds, kEmbeddingCacheCapacity),
                 kSemanticTimeout, kGraphHops, clock),
      calendar_(kTimeZone) {}

std::string SearchMemoryTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return search(inputJSON).output;
}

ToolExecutionReceipt SearchMemoryTool::executeWithReceipt(std::string_view inputJSON,
                                                          const std::optional<UserGestureToken>&) const {
    return search(inputJSON);
}

ToolExecutionReceipt SearchMemoryTool::search(std::string_view inputJSON) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto query = stringMember(input, "query");
    if (!query) throw ToolError::badInput("missing 'query'");
    if (text::trimmingWhitespaceAndNewlines(*query).empty() || text::characterCount(*query) > kMaxQueryCharacters) {
        throw ToolError::badInput("query must contain 1\u2013512 characters");
    }
    const Date now = clock_->now();
    const auto dates = MemoryToolInput::dates(input, now, std::nullopt, calendar_);
    const auto daysBack = MemoryToolInput::integer(input, "days_back", 1, 3650);

    std::optional<MillisRange> range;
    if (daysBack) {
        const Date from = Date::fromUnixSeconds(now.timeIntervalSince1970() - static_cast<double>(*daysBack) * 86400.0);
        range = MillisRange{from.unixMillis(), now.unixMillis()};
    } else if (dates) {
        range = dates->range;
    } else if (const auto resolved = retrieval::TemporalNormalizer(now, kTimeZone).resolve(*query)) {
        range = MillisRange{resolved->range.lowerBound, resolved->range.upperBound};
    }

    std::string source = "memory";
    if (input.contains("source")) {
        const auto given = stringMember(input, "source");
        if (!given || (*given != "memory" && *given != "conversation")) throw ToolError::badInput("invalid source");
        source = *given;
    }

    try {
        if (source == "conversation") {
            const auto evidence = ContextAssembler::searchConversation(*query, *store_, std::nullopt, closed(range),
                                                                       kConversationBudgetTokens);
            ToolExecutionReceipt receipt(modelStatus(evidence.status) + "\n" + evidence.block);
            receipt.sourceMessages = evidence.messages;
            receipt.cloudContentProvenance = evidence.provenance;
            return receipt;
        }
        return searchCards(*query, range, now);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        checkCancellation();
        ToolExecutionReceipt receipt(modelStatus(MemorySearchStatus::unavailable));
        receipt.cloudContentProvenance = emptyComplete();
        return receipt;
    }
}

ToolExecutionReceipt SearchMemoryTool::searchCards(const std::string& query, const std::optional<MillisRange>& range,
                                                   Date now) const {
    const bool priorState = retrieval::QueryUnderstanding::requestsPriorFactState(query);
    const retrieval::RetrievalRequest request(query, retrieval::QueryClass::recallTopic, closed(range), std::nullopt,
                                              kCardLimit, memory::MemoryRetrievalScope::unrestricted(), priorState,
                                              std::nullopt, "");
    const auto retrieved = retriever_.retrieve(request, now);
    const auto current = ContextAssembler::currentEvidence(retrieved, *store_, false);

    const auto status = searchedMemoryStatus(!current.cards.empty(), !current.policyRejectedIDs.empty(),
                                             !current.invalidatedIDs.empty());
    if (current.cards.empty()) {
        ToolExecutionReceipt receipt(modelStatus(status));
        receipt.cloudContentProvenance = emptyComplete();
        return receipt;
    }

    const std::string statusLine = modelStatus(status) + "\n";
    const auto statusTokens = std::max<std::int64_t>(1, static_cast<std::int64_t>(text::characterCount(statusLine)) / 4);
    const auto packed = ContextAssembler::packEvidence(current.cards, packingPlan(range.has_value() || priorState),
                                                       kMemoryBudgetTokens - statusTokens);

    const std::set<std::string> selectedIDs(packed.trace.selectedCardIds.begin(), packed.trace.selectedCardIds.end());
    std::vector<kit::Card> sourceCards;
    std::vector<kit::Card> supporting;
    std::vector<kit::Entity> sourceEntities;
    for (const auto& card : retrieved) {
        if (!selectedIDs.contains(card.id())) continue;
        sourceCards.push_back(card.card);
        supporting.insert(supporting.end(), card.graphSupportingCards.begin(), card.graphSupportingCards.end());
        sourceEntities.insert(sourceEntities.end(), card.graphEntities.begin(), card.graphEntities.end());
    }
    sourceCards.insert(sourceCards.end(), supporting.begin(), supporting.end());

    auto provenance = emptyComplete();
    for (const auto& card : sourceCards) provenance = provenance.merging(kit::CloudContentProvenance(card));
    for (const auto& entity : sourceEntities) {
        provenance = provenance.merging(memory::DossierSynthesis::provenance(entity));
    }

    std::vector<std::string> usedIDs;
    for (const auto& card : sourceCards) usedIDs.push_back(card.id);
    try {
        store_->recordMemoryUsage(usedIDs, {}, now.unixMillis());
    } catch (const std::exception&) {
        // A usage record is bookkeeping; the evidence stands without it.
    }
    checkCancellation();

    ToolExecutionReceipt receipt(statusLine + packed.block);
    std::set<std::string> distinct(usedIDs.begin(), usedIDs.end());
    receipt.sourceCardIds.assign(distinct.begin(), distinct.end());
    receipt.sourceCards = std::move(sourceCards);
    receipt.sourceEntities = std::move(sourceEntities);
    receipt.cloudContentProvenance = std::move(provenance);
    return receipt;
}

} // namespace vesk::agent
