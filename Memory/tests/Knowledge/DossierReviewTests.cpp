// Accepting a proposing model's facts and assessments against the source
// cards and a reviewer's verdicts, and rendering the record within its bound.

#include "Base/Json/Reader.h"
#include "Base/Text/Characters.h"
#include "Memory/Knowledge/DossierSynthesis.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;
using Status = DossierSynthesis::Status;
using Assessment = DossierSynthesis::Assessment;

Card sourceCard(int n, std::string body = "") {
    Card card;
    card.id = "c" + std::to_string(n);
    card.title = "T";
    card.body = body.empty() ? "Statement " + std::to_string(n) : std::move(body);
    card.importance = 0.5;
    card.occurredAt = n;
    return card;
}

std::vector<Card> cards(int count) {
    std::vector<Card> out;
    for (int n = 1; n <= count; ++n) out.push_back(sourceCard(n));
    return out;
}

Entity project() {
    Entity e;
    e.id = "p1";
    e.kind = EntityKind::project;
    e.name = "Apollo";
    return e;
}

Assessment assessment(std::vector<std::int64_t> supports, std::vector<std::int64_t> contrary = {}) {
    return {"Launch slips", std::move(supports), std::move(contrary), "Only two sources"};
}

std::optional<DossierSynthesis> accept(const DossierSynthesis::Proposal& proposal, const std::vector<Card>& list,
                                       const DossierSynthesis::Review& review = {}, Entity entity = project()) {
    return DossierSynthesis::accepted(proposal, review, entity, list, CloudContentProvenance({}, {}, true), "model-x",
                                      42);
}

DossierSynthesis::Review supported(std::int64_t index) { return {{{index, Status::supported}}}; }

TEST(DossierReviewTest, RepliesDecodeStrictly) {
    auto proposal = json::parse(R"({"facts":[1,2],"assessments":null,"x":1})").get<DossierSynthesis::Proposal>();
    EXPECT_EQ(proposal.facts, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(proposal.assessments.empty());
    EXPECT_ANY_THROW(json::parse(R"({"assessments":[]})").get<DossierSynthesis::Proposal>());
    EXPECT_ANY_THROW(json::parse(R"({"verdicts":[{"index":1,"status":"maybe"}]})").get<DossierSynthesis::Review>());
    EXPECT_ANY_THROW(json::parse(R"({"facts":[1.5]})").get<DossierSynthesis::Proposal>());
}

TEST(DossierReviewTest, ProposalsWithBadFactsAreRefusedWhole) {
    auto list = cards(8);
    list[3].type = CardType::reflection;
    const std::vector<std::vector<std::int64_t>> refused{{}, {1, 2, 3, 5, 6, 7, 8}, {1, 1}, {0}, {9}, {4}};
    for (const auto& facts : refused) EXPECT_FALSE(accept({facts, {}}, list)) << facts.size();
    EXPECT_FALSE(accept({{1}, {assessment({1, 2}), assessment({1, 2}), assessment({1, 2}), assessment({1, 2})}}, list));
}

TEST(DossierReviewTest, FactsLeadWithPinnedAndDecisionCards) {
    auto list = cards(6);
    list[0].pinned = true;
    list[1].type = CardType::decision;
    list[1].importance = 0.9;
    auto record = accept({{5, 3}, {}}, list);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->factIDs, (std::vector<std::string>{"c1", "c2", "c5", "c3"}));
    EXPECT_EQ(record->version, "dossier-synthesis-v1");
    EXPECT_EQ(record->model, "model-x");
    EXPECT_EQ(record->subjectID, "p1");
    EXPECT_EQ(record->createdAt, 42);
    ASSERT_EQ(record->sources.size(), 6u);
    EXPECT_EQ(record->sources[2].revision, DossierSynthesis::revision(list[2]));
    EXPECT_EQ(record->provenanceMetadata, R"({"_vesk_cloud_provenance":{"bundle_ids":[],"complete":true,"urls":[]}})");

    auto pinned = cards(9);
    pinned[0].pinned = true;
    pinned[0].importance = 0.9;
    pinned[1].pinned = true;
    pinned[1].importance = 0.9;
    pinned[2].pinned = true;
    pinned[3].pinned = true;
    pinned[3].importance = 1;
    pinned[3].source = CardSource::agent;
    EXPECT_EQ(accept({{5}, {}}, pinned)->factIDs, (std::vector<std::string>{"c2", "c1", "c5"}));

    auto two = cards(9);
    two[7].pinned = true;
    two[8].pinned = true;
    EXPECT_EQ(accept({{1, 2, 3, 4, 5, 6}, {}}, two)->factIDs,
              (std::vector<std::string>{"c9", "c8", "c1", "c2", "c3", "c4"}));
}

TEST(DossierReviewTest, AssessmentsAreKeptOnlyWhenSoundAndNotRejected) {
    auto list = cards(8);
    list[6].body = "Launch on Friday";
    list[7].body = "launch  on\n friday";
    list[5].type = CardType::dailySummary;
    const std::string text500(500, 'x');
    const std::string limit400(400, 'y');
    struct Case {
        const char* name;
        Assessment assessment;
        DossierSynthesis::Review review;
        bool kept;
    };
    const std::vector<Case> cases{
        {"sound", assessment({1, 2}), supported(1), true},
        {"bounds met", {text500, {1, 2}, {}, limit400}, supported(1), true},
        {"spaces are text", {"   ", {1, 2}, {}, "l"}, supported(1), true},
        {"text too long", {text500 + "x", {1, 2}, {}, limit400}, supported(1), false},
        {"limitation too long", {text500, {1, 2}, {}, limit400 + "y"}, supported(1), false},
        {"empty limitation", {"t", {1, 2}, {}, ""}, supported(1), false},
        {"one support", assessment({1}), supported(1), false},
        {"seven supports", assessment({1, 2, 3, 4, 5, 7, 8}), supported(1), false},
        {"repeated support", assessment({1, 1}), supported(1), false},
        {"support out of range", assessment({1, 9}), supported(1), false},
        {"support not eligible", assessment({1, 6}), supported(1), false},
        {"contrary not eligible", assessment({1, 2}, {6}), supported(1), false},
        {"seven contrary", assessment({1, 2}, {3, 3, 3, 3, 3, 3, 3}), supported(1), false},
        {"both sides", assessment({1, 2}, {2}), supported(1), false},
        {"same bodies", assessment({7, 8}), supported(1), false},
        {"no review", assessment({1, 2}), {}, false},
        {"rejected", assessment({1, 2}), {{{1, Status::reject}}}, false},
        {"two verdicts", assessment({1, 2}), {{{1, Status::supported}, {1, Status::hypothesis}}}, false},
        {"verdict 0 ignored", assessment({1, 2}), {{{0, Status::reject}, {1, Status::supported}}}, true},
    };
    for (const auto& c : cases) {
        auto record = accept({{1}, {c.assessment}}, list, c.review);
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->conclusions.size(), c.kept ? 1u : 0u) << c.name;
    }

    Entity person = project();
    person.kind = EntityKind::person;
    auto personal = accept({{1}, {assessment({1, 2})}}, list, supported(1), person);
    ASSERT_TRUE(personal);
    EXPECT_TRUE(personal->conclusions.empty());
}

TEST(DossierReviewTest, ConclusionStatusFallsToHypothesisOnDoubt) {
    auto list = cards(4);
    auto sound = accept({{1}, {assessment({2, 1})}}, list, supported(1));
    ASSERT_EQ(sound->conclusions.size(), 1u);
    EXPECT_EQ(sound->conclusions[0],
              (DossierSynthesis::Conclusion{"Launch slips", Status::supported, {"c2", "c1"}, {}, "Only two sources"}));
    EXPECT_EQ(accept({{1}, {assessment({1, 2}, {3})}}, list, supported(1))->conclusions[0].status, Status::hypothesis);
    list[1].meta = R"({"unresolved_claim_conflict":true})";
    EXPECT_EQ(accept({{1}, {assessment({1, 2})}}, list, supported(1))->conclusions[0].status, Status::hypothesis);
}

TEST(DossierReviewTest, RenderingCitesEachCardOnceWithinTheBound) {
    auto list = cards(4);
    list[2].meta = R"({"unresolved_claim_conflict":true})";
    DossierSynthesis record;
    record.factIDs = {"c1", "c4", "c9"};
    record.conclusions = {{"First", Status::supported, {"c2", "c1"}, {}, "L1"},
                          {"Second", Status::hypothesis, {"c1", "c3"}, {"c3", "c2"}, "L2"}};
    EXPECT_EQ(record.render(list, "Evidence through May."),
              "Source statements and derived assessments; not independent verification.\n"
              "[c1] Statement 1\n"
              "[c2] Statement 2\n"
              "Derived assessment (model-checked, not observed): First\n"
              "Limits: L1\n"
              "[c3] [Unresolved observation; does not replace the saved user statement] Statement 3\n"
              "Unconfirmed hypothesis: Second\n"
              "Limits: L2\n"
              "Conflicting sources: c3, c2\n"
              "[c4] Statement 4\n"
              "Evidence through May.");

    EXPECT_EQ(record.render(list, std::string(2400, 'h')), "");
    DossierSynthesis nothing;
    EXPECT_EQ(nothing.render(list, "h"), "");
}

TEST(DossierReviewTest, RenderingSkipsWhatDoesNotFitAndTakesLaterLines) {
    std::vector<Card> list{sourceCard(1, std::string(2200, 'a')), sourceCard(2, "short")};
    DossierSynthesis record;
    record.factIDs = {"c2"};
    record.conclusions = {{"Big", Status::supported, {"c1", "c2"}, {}, "L"}};
    const std::string horizon(100, 'h');
    const std::string text = record.render(list, horizon);
    EXPECT_EQ(text, "Source statements and derived assessments; not independent verification.\n[c2] short\n" + horizon);

    const std::string header = "Source statements and derived assessments; not independent verification.";
    const std::size_t room = 2403 - text::characterCount(header) - 2 - text::characterCount("[c2] short");
    EXPECT_EQ(text::characterCount(record.render(list, std::string(room, 'h'))), 2403u);
    EXPECT_EQ(record.render(list, std::string(room + 1, 'h')), "");
}

} // namespace
} // namespace vesk::memory
