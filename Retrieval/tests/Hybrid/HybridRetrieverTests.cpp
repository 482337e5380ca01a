// The hybrid retriever over a real store: the four lists and their fusion,
// graph validation, the filters, the five factors, the historical path, the
// semantic list's failures and deadline, and the trace.

#include "Base/Concurrency/Task.h"
#include "Memory/Knowledge/MemoryScope.h"
#include "Retrieval/tests/RetrievalTestSupport.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace vesk::retrieval::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using kit::CardType;
using Labels = std::set<std::string, std::less<>>;

const Date kNowDate = Date::fromUnixMillis(kNow);

// ---- the fused result over a fixture memory ---------------------------------

class FixtureMemoryTest : public RetrieverTest {
protected:
    void SetUp() override {
        RetrieverTest::SetUp();
        std::vector<kit::Moment> moments;
        for (int i = 0; i < 300; ++i) {
            kit::Moment m;
            m.id = "m" + std::to_string(i);
            m.seq = i + 1;
            m.ts = kNow - kDay - i * 1000;
            m.kind = kit::MomentKind::axText;
            m.text = "moment " + std::to_string(i);
            m.deviceId = "device";
            moments.push_back(std::move(m));
        }
        sqlite->insertMoments(moments);

        sqlite->insertEntity(entity("e-ingrid", "Ingrid"));
        sqlite->insertEntity(entity("e-lighthouse", "Lighthouse", kit::EntityKind::project));
        for (int i = 0; i < 18; ++i) sqlite->insertEntity(entity("e-filler-" + std::to_string(i), "Filler " + std::to_string(i)));

        // Noise: garden and weather notes, orthogonal to the query's concepts.
        const std::vector<std::string> topics{"garden tulips", "weather rain", "recipe soup", "chess opening"};
        for (int i = 0; i < 250; ++i) {
            const auto& topic = topics[static_cast<std::size_t>(i) % topics.size()];
            add(card("noise-" + std::to_string(i), "Note " + std::to_string(i) + " " + topic, "About " + topic,
                     CardType::fact, kNow - kDay - i * 60'000),
                {"e-filler-" + std::to_string(i % 18)}, {"m" + std::to_string(i)});
        }
        // Decoys: transport without money, which semantic search ranks below the answer.
        for (int i = 0; i < 12; ++i) {
            add(card("decoy-" + std::to_string(i), "Train timetable " + std::to_string(i), "Train leaves early"));
        }

        // The answers, each reachable by one list only.
        add(card("lexical-answer", "Harbour permit approved", "The harbour office approved permit 7731."), {},
            {"m250", "m251"});
        add(card("vector-answer", "Boat ticket prices", "Boat tickets prices went up again."), {}, {"m251", "m252"});
        add(card("edge-card", "Ingrid joined Lighthouse", "Ingrid now works on the Lighthouse project."),
            {"e-ingrid", "e-lighthouse"});
        add(card("graph-answer", "Quarterly review notes", "Review of milestones and staffing.", CardType::meeting,
                 kNow - kDay / 2),
            {"e-lighthouse"}, {"m253"});
        sqlite->insertEdge(kit::Edge{"edge-1", "e-ingrid", "works_on", "e-lighthouse", std::nullopt, std::nullopt,
                                     kNow - 2 * kDay, 0.9, "edge-card"});
    }
};

TEST_F(FixtureMemoryTest, FusedResultFindsAnswersThatEachListAloneMisses) {
    const auto results = retriever().retrieve(request("Ingrid harbour ferry costs", QueryClass::recallTopic, 20), kNowDate);

    const auto* lexical = find(results, "lexical-answer");
    const auto* semantic = find(results, "vector-answer");
    const auto* graph = find(results, "graph-answer");
    ASSERT_NE(lexical, nullptr);
    ASSERT_NE(semantic, nullptr);
    ASSERT_NE(graph, nullptr);
    // One label each: the other lists never produced that card.
    EXPECT_EQ(lexical->matchedVia, Labels{"fts"});
    EXPECT_EQ(semantic->matchedVia, Labels{"vector"});
    EXPECT_EQ(graph->matchedVia, Labels{"graph"});
    ASSERT_EQ(graph->graphSupportingCards.size(), 1u);
    EXPECT_EQ(graph->graphSupportingCards[0].id, "edge-card");
    ASSERT_EQ(graph->graphEntities.size(), 2u);
    EXPECT_EQ(graph->graphEntities[0].id, "e-ingrid");
    EXPECT_EQ(graph->graphEntities[1].id, "e-lighthouse");
    EXPECT_TRUE(lexical->graphSupportingCards.empty());
    EXPECT_TRUE(semantic->graphEntities.empty());
    for (const auto& r : results) EXPECT_EQ(r.id().rfind("noise-", 0), std::string::npos) << r.id();

    const auto trace = traces("Hybrid retrieval");
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].detail, "query_class=RECALL-TOPIC scope=");
    EXPECT_EQ(trace[0].metrics.at("selected"), static_cast<double>(results.size()));
    EXPECT_EQ(trace[0].metrics.at("vector_candidates"), 13); // the answer and the decoys
    EXPECT_EQ(trace[0].metrics.at("embedding_cache_misses"), 1);
    EXPECT_EQ(trace[0].metrics.at("embedding_cache_hits"), 0);
    EXPECT_EQ(trace[0].metrics.at("scope_rejected"), 0);

    // The same query again is served from the cache.
    retriever().retrieve(request("ingrid   HARBOUR ferry costs", QueryClass::recallTopic, 20), kNowDate);
    EXPECT_EQ(traces("Hybrid retrieval").at(1).metrics.at("embedding_cache_hits"), 1);
    EXPECT_EQ(embedder->embedCalls.load(), 1);
}

TEST_F(FixtureMemoryTest, ExpandReadsEachSourceMomentOnceNewestFirst) {
    std::vector<RetrievedCard> cards;
    for (const char* id : {"lexical-answer", "vector-answer", "graph-answer"}) {
        cards.push_back(RetrievedCard{*sqlite->card(id), 1, {}, RetrievalScoreBreakdown::zero(), {}, {}});
    }
    std::vector<std::string> moments;
    for (const auto& m : retriever().expand(cards, 3)) moments.push_back(m.id);
    // m250 is older than m251 (moment times fall with the index); the shared
    // m251 stays where the first card put it.
    EXPECT_THAT(moments, ElementsAre("m250", "m251", "m252", "m253"));

    std::vector<std::string> budgetOne;
    for (const auto& m : retriever().expand(cards, 1)) budgetOne.push_back(m.id);
    EXPECT_THAT(budgetOne, ElementsAre("m250", "m251", "m253"));
    EXPECT_TRUE(retriever().expand({}, 3).empty());
}

// ---- fusion and the five factors ---------------------------------------------

TEST_F(RetrieverTest, CardFirstInLexicalAndSemanticListsFusesToTwoOverSixtyOne) {
    add(card("c1", "Ferry costs", "Ferry costs rose"));
    const auto results = retriever().retrieve(request("ferry costs"), kNowDate);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].matchedVia, (Labels{"fts", "vector"}));
    EXPECT_EQ(results[0].breakdown.fusion, 2.0 / 61.0);
    EXPECT_EQ(results[0].score, results[0].breakdown.finalScore);
}

TEST_F(RetrieverTest, FourteenDayOldFactScoresHalfLifePlusFloorAndPreferredType) {
    add(card("c1", "Tea", "tea", CardType::fact, kNow - 14 * kDay));
    const auto results = retriever().retrieve(request("tea"), kNowDate);
    ASSERT_EQ(results.size(), 1u);
    const auto& b = results[0].breakdown;
    EXPECT_EQ(b.fusion, 1.0 / 61.0);
    EXPECT_DOUBLE_EQ(b.recencyMultiplier, 0.65);
    EXPECT_EQ(b.importanceMultiplier, 1.0);
    EXPECT_EQ(b.pinnedMultiplier, 1.0);
    EXPECT_EQ(b.typeMultiplier, 1.2);
    EXPECT_EQ(b.lexicalAnchorMultiplier, 1.0);
    EXPECT_EQ(b.finalScore, b.fusion * b.recencyMultiplier * 1.0 * 1.0 * 1.2 * 1.0);
}

TEST_F(RetrieverTest, PinnedRecencyAndAnchorFactorsFollowTheQueryClass) {
    auto pinned = card("c1", "Report 2024", "Quarterly numbers", CardType::task, kNow - 3 * kDay);
    pinned.pinned = true;
    add(pinned);
    struct Case {
        QueryClass queryClass;
        bool timeRange;
        double pinned, anchor, type;
        bool recencyOff;
    };
    for (const Case& c : std::vector<Case>{{QueryClass::recallPoint, false, 1.15, 1.35, 1.0, false},
                                           {QueryClass::recallPoint, true, 1.15, 1.35, 1.0, true},
                                           {QueryClass::recallTopic, false, 1.5, 1.35, 1.2, false},
                                           {QueryClass::synthesis, false, 1.5, 1.0, 1.0, false}}) {
        auto r = request("report 2024", c.queryClass);
        if (c.timeRange) r.timeRange = memory::ClosedRange{kNow - 10 * kDay, kNow};
        const auto results = retriever().retrieve(r, kNowDate);
        ASSERT_EQ(results.size(), 1u) << toString(c.queryClass);
        const auto& b = results[0].breakdown;
        EXPECT_EQ(b.pinnedMultiplier, c.pinned) << toString(c.queryClass);
        EXPECT_EQ(b.lexicalAnchorMultiplier, c.anchor) << toString(c.queryClass);
        EXPECT_EQ(b.typeMultiplier, c.type) << toString(c.queryClass);
        const double floor = c.queryClass == QueryClass::recallPoint ? 0.35 : 0.15;
        EXPECT_DOUBLE_EQ(b.recencyMultiplier, c.recencyOff ? 1.0 : std::pow(2.0, -3.0 / 14.0) + floor);
    }
}

TEST_F(RetrieverTest, OrdersByScoreThenNewestThenIdentifierAndCutsToTheLimit) {
    add(card("b", "Tea one", "tea"));
    add(card("a", "Tea two", "tea"));
    add(card("c", "Tea three", "tea", CardType::fact, kNow - kDay / 2));
    auto results = retriever().retrieve(request("tea", QueryClass::now, 10), kNowDate);
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 1; i < results.size(); ++i) EXPECT_GE(results[i - 1].score, results[i].score);
    EXPECT_EQ(retriever().retrieve(request("tea", QueryClass::now, 2), kNowDate).size(), 2u);
}

// ---- filters ------------------------------------------------------------------

TEST_F(RetrieverTest, ScopeTimeAndTypeFiltersDropCardsAndOnlyScopeIsCounted) {
    sqlite->insertEntity(entity("e-anna", "Anna"));
    add(card("inside", "Anna tea", "tea"), {"e-anna"});
    auto scoped = card("scoped", "Anna tea at work", "tea");
    scoped.meta = memory::MemoryScopeMetadata("work.acme", {}).embedded(std::nullopt);
    add(scoped, {"e-anna"});
    // Reached only through the entity (whose cards ignore range and types).
    add(card("old", "Anna picnic", "outdoors", CardType::fact, kNow - 400 * kDay), {"e-anna"});
    add(card("wrong-type", "Anna picnic plans", "outdoors", CardType::idea), {"e-anna"});

    auto r = request("anna tea");
    r.scope = memory::MemoryRetrievalScope({"personal.general"});
    r.timeRange = memory::ClosedRange{kNow - 30 * kDay, kNow};
    r.types = std::vector<CardType>{CardType::fact};
    EXPECT_THAT(ids(retriever().retrieve(r, kNowDate)), ElementsAre("inside"));
    const auto trace = traces("Hybrid retrieval").at(0);
    EXPECT_EQ(trace.metrics.at("scope_rejected"), 1);
    EXPECT_EQ(trace.detail, "query_class=RECALL-TOPIC scope=personal.general");

    // Without the filters every card comes back.
    EXPECT_THAT(ids(retriever().retrieve(request("anna tea"), kNowDate)),
                UnorderedElementsAre("inside", "scoped", "old", "wrong-type"));
}

TEST_F(RetrieverTest, SupersededAndDeletedCardsNeverComeBackWithoutHistory) {
    sqlite->insertEntity(entity("e-anna", "Anna"));
    add(card("old", "Anna address", "Harbour street"), {"e-anna"});
    sqlite->supersedeCard("old", card("new", "Anna address", "Quay road"), {}, {"e-anna"});
    add(card("gone", "Anna tea", "tea"), {"e-anna"});
    sqlite->deleteCard("gone");
    EXPECT_THAT(ids(retriever().retrieve(request("anna"), kNowDate)), ElementsAre("new"));
}

// ---- graph validation ---------------------------------------------------------

class GraphValidationTest : public RetrieverTest {
protected:
    void SetUp() override {
        RetrieverTest::SetUp();
        sqlite->insertEntity(entity("e-alpha", "Alpha"));
        sqlite->insertEntity(entity("e-beta", "Beta", kit::EntityKind::org));
        add(card("edge-card", "Partnership signed", "Contract countersigned"));
        sqlite->insertEdge(kit::Edge{"edge-1", "e-alpha", "works_on", "e-beta", std::nullopt, std::nullopt, kNow - kDay,
                                     0.95, "edge-card"});
    }

    /// The walk as seen earlier: `edit` changes the candidate of `cardId`.
    void staleWalk(const std::string& cardId, std::function<void(memory::GraphEvidenceCandidate&)> edit) {
        store->editGraph = [cardId, edit](std::vector<memory::GraphEvidenceCandidate> found) {
            for (auto& candidate : found) {
                if (candidate.card.id == cardId) edit(candidate);
            }
            return found;
        };
    }
};

TEST_F(GraphValidationTest, ValidGraphMatchKeepsItsPath) {
    add(card("b1", "Beta offsite", "Planning day"), {"e-beta"});
    const auto results = retriever().retrieve(request("alpha"), kNowDate);
    const auto* b1 = find(results, "b1");
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1->matchedVia, Labels{"graph"});
    ASSERT_EQ(b1->graphSupportingCards.size(), 1u);
    EXPECT_EQ(b1->graphSupportingCards[0].id, "edge-card");
    EXPECT_EQ(store->lastGraphAt.load(), kNow);
    EXPECT_EQ(store->lastGraphHops.load(), 3);
}

TEST_F(GraphValidationTest, StaleEvidenceWithoutOtherLabelsIsDropped) {
    add(card("b1", "Beta offsite", "Planning day"), {"e-beta"});
    const std::vector<std::pair<std::string, std::function<void(memory::GraphEvidenceCandidate&)>>> staleness{
        {"supporting card revised", [](auto& c) { c.supportingCards.at(0).body = "Earlier draft"; }},
        {"supporting card missing", [](auto& c) { c.supportingCards.at(0).id = "no-such-card"; }},
        {"entity changed", [](auto& c) { c.entities.at(1).salience = 0.99; }},
        {"entity absent", [](auto& c) { c.entities.at(1).id = "no-such-entity"; }},
    };
    for (const auto& [name, edit] : staleness) {
        staleWalk("b1", edit);
        const auto results = retriever().retrieve(request("alpha"), kNowDate);
        EXPECT_EQ(find(results, "b1"), nullptr) << name;
        EXPECT_NE(find(results, "edge-card"), nullptr) << name; // its own candidate is untouched
    }
}

TEST_F(GraphValidationTest, StaleEvidenceLosesExactlyItsGraphContributionAndKeepsOtherLabels) {
    add(card("b1", "Beta offsite alpha", "Planning day"), {"e-beta"});
    const auto valid = retriever().retrieve(request("alpha"), kNowDate);
    ASSERT_NE(find(valid, "b1"), nullptr);
    EXPECT_EQ(find(valid, "b1")->matchedVia, (Labels{"fts", "graph"}));
    const double graphShare = find(valid, "b1")->breakdown.fusion - 1.0 / 61.0;

    staleWalk("b1", [](auto& c) { c.supportingCards.at(0).title = "Partnership drafted"; });
    const auto stale = retriever().retrieve(request("alpha"), kNowDate);
    const auto* b1 = find(stale, "b1");
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1->matchedVia, Labels{"fts"});
    EXPECT_DOUBLE_EQ(b1->breakdown.fusion, 1.0 / 61.0);
    EXPECT_GT(graphShare, 0);
    EXPECT_TRUE(b1->graphSupportingCards.empty());
    EXPECT_TRUE(b1->graphEntities.empty());
}

TEST_F(GraphValidationTest, HopsAreClampedAndTheWalkSkippedForHistoryOrTimeRanges) {
    EXPECT_EQ(retriever(7).graphHops(), 3);
    EXPECT_EQ(retriever(-1).graphHops(), 0);
    retriever(-1).retrieve(request("alpha"), kNowDate);
    EXPECT_EQ(store->lastGraphHops.load(), 0);
    EXPECT_EQ(store->calls("graphEvidence"), 1);

    auto historical = request("alpha");
    historical.includeHistoricalVersions = true;
    auto ranged = request("alpha");
    ranged.timeRange = memory::ClosedRange{0, kNow};
    for (const auto& r : {historical, ranged}) {
        try {
            retriever().retrieve(r, kNowDate);
        } catch (const SemanticUnavailable&) {
        }
    }
    EXPECT_EQ(store->calls("graphEvidence"), 1);
}

// ---- the entity list ----------------------------------------------------------

TEST_F(RetrieverTest, EntityPhaseTakesTwelveThenOneNewCardPerLaterSeedFromFourSeeds) {
    const std::vector<std::string> names{"Anna", "Bjorn", "Carl", "Dina", "Erik"};
    for (std::size_t e = 0; e < names.size(); ++e) {
        const std::string entityId = "e" + std::to_string(e + 1);
        sqlite->insertEntity(entity(entityId, names[e]));
        for (int i = 0; i < (e == 0 ? 14 : 3); ++i) {
            add(card(entityId + "-card-" + std::to_string(i), "Visit " + std::to_string(i), "Went out"), {entityId});
        }
    }
    auto r = request("Anna Bjorn Carl Dina Erik");
    r.timeRange = memory::ClosedRange{0, kNow}; // no graph walk
    retriever().retrieve(r, kNowDate);
    EXPECT_EQ(traces("Hybrid retrieval").at(0).metrics.at("entity_candidates"), 15);
    EXPECT_EQ(store->calls("cardsForEntity"), 4);
}

// ---- history ------------------------------------------------------------------

TEST_F(RetrieverTest, SupersededVersionFoundByHistoricalSearchLeadsWithRecencyOff) {
    // Pinned current cards outrank the old version, which the cut would lose.
    for (int i = 0; i < 4; ++i) {
        auto current = card("cur-" + std::to_string(i), "Office " + std::to_string(i), "Office notes");
        current.pinned = true;
        add(current);
    }
    add(card("old", "Office address", "Harbour street 12", CardType::fact, kNow - 300 * kDay));
    sqlite->supersedeCard("old", card("new", "Office address", "Quay road 40"), {}, {});

    auto r = request("harbour office", QueryClass::recallTopic, 3);
    r.includeHistoricalVersions = true;
    const auto results = retriever().retrieve(r, kNowDate);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id(), "old");
    EXPECT_EQ(results[0].matchedVia, Labels{"historical_fts"});
    EXPECT_EQ(results[0].breakdown.recencyMultiplier, 1.0);
    EXPECT_EQ(store->calls("cards"), 1);

    r.queryClass = QueryClass::historicalConversation;
    const auto withoutHistory = retriever().retrieve(r, kNowDate);
    EXPECT_EQ(store->calls("searchHistoricalCardsFTS"), 1);
    EXPECT_EQ(find(withoutHistory, "old"), nullptr);
}

TEST_F(RetrieverTest, CurrentCardFromHistoricalSearchLosesTheLabelButStays) {
    add(card("current", "Zebra crossing", "Stripes"));
    store->historicalAnswer = [this] { return std::vector<memory::CardSearchHit>{{*sqlite->card("current"), -1}}; };
    auto r = request("qqq");
    r.includeHistoricalVersions = true;
    const auto results = retriever().retrieve(r, kNowDate);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id(), "current");
    EXPECT_TRUE(results[0].matchedVia.empty());
}

// ---- empty requests and empty results ----------------------------------------

TEST_F(RetrieverTest, ZeroLimitOrBlankQueryTouchesNothing) {
    add(card("c1", "Tea", "tea"));
    EXPECT_TRUE(retriever().retrieve(request("tea", QueryClass::now, 0), kNowDate).empty());
    EXPECT_TRUE(retriever().retrieve(request(" \n\t "), kNowDate).empty());
    for (const char* operation : {"searchCardsFTS", "searchCardsByVector", "cardsForEntity", "currentCards"}) {
        EXPECT_EQ(store->calls(operation), 0) << operation;
    }
    EXPECT_EQ(embedder->embedCalls.load(), 0);
    EXPECT_TRUE(traces().empty());
}

TEST_F(RetrieverTest, NothingFoundIsEmptyWhenSemanticSearchRanAndAnErrorWhenItCouldNot) {
    EXPECT_TRUE(retriever().retrieve(request("qqq"), kNowDate).empty());
    const auto trace = traces("Hybrid retrieval").at(0);
    for (const char* key : {"fts_candidates", "vector_candidates", "entity_candidates", "fused_candidates", "selected",
                            "scope_rejected"}) {
        EXPECT_EQ(trace.metrics.at(key), 0) << key;
    }

    embedder->override_ = [](const std::string&) { return std::vector<float>{}; };
    try {
        retriever().retrieve(request("zzz"), kNowDate);
        ADD_FAILURE() << "no error";
    } catch (const SemanticUnavailable& e) {
        EXPECT_STREQ(e.what(), "Semantic memory search is temporarily unavailable; no exact matches were found.");
    }
    EXPECT_EQ(traces("Hybrid retrieval").size(), 1u);
}

// ---- the semantic list --------------------------------------------------------

TEST_F(RetrieverTest, BrokenVectorsLeaveTheOtherListsAndTraceTheFailure) {
    add(card("c1", "Ferry costs", "Ferry costs rose"));
    const std::vector<std::function<std::vector<float>(const std::string&)>> broken{
        [](const std::string&) { return std::vector<float>{}; },
        [](const std::string&) { return std::vector<float>{1, std::numeric_limits<float>::quiet_NaN()}; },
        [](const std::string&) -> std::vector<float> { throw std::runtime_error("model gone"); },
    };
    for (std::size_t i = 0; i < broken.size(); ++i) {
        embedder->override_ = broken[i];
        cache->removeAll();
        const auto results = retriever().retrieve(request("ferry costs"), kNowDate);
        ASSERT_EQ(results.size(), 1u) << i;
        EXPECT_EQ(results[0].matchedVia, Labels{"fts"}) << i;
        const auto failures = traces("Semantic retrieval unavailable");
        ASSERT_EQ(failures.size(), i + 1);
        EXPECT_EQ(failures.back().detail, "embedding_or_vector_failure");
        EXPECT_TRUE(failures.back().metrics.empty());
    }
}

TEST_F(RetrieverTest, WeakSemanticMatchesAreDroppedAtTheThreshold) {
    // Cosine of the query's unit vector with (x, sqrt(1 - x^2)).
    embedder->override_ = [](const std::string& text) {
        return text == "probe" ? std::vector<float>{1, 0} : std::vector<float>{0, 1};
    };
    const auto stored = [&](const std::string& id, double similarity) {
        sqlite->insertCardAtomically(card(id, "Unrelated " + id, "Nothing"), {}, {},
                                     {static_cast<float>(similarity), static_cast<float>(std::sqrt(1 - similarity * similarity))});
    };
    stored("kept", 0.2501);
    stored("dropped", 0.2499);
    EXPECT_THAT(ids(retriever().retrieve(request("probe"), kNowDate)), ElementsAre("kept"));
}

TEST_F(RetrieverTest, QueriesDifferingInCaseAndSpacingShareOneEmbedding) {
    add(card("c1", "Ferry costs", "Ferry costs rose"));
    retriever().retrieve(request("Ferry   COSTS"), kNowDate);
    retriever().retrieve(request("ferry costs"), kNowDate);
    EXPECT_EQ(embedder->embedCalls.load(), 1);
    EXPECT_EQ(embedder->embeddedTexts.snapshot(), std::vector<std::string>{"Ferry   COSTS"});
    EXPECT_EQ(cache->metrics().hits, 1);
}

TEST_F(RetrieverTest, DeadlineDropsTheVectorListWithoutWaitingForIt) {
    add(card("c1", "Ferry costs", "Ferry costs rose"));
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> embedderDone{false};
    // An embedder that ignores cancellation and blocks until the test lets go.
    embedder->override_ = [&](const std::string& text) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        embedderDone = true;
        return ConceptEmbedder::conceptVector(text);
    };
    Guarded<bool> lexicalDone(false);
    store->afterLexical = [&] { lexicalDone.withLock([](bool& done) { done = true; }); };

    auto retrieval = spawn([&] { return retriever().retrieve(request("ferry costs"), kNowDate); });
    lexicalDone.waitUntil([](bool done) { return done; });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::milliseconds(400));
    const auto results = retrieval.value();

    EXPECT_FALSE(embedderDone.load()); // returned while the embedder still ran
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].matchedVia, Labels{"fts"});
    ASSERT_EQ(traces("Semantic retrieval unavailable").size(), 1u);
    EXPECT_EQ(traces("Semantic retrieval unavailable")[0].detail, "deadline");

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

TEST_F(RetrieverTest, LexicalStoreErrorEndsTheRetrievalWithoutTrace) {
    add(card("c1", "Tea", "tea"));
    store->beforeLexical = [] { throw std::runtime_error("disk I/O error"); };
    EXPECT_THROW(retriever().retrieve(request("tea"), kNowDate), std::runtime_error);
    EXPECT_TRUE(traces("Hybrid retrieval").empty());
}

TEST_F(RetrieverTest, CancelledCallerGetsCancellationBeforeAnyWork) {
    CancellationSource source;
    source.cancel();
    CancellationBinding binding(source.token());
    EXPECT_THROW(retriever().retrieve(request("tea"), kNowDate), CancellationError);
    EXPECT_EQ(store->calls("searchCardsFTS"), 0);
}

} // namespace
} // namespace vesk::retrieval::testing
