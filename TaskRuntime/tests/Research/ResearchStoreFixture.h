#pragma once

// A research store over the general task fixture, with a brief of two
// origins (both granted) for the running research step.

#include "TaskRuntime/Research/GeneralResearchStore.h"
#include "TaskRuntime/tests/GeneralTaskFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::tasks::testing {

/// The case of the GeneralResearchStoreError `body` throws; fails the test
/// when it throws nothing or something else.
inline std::optional<GeneralResearchStoreErrorCase> researchError(const std::function<void()>& body) {
    try {
        body();
    } catch (const GeneralResearchStoreError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

struct ResearchStoreFixture : GeneralTaskFixture {
    GeneralResearchStore store{url};
    GeneralResearchBrief brief;

    ResearchStoreFixture() {
        brief.taskID = taskID;
        brief.stepID = stepID;
        brief.question = "Which plan is cheapest?";
        brief.origins = {{site, "https://example.org"}, {docs, "https://docs.example.net"}};
        brief.allowedURLs = {"https://example.org/a", "https://example.org/b", "https://example.org:443/c",
                             "https://docs.example.net/d"};
        brief.subjects = {"Alpha", "Beta"};
        brief.criteria = {"Price"};
        brief.maximumPageAttempts = 3;
        brief.maximumStoredCharacters = 36000;
    }

    /// Registers the brief while the task is a draft, then starts it again.
    void registerBrief() {
        setPhase(GeneralTaskPhase::draft);
        store.registerBrief(brief);
        setPhase(GeneralTaskPhase::running);
    }

    GeneralResearchPageClaim begin(const std::string& pageURL) {
        return store.beginPage(taskID, stepID, attemptID, task.revision, task.generation, pageURL, now);
    }

    GeneralResearchSource sourceFor(const GeneralResearchPageClaim& claim, std::string excerpt,
                                    std::vector<GeneralResearchCell> cells = {},
                                    std::optional<std::string> finalURL = std::nullopt) {
        return GeneralResearchSource::make(UUID::random(), taskID, stepID, claim.requestedURL,
                                           finalURL.value_or(claim.requestedURL), "Plans", std::move(excerpt),
                                           now.addingTimeInterval(-1), std::move(cells));
    }

    void record(const GeneralResearchSource& source, const GeneralResearchPageClaim& claim) {
        store.recordSource(source, claim, task.revision, task.generation, now);
    }

    void unavailable(const GeneralResearchPageClaim& claim, const std::string& failure = "network") {
        store.recordUnavailable(failure, claim, task.revision, task.generation, now);
    }

    GeneralResearchClaim candidate(const GeneralResearchSource& source, std::string value,
                                   std::optional<std::string> quote = std::nullopt, std::string subject = "Alpha") {
        GeneralResearchClaim claim;
        claim.id = UUID::random();
        claim.taskID = taskID;
        claim.stepID = stepID;
        claim.sourceID = source.id;
        claim.subject = std::move(subject);
        claim.criterion = "Price";
        claim.claimKey = "price.monthly";
        claim.value = std::move(value);
        claim.statement = "The monthly price is " + claim.value + ".";
        claim.kind = quote ? GeneralResearchClaimKind::quotedSource : GeneralResearchClaimKind::inference;
        claim.exactQuote = std::move(quote);
        return claim;
    }

    void recordClaim(const GeneralResearchClaim& claim) {
        store.recordCandidateClaim(claim, attemptID, task.revision, task.generation, now);
    }
};

} // namespace vesk::tasks::testing
