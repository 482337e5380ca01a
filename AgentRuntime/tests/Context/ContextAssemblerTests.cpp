// The memory-search status and evidence packing, on plain values.

#include "AgentRuntime/Context/ContextAssembler.h"
#include "Base/Text/TokenEstimator.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

retrieval::RetrievedCard retrieved(const std::string& id, std::string title, std::string body) {
    retrieval::RetrievedCard r;
    r.card.id = id;
    r.card.type = kit::CardType::fact;
    r.card.occurredAt = 1'773'140'400'000;
    r.card.title = std::move(title);
    r.card.body = std::move(body);
    return r;
}

retrieval::TurnPlan personalPlan() {
    retrieval::TurnPlan plan;
    plan.allowsPersonalContext = true;
    return plan;
}

TEST(MemorySearchStatus, SearchedPrefersEvidenceThenWithheldThenUnavailable) {
    struct Case {
        bool evidence, withheld, unavailable;
        MemorySearchStatus expected;
    };
    for (const auto& c : {Case{true, true, true, MemorySearchStatus::partial},
                          Case{false, true, true, MemorySearchStatus::withheld},
                          Case{false, false, true, MemorySearchStatus::unavailable},
                          Case{false, false, false, MemorySearchStatus::noMatch}}) {
        EXPECT_EQ(searchedMemoryStatus(c.evidence, c.withheld, c.unavailable), c.expected);
    }
    EXPECT_EQ(modelStatus(MemorySearchStatus::noMatch), "<memory_search status=\"no_match\"/>");
    EXPECT_EQ(modelStatus(MemorySearchStatus::notSearched), "<memory_search status=\"not_searched\"/>");
}

TEST(ContextAssembler, PacksCardsInOrderWithEscapingAndReportsWhatWentIn) {
    const auto packed = ContextAssembler::packEvidence(
        {retrieved("c1", "Invoice <INV-7>", "Paid \"in full\" & on time."), retrieved("c2", "Dentist", "Tuesday 9:00.")},
        personalPlan(), 2800);
    EXPECT_EQ(packed.trace.selectedCardIds, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(packed.block,
              "<memory_evidence>\n"
              "<memory_card id=\"c1\" type=\"fact\" occurred_at=\"2026-03-10T11:00:00Z\">\n"
              "Invoice &lt;INV-7&gt;\nPaid &quot;in full&quot; &amp; on time.\n</memory_card>\n"
              "<memory_card id=\"c2\" type=\"fact\" occurred_at=\"2026-03-10T11:00:00Z\">\n"
              "Dentist\nTuesday 9:00.\n</memory_card>\n"
              "</memory_evidence>");
}

TEST(ContextAssembler, PackingStaysWithinTheBudgetAndSkipsACardThatCannotFit) {
    const std::string longBody(4000, 'x');
    const auto packed = ContextAssembler::packEvidence(
        {retrieved("big", "Big", longBody), retrieved("small", "Small", "Short fact.")}, personalPlan(), 120);
    EXPECT_EQ(packed.trace.selectedCardIds, (std::vector<std::string>{"small"}));
    EXPECT_LE(TokenEstimator::estimate(packed.block), 120);

    EXPECT_EQ(ContextAssembler::packEvidence({retrieved("c1", "A", "B.")}, personalPlan(), 5), PackedEvidence{});
    EXPECT_EQ(ContextAssembler::packEvidence({retrieved("c1", "A", "B.")}, retrieval::TurnPlan{}, 2800),
              PackedEvidence{});
}

} // namespace
} // namespace vesk::agent
