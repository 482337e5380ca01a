#include "TaskRuntime/Research/GeneralResearchStore.h"

#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/tests/Research/ResearchStoreFixture.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

using Case = GeneralResearchStoreErrorCase;
using testing::researchError;
using Fixture = testing::ResearchStoreFixture;

std::string checkpoint(Fixture& f) { return f.store.checkpointSHA256(f.taskID, f.stepID); }

TEST(GeneralResearchCheckpointTest, DigestsTheFinishedAttemptsStoredSourcesAndClaims) {
    Fixture f;
    f.registerBrief();
    EXPECT_EQ(researchError([&] { checkpoint(f); }), Case::incompleteCheckpoint);

    const auto failed = f.begin("https://example.org/a");
    const auto read = f.begin("https://example.org/b");
    f.unavailable(failed, "blocked");
    EXPECT_EQ(researchError([&] { checkpoint(f); }), Case::incompleteCheckpoint);  // one still reserved
    const auto source = f.sourceFor(read, "Alpha: 10 \u20AC / month", {{"Alpha", "Price"}});
    f.record(source, read);
    const auto claim = f.candidate(source, "10 \u20AC", "10 \u20AC");
    f.recordClaim(claim);

    // The digest rebuilt by hand from the stored rows.
    const std::string payload = f.seeding->queue().read([&](memory::Database& db) {
        const auto value = db.fetchValue("SELECT payload FROM general_research_sources");
        return std::string(value->blob()->begin(), value->blob()->end());
    });
    std::string failedPart = R"({"attemptID":")" + failed.id.uuidString() +
                             R"(","failure":"blocked","phase":"unavailable","url":"https://example.org/a"})";
    std::string readPart = R"({"attemptID":")" + read.id.uuidString() + R"(","phase":"available","sourceSHA256":")" +
                           sha256Hex(payload) + R"(","url":"https://example.org/b"})";
    if (read.id < failed.id) std::swap(failedPart, readPart);
    const std::string envelope = R"({"claims":[")" + canonicalSHA256(json::Value(claim)) + R"("],"pages":[)" +
                                 failedPart + "," + readPart + "]}";
    const std::string digest = checkpoint(f);
    EXPECT_EQ(digest, sha256Hex(envelope));
    EXPECT_EQ(checkpoint(f), digest);

    f.recordClaim(f.candidate(source, "11"));
    const std::string withClaim = checkpoint(f);
    EXPECT_NE(withClaim, digest);

    f.task.revision += 1;  // any write the general task store made meanwhile
    f.save();
    const auto third = f.begin("https://example.org:443/c");
    f.unavailable(third, "empty");
    EXPECT_NE(checkpoint(f), withClaim);
}

TEST(GeneralResearchCheckpointTest, AttemptsMustMatchTheirSourceRows) {
    struct RowCase {
        std::string name;
        std::string statement;
    };
    const std::vector<RowCase> cases = {
        {"an unavailable attempt with a source row",
         "UPDATE general_research_page_attempts SET phase = 'unavailable', failure_class = 'network'"},
        {"an available attempt with a failure class", "UPDATE general_research_page_attempts SET failure_class = 'empty'"},
        {"an available attempt without its source", "DELETE FROM general_research_sources"},
        {"a source of another URL",
         "UPDATE general_research_page_attempts SET requested_url = 'https://example.org/b'"},
        {"an undecodable source", "UPDATE general_research_sources SET payload = X'7B'"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.registerBrief();
        const auto page = f.begin("https://example.org/a");
        f.record(f.sourceFor(page, "text"), page);
        f.sql(c.statement);
        EXPECT_EQ(researchError([&] { checkpoint(f); }), Case::invalidSource) << c.name;
    }
    Fixture f;
    f.registerBrief();
    f.unavailable(f.begin("https://example.org/a"));
    f.sql("UPDATE general_research_page_attempts SET phase = 'Unavailable'");
    EXPECT_EQ(researchError([&] { checkpoint(f); }), Case::incompleteCheckpoint);
}

TEST(GeneralResearchCheckpointTest, APageEffectNamesTheReservedAttemptOfTheRunningStep) {
    Fixture f;
    f.registerBrief();
    const auto finished = f.begin("https://example.org/b");
    f.unavailable(finished);
    const auto page = f.begin("https://example.org/a");

    auto proposalFor = [&](const GeneralResearchPageClaim& claim) {
        GeneralTaskStepProposal proposal;
        proposal.taskID = f.taskID;
        proposal.runID = f.runID;
        proposal.stepID = f.stepID;
        proposal.effectID = claim.id;
        proposal.capabilityID = "research.read";
        proposal.capabilityVersion = 1;
        proposal.operation = kit::GeneralTaskOperation::read;
        proposal.resourceIDs = {claim.resourceID};
        proposal.sink = {kit::GeneralTaskDataSink::Kind::publicWeb, claim.resourceID};
        proposal.payloadSHA256 = sha256Hex(claim.requestedURL);
        return proposal;
    };
    struct EffectCase {
        std::string name;
        std::function<void(GeneralTaskStepProposal&, kit::GeneralTaskAuthorityManifest&)> change;
        std::optional<Case> expected;
    };
    const std::vector<EffectCase> cases = {
        {"the reserved page", [](auto&, auto&) {}, std::nullopt},
        {"two resources", [&](auto& p, auto&) { p.resourceIDs.insert(f.docs); }, Case::unauthorizedOrigin},
        {"a model sink",
         [](auto& p, auto&) { p.sink = {kit::GeneralTaskDataSink::Kind::firstPartyModel, std::nullopt}; },
         Case::unauthorizedOrigin},
        {"a source id", [&](auto& p, auto&) { p.sourceIDs = {f.site}; }, Case::unauthorizedOrigin},
        {"no effect id", [](auto& p, auto&) { p.effectID.reset(); }, Case::unauthorizedOrigin},
        {"no payload digest", [](auto& p, auto&) { p.payloadSHA256.reset(); }, Case::unauthorizedOrigin},
        {"a compute step", [](auto& p, auto&) { p.operation = kit::GeneralTaskOperation::compute; },
         Case::unauthorizedOrigin},
        {"another step's brief", [](auto& p, auto&) { p.stepID = UUID::random(); }, Case::missingBrief},
        {"an unknown attempt", [](auto& p, auto&) { p.effectID = UUID::random(); }, Case::missingPage},
        {"an attempt already finished", [&](auto& p, auto&) { p.effectID = finished.id; }, Case::staleStep},
        {"a digest of the URL with a trailing slash",
         [&](auto& p, auto&) { p.payloadSHA256 = sha256Hex(page.requestedURL + "/"); }, Case::staleStep},
        {"the other origin's resource",
         [&](auto& p, auto&) {
             p.resourceIDs = {f.docs};
             p.sink.resourceID = f.docs;
         },
         Case::staleStep},
        {"a grant without the read rule", [](auto&, auto& g) { g.rules[0].operations = {kit::GeneralTaskOperation::compute}; },
         Case::staleStep},
        {"another run", [](auto&, auto&) {}, Case::staleStep},
    };
    for (const auto& c : cases) {
        auto proposal = proposalFor(page);
        auto grant = *f.task.grant;
        c.change(proposal, grant);
        const UUID runID = c.name == "another run" ? UUID::random() : f.runID;
        const auto error = researchError([&] {
            f.seeding->queue().read([&](memory::Database& db) {
                GeneralResearchStore::validatePageEffect(proposal, grant, runID, db);
            });
        });
        EXPECT_EQ(error, c.expected) << c.name;
    }

    f.sql("UPDATE general_task_steps SET current_attempt_id = ?", {UUID::random().uuidString()});
    EXPECT_EQ(researchError([&] {
                  f.seeding->queue().read([&](memory::Database& db) {
                      GeneralResearchStore::validatePageEffect(proposalFor(page), *f.task.grant, f.runID, db);
                  });
              }),
              Case::staleStep);
}

} // namespace
} // namespace vesk::tasks
