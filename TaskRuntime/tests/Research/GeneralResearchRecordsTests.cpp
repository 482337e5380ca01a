#include "TaskRuntime/Research/GeneralResearchPartialNote.h"
#include "TaskRuntime/Research/GeneralResearchRecords.h"
#include "TaskRuntime/Research/ResearchURL.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

GeneralResearchBrief brief(std::vector<std::string> subjects = {"Alpha"},
                           std::vector<std::string> criteria = {"Price"}) {
    GeneralResearchBrief out;
    out.taskID = UUID::random();
    out.stepID = UUID::random();
    out.origins = {{UUID::random(), "https://example.org"}};
    out.allowedURLs = {"https://example.org/a"};
    out.subjects = std::move(subjects);
    out.criteria = std::move(criteria);
    out.maximumPageAttempts = 3;
    out.maximumStoredCharacters = 1000;
    return out;
}

TEST(ResearchURLTest, CanonicalOriginsKeepOnlyPlainHTTPSHosts) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://example.org/a/b", "https://example.org"},
        {"https://example.org", "https://example.org"},
        {"https://example.org:443/x", "https://example.org"},
        {"https://169.254.169.254/latest", "https://169.254.169.254"},  // form only: fetchers check addresses
        {"http://example.org/", std::nullopt},
        {"HTTPS://example.org/", std::nullopt},
        {"https://example.org:8443/", std::nullopt},
        {"https://example.org./", std::nullopt},
        {"https://localhost/", std::nullopt},
        {"https://Example.org/", std::nullopt},
        {"https://ex_ample.org/", std::nullopt},
        {"https://user@example.org/", std::nullopt},
        {"https://user:pw@example.org/", std::nullopt},
        {"https://example.org/?", std::nullopt},
        {"https://example.org/a?q=1", std::nullopt},
        {"https://example.org/a#top", std::nullopt},
        {"https://[::1]/", std::nullopt},
        {"https://example.org/a b", std::nullopt},
        {"/relative/path", std::nullopt},
        {"https://" + std::string(250, 'a') + ".org/", std::nullopt},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(canonicalOrigin(url), origin) << url;
}

TEST(GeneralResearchRecordsTest, CellsAreTheCrossProductUnderCanonicalEquivalence) {
    EXPECT_EQ(brief().cells(), (GeneralResearchCellSet{{"Alpha", "Price"}}));
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back("s" + std::to_string(i));
    EXPECT_EQ(brief(twelve, twelve).cells().size(), 144u);

    EXPECT_EQ((GeneralResearchCell{"\u00C5", "x"}), (GeneralResearchCell{"A\u030A", "x"}));
    EXPECT_FALSE((GeneralResearchCell{"alpha", "x"}) == (GeneralResearchCell{"Alpha", "x"}));
    GeneralResearchCellSet set{{"\u00C5", "x"}};
    EXPECT_TRUE(set.contains({"A\u030A", "x"}));

    GeneralResearchProgress progress;
    progress.brief = brief({"Alpha", "Beta"});
    EXPECT_EQ(progress.missingCandidateCells(), progress.brief.cells());
    progress.candidateCoveredCells = {{"Beta", "Price"}};
    EXPECT_EQ(progress.missingCandidateCells(), (GeneralResearchCellSet{{"Alpha", "Price"}}));
}

TEST(GeneralResearchRecordsTest, BriefJsonOmitsAbsentOptionalsAndReadsNullAsAbsent) {
    auto plain = brief();
    const auto text = json::write(json::Value(plain));
    EXPECT_EQ(text.find("question"), std::string::npos);
    EXPECT_EQ(text.find("candidateCellsByURL"), std::string::npos);
    EXPECT_NE(text.find(R"("https:\/\/example.org\/a")"), std::string::npos);

    auto document = json::parse(text);
    document["question"] = nullptr;
    document["candidateCellsByURL"] = nullptr;
    EXPECT_EQ(json::decode<GeneralResearchBrief>(document), plain);

    auto full = plain;
    full.question = "Which plan is cheapest?";
    full.candidateCellsByURL = GeneralResearchCellsByURL{{"https://example.org/a", {{"Alpha", "Price"}}}};
    const auto fullText = json::write(json::Value(full));
    EXPECT_NE(fullText.find(R"("candidateCellsByURL":{"https:\/\/example.org\/a":[{"criterion":"Price","subject":"Alpha"}]})"),
              std::string::npos);
    EXPECT_EQ(json::decode<GeneralResearchBrief>(json::parse(fullText)), full);

    document.erase("maximumPageAttempts");
    EXPECT_THROW(json::decode<GeneralResearchBrief>(document), json::JsonError);
}

TEST(GeneralResearchRecordsTest, SourceDigestFollowsTheExcerptOnly) {
    const auto a = GeneralResearchSource::make(UUID::random(), UUID::random(), UUID::random(), "https://a.org/",
                                               "https://a.org/", "A", "same text", Date(), {});
    const auto b = GeneralResearchSource::make(UUID::random(), UUID::random(), UUID::random(), "https://b.org/",
                                               "https://b.org/x", "B", "same text", Date::fromReferenceSeconds(5), {});
    const auto c = GeneralResearchSource::make(a.id, a.taskID, a.stepID, a.requestedURL, a.finalURL, a.title,
                                               "same texT", a.fetchedAt, {});
    EXPECT_EQ(a.excerptSHA256, sha256Hex("same text"));
    EXPECT_EQ(a.excerptSHA256, b.excerptSHA256);
    EXPECT_NE(a.excerptSHA256, c.excerptSHA256);

    // Decoding keeps the stored digest; readers compare it.
    auto document = json::Value(a);
    document["excerptSHA256"] = std::string(64, '0');
    const auto read = json::decode<GeneralResearchSource>(document);
    EXPECT_EQ(read.excerptSHA256, std::string(64, '0'));
    EXPECT_FALSE(read.hasIntactExcerpt());
}

TEST(GeneralResearchRecordsTest, PagePhasesReadOnlyTheirExactTexts) {
    for (const auto phase : {GeneralResearchPagePhase::reserved, GeneralResearchPagePhase::available,
                             GeneralResearchPagePhase::unavailable}) {
        EXPECT_EQ(researchPagePhaseFromString(toString(phase)), phase);
    }
    EXPECT_FALSE(researchPagePhaseFromString("Reserved"));
}

GeneralResearchProgress smallProgress() {
    GeneralResearchProgress progress;
    progress.brief = brief();
    progress.pageAttempts = 1;
    progress.unavailablePages = 1;
    return progress;
}

TEST(GeneralResearchPartialNoteTest, AnEmptyStepGivesTheEighteenLineNote) {
    const auto note = GeneralResearchPartialNote::make(smallProgress());
    EXPECT_EQ(note.text,
              "Page attempts: 1 / 3\n"
              "Available sources: 0\n"
              "Unavailable pages: 1\n"
              "Unresolved page attempts: 0\n"
              "\n"
              "Sources:\n"
              "None available yet.\n"
              "Possible evidence coverage (not claim verification):\n"
              "None tagged yet.\n"
              "\n"
              "Candidate interpretations (unverified):\n"
              "None recorded.\n"
              "\n"
              "Possible conflicting candidate values (needs source verification):\n"
              "None detected by exact claim key.\n"
              "\n"
              "Still missing or not tagged:\n"
              "- Alpha \u2014 Price\n");
    EXPECT_EQ(note.sha256, sha256Hex(note.text));
    EXPECT_TRUE(note.sourceIDs.empty());

    auto withEmptyQuestion = smallProgress();
    withEmptyQuestion.brief.question = "";
    EXPECT_EQ(GeneralResearchPartialNote::make(withEmptyQuestion), note);
}

TEST(GeneralResearchPartialNoteTest, ListsSourcesClaimsConflictsAndCoverage) {
    auto progress = smallProgress();
    progress.brief = brief({"Alpha", "Beta"}, {"Price"});
    progress.brief.question = "Which\tplan?";
    const UUID taskID = progress.brief.taskID;
    const UUID stepID = progress.brief.stepID;
    progress.sources = {
        GeneralResearchSource::make(UUID::random(), taskID, stepID, "https://example.org/a", "https://example.org/a",
                                    "placeholder", "a\n\nb", Date(), {{"Beta", "Price"}}),
        GeneralResearchSource::make(UUID::random(), taskID, stepID, "https://example.org/b", "https://example.org/b",
                                    "Second", "", Date(), {}),
    };
    progress.sources[0].title = std::string("Plans\t\r") + '\0' + "\u202Eevil\nline";
    GeneralResearchClaim first;
    first.id = UUID::random();
    first.sourceID = progress.sources[1].id;
    first.subject = "Alpha";
    first.criterion = "Price";
    first.claimKey = "price";
    first.value = "10";
    first.kind = GeneralResearchClaimKind::quotedSource;
    auto second = first;
    second.id = UUID::random();
    second.sourceID = UUID::random();
    second.value = "12";
    second.kind = GeneralResearchClaimKind::inference;
    progress.candidateClaims = {first, second};
    progress.candidateConflicts = GeneralResearchCandidateConflict::detect(progress.candidateClaims);
    progress.candidateCoveredCells = {{"Beta", "Price"}, {"Alpha", "Price"}};

    const auto note = GeneralResearchPartialNote::make(progress);
    EXPECT_EQ(note.text,
              "Question: Which plan?\n"
              "\n"
              "Page attempts: 1 / 3\n"
              "Available sources: 2\n"
              "Unavailable pages: 1\n"
              "Unresolved page attempts: 0\n"
              "\n"
              "Sources:\n"
              "[1] Plans  \uFFFD\uFFFDevil\n"
              "line\n"
              "https://example.org/a\n"
              "Retrieved excerpt (untrusted page text):\n"
              "  a\n"
              "  \n"
              "  b\n"
              "\n"
              "[2] Second\n"
              "https://example.org/b\n"
              "Retrieved excerpt (untrusted page text):\n"
              "  \n"
              "\n"
              "Possible evidence coverage (not claim verification):\n"
              "- Alpha \u2014 Price\n"
              "- Beta \u2014 Price\n"
              "\n"
              "Candidate interpretations (unverified):\n"
              "- Alpha / Price: 10 (source [2], excerpt-anchored)\n"
              "- Alpha / Price: 12 (source [?], inference)\n"
              "\n"
              "Possible conflicting candidate values (needs source verification):\n"
              "- Alpha / Price (price)\n"
              "\n"
              "Still missing or not tagged:\n"
              "No checklist cell is missing a candidate source.\n");
    EXPECT_EQ(note.sourceIDs, (std::vector<UUID>{progress.sources[0].id, progress.sources[1].id}));
    EXPECT_EQ(GeneralResearchPartialNote::make(progress), note);
}

TEST(GeneralResearchPartialNoteTest, CutsLongFieldsAndLongListsButNotCoverage) {
    EXPECT_EQ(GeneralResearchPartialNote::safe(std::string(9001, 'x')), std::string(9000, 'x'));
    std::string family;
    for (int i = 0; i < 9001; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(text::characterCount(GeneralResearchPartialNote::safe(family)), 9000u);

    for (const std::size_t claims : {32u, 33u}) {
        auto progress = smallProgress();
        GeneralResearchClaim claim;
        claim.subject = "Alpha";
        claim.criterion = "Price";
        claim.value = "v";
        for (std::size_t i = 0; i < claims; ++i) progress.candidateClaims.push_back(claim);
        for (std::size_t i = 0; i < claims; ++i) {
            progress.candidateConflicts.push_back({"S" + std::to_string(i), "c", "k", {}});
        }
        const auto text = GeneralResearchPartialNote::make(progress).text;
        const bool cut = claims == 33;
        EXPECT_EQ(text.find("\n1 more candidate interpretations omitted.\n") != std::string::npos, cut);
        EXPECT_EQ(text.find("\n1 more possible conflicts omitted.\n") != std::string::npos, cut);
        EXPECT_EQ(text.find("(k)") != std::string::npos, true);
        EXPECT_EQ(text.find("S32 / c") != std::string::npos, false);
    }

    std::vector<std::string> twelve;
    for (int i = 10; i < 22; ++i) twelve.push_back("s" + std::to_string(i));
    auto progress = smallProgress();
    progress.brief = brief(twelve, twelve);
    const auto text = GeneralResearchPartialNote::make(progress).text;
    EXPECT_NE(text.find("- s21 \u2014 s21\n"), std::string::npos);
    EXPECT_NE(text.find("- s10 \u2014 s10\n- s10 \u2014 s11\n"), std::string::npos);
}

} // namespace
} // namespace vesk::tasks
