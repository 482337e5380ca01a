#include "TaskRuntime/Research/GeneralResearchStore.h"

#include "TaskRuntime/General/GeneralTaskStoreError.h"
#include "TaskRuntime/tests/Research/ResearchStoreFixture.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vesk::tasks {
namespace {

using Case = GeneralResearchStoreErrorCase;
using testing::researchError;
using Fixture = testing::ResearchStoreFixture;

TEST(GeneralResearchStoreTest, BriefValidityRules) {
    Fixture f;
    struct BriefCase {
        std::string name;
        std::function<void(GeneralResearchBrief&)> change;
        bool valid;
    };
    const std::vector<BriefCase> cases = {
        {"the fixture's brief", [](auto&) {}, true},
        {"no question", [](auto& b) { b.question.reset(); }, true},
        {"empty question", [](auto& b) { b.question = ""; }, false},
        {"36000 characters", [](auto& b) { b.maximumStoredCharacters = 36000; }, true},
        {"36001 characters", [](auto& b) { b.maximumStoredCharacters = 36001; }, false},
        {"no characters", [](auto& b) { b.maximumStoredCharacters = 0; }, false},
        {"12 attempts", [](auto& b) { b.maximumPageAttempts = 12; }, true},
        {"13 attempts", [](auto& b) { b.maximumPageAttempts = 13; }, false},
        {"no attempts", [](auto& b) { b.maximumPageAttempts = 0; }, false},
        {"no subjects", [](auto& b) { b.subjects.clear(); }, false},
        {"13 criteria",
         [](auto& b) {
             b.criteria.clear();
             for (int i = 0; i < 13; ++i) b.criteria.push_back("c" + std::to_string(i));
         },
         false},
        {"a repeated subject, canonically", [](auto& b) { b.subjects = {"\u00C5", "A\u030A"}; }, false},
        {"subjects differing in case", [](auto& b) { b.subjects = {"alpha", "Alpha"}; }, true},
        {"a subject of 101 bytes", [](auto& b) { b.subjects = {std::string(101, 's')}; }, false},
        {"an empty criterion", [](auto& b) { b.criteria = {""}; }, false},
        {"an origin with a trailing slash", [](auto& b) { b.origins[0].origin = "https://example.org/"; }, false},
        {"an http origin", [](auto& b) { b.origins[0].origin = "http://example.org"; }, false},
        {"an origin with a port", [](auto& b) { b.origins[0].origin = "https://example.org:8443"; }, false},
        {"a host ending in a dot", [](auto& b) { b.origins[0].origin = "https://example.org."; }, false},
        {"a host without a dot", [](auto& b) { b.origins[0].origin = "https://intranet"; }, false},
        {"an upper-case host", [](auto& b) { b.origins[0].origin = "https://Example.org"; }, false},
        {"an underscore", [](auto& b) { b.origins[0].origin = "https://ex_ample.org"; }, false},
        {"two origins of one resource", [](auto& b) { b.origins[1].resourceID = b.origins[0].resourceID; }, false},
        {"one origin twice", [](auto& b) { b.origins[1].origin = b.origins[0].origin; }, false},
        {"an allowed URL with a query", [](auto& b) { b.allowedURLs.push_back("https://example.org/a?x=1"); }, false},
        {"an allowed URL with a fragment", [](auto& b) { b.allowedURLs.push_back("https://example.org/a#x"); },
         false},
        {"an allowed URL the parser would escape", [](auto& b) { b.allowedURLs.push_back("https://example.org/a b"); },
         false},
        {"an allowed URL of no origin in the brief",
         [](auto& b) { b.allowedURLs.push_back("https://other.example.com/a"); }, false},
        {"an allowed URL of 2001 bytes",
         [](auto& b) { b.allowedURLs.push_back("https://example.org/" + std::string(1981, 'p')); }, false},
        {"a repeated allowed URL", [](auto& b) { b.allowedURLs.push_back(b.allowedURLs[0]); }, false},
        {"cells for an allowed URL",
         [](auto& b) {
             b.candidateCellsByURL = GeneralResearchCellsByURL{{"https://example.org/a", {{"Beta", "Price"}}},
                                                               {"https://example.org/b", {}}};
         },
         true},
        {"cells for a URL not allowed",
         [](auto& b) { b.candidateCellsByURL = GeneralResearchCellsByURL{{"https://example.org/z", {}}}; }, false},
        {"a cell outside the brief",
         [](auto& b) {
             b.candidateCellsByURL = GeneralResearchCellsByURL{{"https://example.org/a", {{"Gamma", "Price"}}}};
         },
         false},
        {"a repeated cell",
         [](auto& b) {
             b.candidateCellsByURL =
                 GeneralResearchCellsByURL{{"https://example.org/a", {{"Beta", "Price"}, {"Beta", "Price"}}}};
         },
         false},
    };
    for (const auto& c : cases) {
        auto brief = f.brief;
        c.change(brief);
        const auto error = researchError([&] { GeneralResearchStore::validate(brief); });
        EXPECT_EQ(error, c.valid ? std::nullopt : std::optional(Case::invalidBrief)) << c.name;
    }
}

TEST(GeneralResearchStoreTest, BriefsRegisterOnceForADraftResearchStep) {
    Fixture f;
    EXPECT_EQ(researchError([&] { f.store.registerBrief(f.brief); }), Case::staleTask);  // running, not a draft

    f.setPhase(GeneralTaskPhase::draft);
    auto otherStep = f.brief;
    otherStep.stepID = UUID::random();
    EXPECT_EQ(researchError([&] { f.store.registerBrief(otherStep); }), Case::staleTask);
    auto invalid = f.brief;
    invalid.subjects.clear();
    EXPECT_EQ(researchError([&] { f.store.registerBrief(invalid); }), Case::invalidBrief);

    f.store.registerBrief(f.brief);
    EXPECT_EQ(researchError([&] { f.store.registerBrief(f.brief); }), Case::duplicateBrief);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_research_briefs"), 1);
    EXPECT_EQ(f.store.progress(f.taskID, f.stepID).brief, f.brief);
}

TEST(GeneralResearchStoreTest, ClaimingAPageChecksTheURLBeforeTheDatabase) {
    Fixture f;  // no brief yet: a database check would say missingBrief
    for (const std::string& url : std::vector<std::string>{"https://example.org/a?q=1", "https://example.org/a#f", "https://me@example.org/a",
                                  "http://example.org/a", "https://example.org:8443/a",
                                  "https://example.org/" + std::string(1981, 'p')}) {
        EXPECT_EQ(researchError([&] { f.begin(url); }), Case::invalidURL) << url;
    }
    EXPECT_EQ(researchError([&] { f.begin("https://example.org/a"); }), Case::missingBrief);

    f.registerBrief();
    const auto claim = f.begin("https://example.org:443/c");
    EXPECT_EQ(claim.origin, "https://example.org");
    EXPECT_EQ(claim.requestedURL, "https://example.org:443/c");
    EXPECT_EQ(claim.resourceID, f.site);
    EXPECT_EQ(f.begin("https://docs.example.net/d").resourceID, f.docs);
    EXPECT_EQ(researchError([&] { f.begin("https://example.org/unlisted"); }), Case::unauthorizedOrigin);
}

TEST(GeneralResearchStoreTest, TheCurrentStepGuardRefusesStaleWriters) {
    struct GuardCase {
        std::string name;
        std::function<void(Fixture&)> change;
        Case expected;
    };
    const std::vector<GuardCase> cases = {
        {"a replaced step attempt",
         [](Fixture& f) {
             f.sql("UPDATE general_task_steps SET current_attempt_id = ?", {UUID::random().uuidString()});
         },
         Case::staleStep},
        {"one revision too old", [](Fixture& f) { f.task.revision -= 1; }, Case::staleStep},
        {"another generation", [](Fixture& f) { f.task.generation += 1; }, Case::staleStep},
        {"a paused task",
         [](Fixture& f) { f.setPhase(GeneralTaskPhase::paused); }, Case::staleStep},
        {"an unapproved task",
         [](Fixture& f) {
             f.task.approved = false;
             f.save();
         },
         Case::staleStep},
        {"a revoked grant",
         [](Fixture& f) {
             f.task.revocationGeneration += 1;
             f.save();
         },
         Case::staleStep},
        {"a grant expired at now",
         [](Fixture& f) {
             auto grant = *f.task.grant;
             grant.expiresAt = f.now;
             f.setGrant(grant);
             f.save();
         },
         Case::staleStep},
        {"a grant digest that does not match",
         [](Fixture& f) {
             f.task.grantSHA256 = std::string(64, '0');
             f.save();
         },
         Case::staleStep},
        {"a step row that stopped running",
         [](Fixture& f) { f.sql("UPDATE general_task_steps SET phase = 'completed'"); }, Case::staleStep},
        {"a task row disagreeing with its payload",
         [](Fixture& f) { f.sql("UPDATE general_tasks SET revision = revision + 1"); }, Case::staleTask},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.registerBrief();
        const auto claim = f.begin("https://example.org/a");
        c.change(f);
        EXPECT_EQ(researchError([&] { f.begin("https://example.org/b"); }), c.expected) << c.name;
        EXPECT_EQ(researchError([&] { f.store.recordSource(f.sourceFor(claim, "text"), claim, f.task.revision,
                                                           f.task.generation, f.now); }),
                  c.expected)
            << c.name;
        EXPECT_EQ(researchError([&] { f.unavailable(claim); }), c.expected) << c.name;
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_research_page_attempts"), 1) << c.name;
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_research_sources"), 0) << c.name;
    }
}

TEST(GeneralResearchStoreTest, PageAttemptsAreBoundedAndASuccessfulReadIsNotRepeated) {
    Fixture f;
    f.registerBrief();
    const auto first = f.begin("https://example.org/a");
    f.unavailable(first, "rate_limited");
    const auto retry = f.begin("https://example.org/a");  // after an unavailable attempt
    f.record(f.sourceFor(retry, "Alpha costs 10."), retry);
    EXPECT_EQ(researchError([&] { f.begin("https://example.org/a"); }), Case::duplicatePage);
    f.begin("https://example.org/b");  // the third attempt, left reserved
    EXPECT_EQ(researchError([&] { f.begin("https://example.org/b"); }), Case::budgetExceeded);

    const auto progress = f.store.progress(f.taskID, f.stepID);
    EXPECT_EQ(progress.pageAttempts, 3);
    EXPECT_EQ(progress.unavailablePages, 1);
    EXPECT_EQ(progress.unresolvedPages, 1);
    EXPECT_EQ(progress.attemptedURLs, (std::unordered_set<std::string>{"https://example.org/a", "https://example.org/b"}));
    EXPECT_EQ(progress.sources.size(), 1u);
}

TEST(GeneralResearchStoreTest, AClaimIsFinishedOnce) {
    Fixture f;
    f.registerBrief();
    const auto claim = f.begin("https://example.org/a");
    f.record(f.sourceFor(claim, "Alpha costs 10."), claim);
    EXPECT_EQ(researchError([&] { f.record(f.sourceFor(claim, "Again"), claim); }), Case::staleStep);
    EXPECT_EQ(researchError([&] { f.unavailable(claim); }), Case::staleStep);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_research_sources"), 1);

    const auto other = f.begin("https://example.org/b");
    EXPECT_EQ(researchError([&] { f.unavailable(other, "timeout"); }), Case::invalidSource);
    f.unavailable(other, "too_large");
    EXPECT_EQ(researchError([&] { f.record(f.sourceFor(other, "late"), other); }), Case::staleStep);
}

TEST(GeneralResearchStoreTest, SourcesStayWithinOriginsCellsAndTheCharacterBudget) {
    Fixture f;
    f.registerBrief();
    auto claim = f.begin("https://example.org/a");
    // A redirect to another origin of the brief that the grant covers.
    f.record(f.sourceFor(claim, "moved", {{"Beta", "Price"}}, "https://docs.example.net/moved"), claim);

    claim = f.begin("https://example.org/b");
    struct SourceCase {
        std::string name;
        GeneralResearchSource source;
        Case expected;
    };
    const std::vector<SourceCase> refused = {
        {"a final origin outside the brief", f.sourceFor(claim, "x", {}, "https://evil.example.com/"),
         Case::unauthorizedOrigin},
        {"a cell outside the brief", f.sourceFor(claim, "x", {{"Gamma", "Price"}}), Case::unauthorizedOrigin},
        {"a final URL already stored", f.sourceFor(claim, "x", {}, "https://docs.example.net/moved"),
         Case::duplicatePage},
        {"a final URL without canonical origin", f.sourceFor(claim, "x", {}, "http://example.org/b"),
         Case::invalidSource},
        {"an empty excerpt", f.sourceFor(claim, ""), Case::invalidSource},
        {"9001 characters", f.sourceFor(claim, std::string(9001, 'x')), Case::invalidSource},
        {"a repeated cell", f.sourceFor(claim, "x", {{"Beta", "Price"}, {"Beta", "Price"}}), Case::invalidSource},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(researchError([&] { f.record(c.source, claim); }), c.expected) << c.name;
    }
    auto future = f.sourceFor(claim, "x");
    future.fetchedAt = f.now.addingTimeInterval(1);
    EXPECT_EQ(researchError([&] { f.record(future, claim); }), Case::invalidSource);
    auto tampered = f.sourceFor(claim, "x");
    tampered.excerpt = "y";
    EXPECT_EQ(researchError([&] { f.record(tampered, claim); }), Case::invalidSource);

    // 9000 characters of several code points each count as 9000.
    std::string family;
    for (int i = 0; i < 9000; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    f.record(f.sourceFor(claim, family), claim);

    // The task holds 9005 characters; fill it up to 35990 from another step.
    f.sql("INSERT INTO general_research_page_attempts VALUES ('X', ?, ?, ?, 'https://example.org/x', 'available', NULL, 0, 0)",
          {f.taskID.uuidString(), UUID::random().uuidString(), f.attemptID.uuidString()});
    f.sql("INSERT INTO general_research_sources VALUES ('Y', ?, 'X', 'https://example.org/x', 26985, X'7B7D')",
          {f.taskID.uuidString()});
    const auto last = f.begin("https://example.org:443/c");
    EXPECT_EQ(researchError([&] { f.record(f.sourceFor(last, std::string(11, 'x')), last); }), Case::budgetExceeded);
    f.record(f.sourceFor(last, std::string(10, 'x')), last);
}

TEST(GeneralResearchStoreTest, CandidateClaimsAreCheckedAnchoredAndBounded) {
    Fixture f;
    f.brief.maximumPageAttempts = 12;
    f.registerBrief();
    const auto pageA = f.begin("https://example.org/a");
    const auto sourceA = f.sourceFor(pageA, "Alpha costs EUR 10 per month.", {{"Alpha", "Price"}});
    f.record(sourceA, pageA);

    struct ClaimCase {
        std::string name;
        std::function<void(GeneralResearchClaim&)> change;
        std::optional<Case> expected;
    };
    const std::vector<ClaimCase> cases = {
        {"an inference", [](auto&) {}, std::nullopt},
        {"an exact quote", [](auto& c) {
             c.kind = GeneralResearchClaimKind::quotedSource;
             c.exactQuote = "EUR 10 per month";
             c.value = "EUR 10";
         },
         std::nullopt},
        {"a quote differing in letter case", [](auto& c) {
             c.kind = GeneralResearchClaimKind::quotedSource;
             c.exactQuote = "eur 10 per month";
             c.value = "11";
         },
         Case::invalidClaim},
        {"an empty quote (refused in the transaction)", [](auto& c) {
             c.kind = GeneralResearchClaimKind::quotedSource;
             c.exactQuote = "";
         },
         Case::invalidClaim},
        {"a quoted claim without quote", [](auto& c) { c.kind = GeneralResearchClaimKind::quotedSource; },
         Case::invalidClaim},
        {"an inference with a quote", [](auto& c) { c.exactQuote = "Alpha"; }, Case::invalidClaim},
        {"a quote of 401 bytes", [](auto& c) {
             c.kind = GeneralResearchClaimKind::quotedSource;
             c.exactQuote = std::string(401, 'q');
         },
         Case::invalidClaim},
        {"a key of 100 bytes", [](auto& c) { c.claimKey = std::string(100, 'k'); }, std::nullopt},
        {"a key of 101 bytes", [](auto& c) { c.claimKey = std::string(101, 'k'); }, Case::invalidClaim},
        {"a key with an upper-case letter", [](auto& c) { c.claimKey = "Price"; }, Case::invalidClaim},
        {"a key with a dash", [](auto& c) { c.claimKey = "price-monthly"; }, Case::invalidClaim},
        {"a key with a space", [](auto& c) { c.claimKey = "price monthly"; }, Case::invalidClaim},
        {"a value of 161 bytes", [](auto& c) { c.value = std::string(161, 'v'); }, Case::invalidClaim},
        {"an empty statement", [](auto& c) { c.statement = ""; }, Case::invalidClaim},
        {"a cell outside the brief", [](auto& c) { c.subject = "Gamma"; }, Case::invalidClaim},
        {"an unknown source", [](auto& c) { c.sourceID = UUID::random(); }, Case::invalidClaim},
        {"the same value, kind and quote under another id and statement",
         [](auto& c) { c.statement = "Said differently."; }, Case::duplicateClaim},
    };
    for (const auto& c : cases) {
        auto claim = f.candidate(sourceA, "10");
        c.change(claim);
        EXPECT_EQ(researchError([&] { f.recordClaim(claim); }), c.expected) << c.name;
    }
    const auto stored = f.count("SELECT COUNT(*) FROM general_research_claim_candidates");
    EXPECT_EQ(stored, 3);

    auto stale = f.candidate(sourceA, "13");
    EXPECT_EQ(researchError([&] { f.store.recordCandidateClaim(stale, UUID::random(), f.task.revision,
                                                               f.task.generation, f.now); }),
              Case::staleStep);

    for (int i = 3; i < GeneralResearchStore::kMaximumClaimsPerTask; ++i) {
        f.recordClaim(f.candidate(sourceA, "value " + std::to_string(i)));
    }
    EXPECT_EQ(researchError([&] { f.recordClaim(f.candidate(sourceA, "one too many")); }), Case::budgetExceeded);
}

TEST(GeneralResearchStoreTest, ProgressGathersConflictingClaimsAcrossSources) {
    Fixture f;
    f.registerBrief();
    EXPECT_EQ(researchError([&] { f.store.progress(f.taskID, UUID::random()); }), Case::missingBrief);
    const auto empty = f.store.progress(f.taskID, f.stepID);
    EXPECT_EQ(empty.pageAttempts, 0);
    EXPECT_TRUE(empty.sources.empty() && empty.candidateClaims.empty() && empty.attemptedURLs.empty());
    EXPECT_EQ(empty.missingCandidateCells(), f.brief.cells());

    const auto pageA = f.begin("https://example.org/a");
    const auto sourceA = f.sourceFor(pageA, "Alpha: EUR 10 / month", {{"Beta", "Price"}});
    f.record(sourceA, pageA);
    const auto pageB = f.begin("https://docs.example.net/d");
    const auto sourceB = f.sourceFor(pageB, "Alpha costs 12 a month");
    f.record(sourceB, pageB);
    const auto ten = f.candidate(sourceA, "EUR 10", "EUR 10");
    const auto twelve = f.candidate(sourceB, "12");
    f.recordClaim(ten);
    f.recordClaim(twelve);

    const auto progress = f.store.progress(f.taskID, f.stepID);
    std::vector<UUID> sourceIDs{sourceA.id, sourceB.id};
    std::sort(sourceIDs.begin(), sourceIDs.end());
    EXPECT_EQ((std::vector<UUID>{progress.sources[0].id, progress.sources[1].id}), sourceIDs);
    std::vector<UUID> claimIDs{ten.id, twelve.id};
    std::sort(claimIDs.begin(), claimIDs.end());
    ASSERT_EQ(progress.candidateConflicts.size(), 1u);
    EXPECT_EQ(progress.candidateConflicts[0],
              (GeneralResearchCandidateConflict{"Alpha", "Price", "price.monthly", claimIDs}));
    EXPECT_EQ(progress.candidateCoveredCells, f.brief.cells());
    EXPECT_TRUE(progress.missingCandidateCells().empty());

    const auto note = f.store.partialNote(f.taskID, f.stepID);
    EXPECT_NE(note.text.find("- Alpha / Price (price.monthly)\n"), std::string::npos);
    EXPECT_NE(note.text.find("Alpha / Price: EUR 10 (source ["), std::string::npos);
    EXPECT_EQ(note, GeneralResearchPartialNote::make(progress));

    // A source whose stored excerpt was altered no longer counts.
    f.sql("UPDATE general_research_sources SET payload = CAST(REPLACE(CAST(payload AS TEXT), 'EUR 10', 'EUR 99') AS BLOB)");
    EXPECT_EQ(researchError([&] { f.store.progress(f.taskID, f.stepID); }), Case::invalidSource);
}

/// Every byte of the file.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneralResearchStoreTest, PurgeErasesTheResearchAndLeavesNoTextInTheFile) {
    Fixture f;
    f.registerBrief();
    const std::string secret = "SECRET-EXCERPT-7f3a9c";
    const auto page = f.begin("https://example.org/a");
    const auto source = f.sourceFor(page, secret + " Alpha costs 10.", {{"Alpha", "Price"}});
    f.record(source, page);
    f.recordClaim(f.candidate(source, "10", secret));
    f.unavailable(f.begin("https://example.org/b"));
    auto insertArtifact = [&](kit::GeneralTaskArtifactKind kind, const char* phase, const std::string& title) {
        kit::GeneralTaskArtifact artifact;
        artifact.id = UUID::random();
        artifact.taskID = f.taskID;
        artifact.kind = kind;
        artifact.title = title;
        artifact.mimeType = "text/plain";
        artifact.sha256 = std::string(64, 'a');
        artifact.location.kind = kit::GeneralTaskResourceHandle::Kind::privateResult;
        artifact.phase = *kit::artifactPhaseFromString(phase);
        f.sql("INSERT INTO general_task_artifacts VALUES (?, ?, ?, CAST(? AS BLOB))",
              {artifact.id.uuidString(), f.taskID.uuidString(), std::string(phase),
               json::write(json::Value(artifact))});
    };
    insertArtifact(kit::GeneralTaskArtifactKind::researchNote, "validated", "NOTE-TITLE-erased-41b2");
    insertArtifact(kit::GeneralTaskArtifactKind::researchNote, "delivered", "Delivered note");
    insertArtifact(kit::GeneralTaskArtifactKind::table, "candidate", "A table");

    EXPECT_EQ(researchError([&] { f.store.purge(f.taskID); }), Case::staleTask);  // running
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_research_sources"), 1);

    f.setPhase(GeneralTaskPhase::paused);
    f.store.purge(f.taskID);
    for (const char* table : {"general_research_briefs", "general_research_page_attempts", "general_research_sources",
                              "general_research_claim_candidates"}) {
        EXPECT_EQ(f.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_artifacts"), 2);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_artifacts WHERE phase = 'delivered'"), 1);
    const auto erased = f.seeding->queue().read(
        [&](memory::Database& db) { return GeneralResearchStore::task(f.taskID, db); });
    EXPECT_EQ(erased.phase, GeneralTaskPhase::researchDataErased);
    EXPECT_EQ(erased.revision, f.task.revision + 1);
    EXPECT_EQ(erased.generation, f.task.generation + 1);
    EXPECT_EQ(erased.revocationGeneration, f.task.revocationGeneration + 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_events WHERE event_type = 'research_data_erased' "
                      "AND sequence = ?",
                      {static_cast<std::int64_t>(erased.revision)}),
              1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_projection_log WHERE event_type = 'research_data_erased'"),
              1);

    f.store.purge(f.taskID);  // again: nothing changes
    EXPECT_EQ(f.count("SELECT revision FROM general_tasks"), static_cast<std::int64_t>(erased.revision));

    f.seeding.reset();
    const std::string bytes = fileBytes(f.file);
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    EXPECT_EQ(bytes.find("NOTE-TITLE-erased-41b2"), std::string::npos);
    EXPECT_NE(bytes.find("Delivered note"), std::string::npos);
}

TEST(GeneralResearchStoreTest, WithoutSecureDeleteADeletedExcerptStaysInTheFile) {
    // The control of the scan above: the same deletion through a connection
    // without secure deletion leaves the text in free pages.
    Fixture f;
    f.registerBrief();
    const std::string secret = "SECRET-EXCERPT-7f3a9c";
    const auto page = f.begin("https://example.org/a");
    f.record(f.sourceFor(page, secret), page);
    f.sql("PRAGMA secure_delete = OFF");
    f.sql("DELETE FROM general_research_page_attempts");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_research_sources"), 0);
    f.seeding.reset();
    EXPECT_NE(fileBytes(f.file).find(secret), std::string::npos);
}

} // namespace
} // namespace vesk::tasks
