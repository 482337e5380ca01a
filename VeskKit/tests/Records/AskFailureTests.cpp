#include "VeskKit/Records/AcceptedAskRequestOutcome.h"
#include "VeskKit/Records/AskFailure.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vesk::kit {
namespace {

TEST(AskFailure, RawValuesAreCaseNamesExceptMediaPlayback) {
    EXPECT_EQ(kAllAskFailures.size(), 24u);
    EXPECT_EQ(kAllAskFailures[6], AskFailure::exhaustedQuota);
    EXPECT_EQ(toString(AskFailure::exhaustedQuota), "exhaustedQuota");
    EXPECT_EQ(toString(AskFailure::workLimitReached), "workLimitReached");
    EXPECT_EQ(toString(AskFailure::mediaPlaybackUnverified), "media_playback_unverified");
    EXPECT_EQ(askFailureFromString("mediaPlaybackUnverified"), std::nullopt);
    EXPECT_EQ(askFailureFromString("Timeout"), std::nullopt);
    for (auto failure : kAllAskFailures) EXPECT_EQ(askFailureFromString(toString(failure)), failure);
    EXPECT_EQ(nlohmann::json(AskFailure::noNetwork).dump(), "\"noNetwork\"");
}

TEST(AskFailure, EveryCaseHasItsOwnSentenceInBothLanguages) {
    std::set<std::string_view> english;
    std::set<std::string_view> norwegian;
    for (auto failure : kAllAskFailures) {
        english.insert(consumerMessage(failure));
        norwegian.insert(consumerMessage(failure, true));
        EXPECT_EQ(consumerMessage(failure, false), consumerMessage(failure));
    }
    EXPECT_EQ(english.size(), kAllAskFailures.size());
    EXPECT_EQ(norwegian.size(), kAllAskFailures.size());
    EXPECT_EQ(consumerMessage(AskFailure::workLimitReached),
              "This task reached Tavren\u2019s work limit. Ask for one smaller part to continue.");
    EXPECT_EQ(consumerMessage(AskFailure::sourceChanged, true),
              "Jeg kunne ikke bekrefte den oppdaterte kilden til forespørselen.");
}

TEST(AskFailureRules, StatusesAndURLCodes) {
    using namespace ask_failure_rules;
    EXPECT_EQ(classifyStatus(401), AskFailure::invalidKey);
    EXPECT_EQ(classifyStatus(403), AskFailure::invalidKey);
    EXPECT_EQ(classifyStatus(429), AskFailure::rateLimited);
    EXPECT_EQ(classifyStatus(503), AskFailure::providerUnavailable);
    EXPECT_EQ(classifyStatus(400), std::nullopt);
    EXPECT_EQ(classifyURLErrorCode(-1009, true), AskFailure::noNetwork);
    EXPECT_EQ(classifyURLErrorCode(-1009, false), AskFailure::noNetwork);
    EXPECT_EQ(classifyURLErrorCode(-1004, true), AskFailure::relayUnavailable);
    EXPECT_EQ(classifyURLErrorCode(-1004, false), AskFailure::providerUnavailable);
    EXPECT_EQ(classifyURLErrorCode(-1202, true), AskFailure::relayUnavailable);
    EXPECT_EQ(classifyURLErrorCode(-999, false), AskFailure::cancelled);
    EXPECT_EQ(classifyURLErrorCode(-1001, false), AskFailure::timeout);
    EXPECT_EQ(classifyURLErrorCode(-1002, true), std::nullopt);
}

TEST(AskFailureRules, DescriptionRowsInOrder) {
    using ask_failure_rules::classifyDescription;
    EXPECT_EQ(classifyDescription("Network request was CANCELLED"), AskFailure::cancelled);
    EXPECT_EQ(classifyDescription("the request timed out"), AskFailure::timeout);
    EXPECT_EQ(classifyDescription("No OpenAI key"), AskFailure::invalidKey);
    EXPECT_EQ(classifyDescription("Rate limit hit"), AskFailure::rateLimited);
    EXPECT_EQ(classifyDescription("hosted service down"), AskFailure::relayUnavailable);
    EXPECT_EQ(classifyDescription("HTTP 503"), AskFailure::providerUnavailable);
    EXPECT_EQ(classifyDescription("could not decode"), AskFailure::malformedResponse);
    EXPECT_EQ(classifyDescription("Redaction refused"), AskFailure::redactionBlocked);
    EXPECT_EQ(classifyDescription("Check privacy settings"), AskFailure::sourcePolicyBlocked);
    EXPECT_EQ(classifyDescription("context was not assembled"), AskFailure::contextAssemblyFailed);
    EXPECT_EQ(classifyDescription("context missing; memory search broke"), AskFailure::retrievalFailed);
    EXPECT_EQ(classifyDescription("speech engine"), AskFailure::transcriptionFailed);
    EXPECT_EQ(classifyDescription("Tool failed"), AskFailure::toolFailed);
    EXPECT_EQ(classifyDescription("SQLite busy"), AskFailure::databaseFailed);
    EXPECT_EQ(classifyDescription("empty answer"), AskFailure::emptyResponse);
    EXPECT_EQ(classifyDescription("empty"), AskFailure::unknown);
    // The work-limit sentence matches no row.
    EXPECT_EQ(classifyDescription(consumerMessage(AskFailure::workLimitReached)), AskFailure::unknown);
}

TEST(AcceptedAskRequestOutcome, RawValuesAndJson) {
    EXPECT_EQ(toString(AcceptedAskRequestOutcome::cancelled), "cancelled");
    EXPECT_EQ(acceptedAskRequestOutcomeFromString("done"), AcceptedAskRequestOutcome::done);
    EXPECT_EQ(acceptedAskRequestOutcomeFromString("Done"), std::nullopt);
    EXPECT_EQ(nlohmann::json(AcceptedAskRequestOutcome::pending).dump(), "\"pending\"");
    EXPECT_EQ(nlohmann::json("failed").get<AcceptedAskRequestOutcome>(), AcceptedAskRequestOutcome::failed);
    EXPECT_ANY_THROW(nlohmann::json("lost").get<AcceptedAskRequestOutcome>());
}

} // namespace
} // namespace vesk::kit
