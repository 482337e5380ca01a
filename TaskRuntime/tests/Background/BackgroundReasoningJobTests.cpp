#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingChecks.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::RejectedValue;
using json::testing::req;
using Case = json::JsonError::Case;
using namespace testing;

constexpr std::string_view kNewJobJson =
    R"({"activity":"Queued","attempts":0,"cloudPolicyJSON":"{}","context":"Context","createdAt":700000000,)"
    R"("deliverToNotes":false,"generation":1,"id":"0A1B2C3D-0000-4000-8000-0000000000AA",)"
    R"("notesDeliveryStarted":false,"phase":"queued","request":"Compare prices","revision":1,"sourceURLs":[],)"
    R"("title":"Prices","updatedAt":700000000})";

std::vector<KeyExpectation> jobKeys() {
    return {req("id"),
            req("title"),
            req("request"),
            req("context"),
            req("cloudPolicyJSON"),
            req("deliverToNotes"),
            req("createdAt"),
            req("updatedAt"),
            req("revision"),
            req("generation"),
            req("phase"),
            req("activity"),
            opt("result"),
            req("sourceURLs"),
            opt("error"),
            req("notesDeliveryStarted"),
            opt("notesID"),
            req("attempts"),
            opt("threadID"),
            opt("requestedSpreadsheet"),
            opt("spreadsheetPath"),
            opt("spreadsheetDeliveryStarted"),
            opt("resultReadAt"),
            opt("spreadsheetJSON"),
            opt("requiresChart"),
            opt("openWhenFinished"),
            opt("automaticOpenAttempted"),
            opt("workNotes"),
            opt("requestedPresentation"),
            opt("presentationJSON"),
            opt("presentationPath"),
            opt("presentationDeliveryStarted"),
            opt("presentationLanguage"),
            opt("maximumPresentationSlides"),
            opt("presentationRendererVersion"),
            opt("originatingUserRequest"),
            opt("handoffAcknowledgement"),
            opt("originatingTurnAt"),
            opt("parentRunBudget"),
            opt("previousBudgetUsage"),
            opt("parentModelDispatchCount"),
            opt("parentReadBudgetReserved"),
            opt("billingQuestionAlreadyStarted"),
            opt("deliverables"),
            opt("datasetJSON"),
            opt("sourceSnapshots"),
            opt("snapshotOnly"),
            opt("billingQuestionID"),
            opt("continuationBillingQuestionID"),
            opt("deliverableContractVersion"),
            opt("allowedPublicSourceURLs"),
            opt("publicResearchScope"),
            opt("publicResearchReceipts"),
            opt("publicResearchAuthoritySHA256"),
            opt("sourceProvenanceVersion"),
            opt("fileNamePolicyVersion"),
            opt("datasets"),
            opt("deliverablePayloads"),
            opt("activeDeliverableID")};
}

TEST(BackgroundReasoningJobCodingTest, EveryFieldRoundTripsPresentAndAbsent) {
    const BackgroundReasoningJob full = fullJob();
    const std::string stored = encodeBackgroundJob(full);
    EXPECT_EQ(decodeBackgroundJob(stored), full);
    EXPECT_EQ(json::parse(stored).size(), 59u);
    // Dates inside nested records and the job's own count from 2001, "/" escaped.
    EXPECT_NE(stored.find(R"("updatedAt":700000100.125)"), std::string::npos);
    EXPECT_NE(stored.find(R"("sourceURLs":["https:\/\/example.org\/a"])"), std::string::npos);

    EXPECT_EQ(encodeBackgroundJob(newJob()), kNewJobJson);
    EXPECT_EQ(decodeBackgroundJob(kNewJobJson), newJob());
}

TEST(BackgroundReasoningJobCodingTest, ReadsEveryKeyByItsRule) {
    json::testing::expectKeyRules(fullJob(), jobKeys());
    json::testing::expectFieldList<BackgroundReasoningJob>(jobKeys());
}

TEST(BackgroundReasoningJobCodingTest, RejectsMalformedRequiredAndNestedValues) {
    json::testing::expectRejectedValues(
        fullJob(),
        std::vector<RejectedValue>{
            {"phase", "Queued", Case::dataCorrupted, "phase",
             "Cannot initialize GeneralTaskPhase from invalid String value Queued"},
            {"id", "0a1b2c3d", Case::dataCorrupted, "id", "Attempted to decode UUID from invalid UUID string."},
            {"revision", -1, Case::dataCorrupted, "revision", "Parsed JSON number <-1> does not fit in UInt64."},
            {"attempts", 1.5, Case::dataCorrupted, "attempts", "Parsed JSON number <1.5> does not fit in Int64."},
            {"deliverables", json::Value::array({json::Value{{"id", "d"}}}), Case::keyNotFound, "deliverables[0]",
             "No value associated with key \"kind\"."},
            {"publicResearchReceipts", json::Value::array({json::Value(fullReceipt())}).patch(json::Value::array(
                                           {json::Value{{"op", "replace"}, {"path", "/0/kind"}, {"value", "image"}}})),
             Case::dataCorrupted, "publicResearchReceipts[0].kind",
             "Cannot initialize Kind from invalid String value image"},
        });
}

TEST(BackgroundReasoningJobCodingTest, NullReadsAsAbsentAndUnknownKeysAreDropped) {
    json::Value document = json::parse(kNewJobJson);
    document["phase"] = "queued";
    document["result"] = nullptr;
    document["futureField"] = "kept nowhere";
    const auto job = json::decode<BackgroundReasoningJob>(document);
    EXPECT_FALSE(job.result);
    EXPECT_EQ(encodeBackgroundJob(job), kNewJobJson);
}

TEST(BackgroundReasoningJobTest, CreationSetsTheDefaultsOfANewJob) {
    const Date now = Date::fromReferenceSeconds(700000000.75);
    BackgroundReasoningJob::Options options;
    options.threadID = "thread";
    options.requestedPresentation = false;
    const auto job = BackgroundReasoningJob::make(kJobID, "T", "R", "C", "{}", true, now, options);
    EXPECT_EQ(job.createdAt, now);
    EXPECT_EQ(job.updatedAt, now);
    EXPECT_EQ(job.revision, 1u);
    EXPECT_EQ(job.generation, 1u);
    EXPECT_EQ(job.phase, GeneralTaskPhase::queued);
    EXPECT_EQ(job.activity, "Queued");
    EXPECT_EQ(job.attempts, 0);
    EXPECT_EQ(job.threadID, "thread");
    EXPECT_EQ(job.requestedPresentation, false);
    EXPECT_FALSE(job.requestedSpreadsheet);
    const json::Value encoded(job);
    EXPECT_EQ(encoded.at("createdAt"), encoded.at("updatedAt"));
    EXPECT_EQ(encoded.size(), 17u);  // the 15 required keys, threadID and requestedPresentation
}

TEST(BackgroundReasoningJobTest, EffectiveBillingQuestionFollowsItsPrecedence) {
    struct Row {
        std::optional<std::string> continuation;
        bool budget;
        std::optional<std::string> own;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"continuation", true, "own", "continuation"},
        {std::nullopt, true, "own", "question-1"},
        {std::nullopt, false, "own", "own"},
        {std::nullopt, false, std::nullopt, "0A1B2C3D-0000-4000-8000-0000000000AA"},
    };
    for (const auto& row : rows) {
        auto job = newJob();
        job.continuationBillingQuestionID = row.continuation;
        if (row.budget) job.parentRunBudget = fullBudget();
        job.billingQuestionID = row.own;
        EXPECT_EQ(job.effectiveBillingQuestionID(), row.expected);
    }
}

TEST(BackgroundReasoningJobTest, EqualityComparesEveryField) {
    auto other = fullJob();
    EXPECT_EQ(other, fullJob());
    other.workNotes = "Other notes";
    EXPECT_NE(other, fullJob());
    other = fullJob();
    other.previousBudgetUsage->front().budget.deadline = Date::fromReferenceSeconds(1);
    EXPECT_NE(other, fullJob());
}

} // namespace
} // namespace vesk::tasks
