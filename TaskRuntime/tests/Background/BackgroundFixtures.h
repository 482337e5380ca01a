#pragma once

// Records of background reasoning jobs with every field filled, shared by
// the coding, view and store tests.

#include "Base/Json/Coding.h"
#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include <ostream>
#include <string_view>

namespace vesk::tasks {

// Failures print records as their stored JSON.
inline void PrintTo(const BackgroundReasoningJob& job, std::ostream* os) { *os << encodeBackgroundJob(job); }
inline void PrintTo(const BackgroundDeliverable& deliverable, std::ostream* os) {
    *os << json::Value(deliverable).dump();
}

} // namespace vesk::tasks

namespace vesk::tasks::testing {

inline UUID uuid(std::string_view text) { return UUID::fromString(text).value(); }

inline const UUID kJobID = uuid("0A1B2C3D-0000-4000-8000-0000000000AA");
inline const UUID kSlotID = uuid("5107AAAA-0000-4000-8000-000000000001");
inline const UUID kSnapshotID = uuid("6F1C2B8E-0000-4000-8000-000000000001");

inline BackgroundArtifactStageReceipt fullStageReceipt() {
    return {.directoryIdentity = "16777220:42",
            .fileName = ".stage-1",
            .fileIdentity = "16777220:43",
            .expectedByteCount = 1024,
            .expectedSHA256 = "abc"};
}

inline BackgroundSourceSnapshot fullSnapshot() {
    return {.id = kSnapshotID,
            .capturedAt = Date::fromReferenceSeconds(700000000.5),
            .appBundleID = "com.example.browser",
            .appName = "Browser",
            .windowTitle = "Prices",
            .url = "https://example.org/prices",
            .text = "Visible",
            .coverage = BackgroundSourceSnapshot::Coverage::truncatedVisibleExcerpt,
            .cloudPolicySHA256 = "abc"};
}

inline BackgroundDeliverable fullDeliverable() {
    using D = BackgroundDeliverable;
    return {.id = "d-1",
            .kind = D::Kind::presentation,
            .datasetID = "ds-0",
            .validationRequirements = {D::Validation::structure, D::Validation::chart},
            .status = D::Status::intended,
            .fileName = "Deck.pptx",
            .sha256 = "abc",
            .directoryPath = "/home/user/Documents",
            .directoryIdentity = "16777220:42",
            .path = "/home/user/Documents/Deck.pptx",
            .externalID = "note-1",
            .error = "Check the folder.",
            .openWhenFinished = true,
            .automaticOpenAttempted = true,
            .dependsOn = std::vector<std::string>{"d-0"},
            .stageReceipt = fullStageReceipt(),
            .reconcileOnly = false,
            .title = "Deck",
            .contentBrief = "Five slides",
            .datasetIDs = std::vector<std::string>{"ds-1"},
            .language = "nb",
            .maximumSlides = 8,
            .exactSlides = 5,
            .rendererVersion = 4,
            .requiresChart = true,
            .reportDeliverableID = "d-r",
            .payloadSHA256 = "def"};
}

inline BackgroundPublicResearchScope fullScope() {
    return BackgroundPublicResearchScope::make("compare with the national average", "abc", "population",
                                               kSnapshotID, "def", {{"q1", "population Norway"}},
                                               {"https://example.org/stats"});
}

inline BackgroundPublicResearchReceipt fullReceipt() {
    auto receipt = BackgroundPublicResearchReceipt::dispatched(uuid("7E000000-0000-4000-8000-000000000001"),
                                                               BackgroundPublicResearchReceipt::Kind::page,
                                                               "q1", "https://example.org/stats",
                                                               Date::fromReferenceSeconds(700000001));
    receipt.receivedAt = Date::fromReferenceSeconds(700000002.25);
    receipt.status = BackgroundPublicResearchReceipt::Status::received;
    receipt.resultURLs = {"https://example.org/stats"};
    receipt.coverage = "public-page-excerpt";
    receipt.cloudPolicySHA256 = "abc";
    receipt.reservedCharacters = 9000;
    return receipt;
}

inline BackgroundRunBudget fullBudget() {
    auto budget = BackgroundRunBudget::make(uuid("8B000000-0000-4000-8000-000000000001"), "question-1",
                                            Date::fromReferenceSeconds(700000300), 6);
    budget.searches = 3;
    budget.pages = 4;
    budget.pageCharacters = 24000;
    budget.knowledgeLookups = 6;
    budget.knowledgeBytes = 16000;
    budget.activatesOnExecution = true;
    budget.activeSeconds = 300;
    return budget;
}

/// A job with every one of its 59 fields present.
inline BackgroundReasoningJob fullJob() {
    auto job = BackgroundReasoningJob::make(kJobID, "Prices", "Compare prices", "Context", R"({"cloud":true})",
                                            true, Date::fromReferenceSeconds(700000000),
                                            {.threadID = "thread-1",
                                             .requestedSpreadsheet = true,
                                             .requiresChart = true,
                                             .openWhenFinished = true,
                                             .requestedPresentation = true,
                                             .presentationLanguage = "nb",
                                             .maximumPresentationSlides = 8,
                                             .presentationRendererVersion = 3});
    job.updatedAt = Date::fromReferenceSeconds(700000100.125);
    job.revision = 4;
    job.generation = 2;
    job.phase = GeneralTaskPhase::running;
    job.activity = "Reading";
    job.result = "Result";
    job.sourceURLs = {"https://example.org/a"};
    job.error = "Error";
    job.notesDeliveryStarted = true;
    job.notesID = "note-1";
    job.attempts = 2;
    job.spreadsheetPath = "/home/user/Prices.xlsx";
    job.spreadsheetDeliveryStarted = true;
    job.resultReadAt = Date::fromReferenceSeconds(700000200);
    job.spreadsheetJSON = "{}";
    job.automaticOpenAttempted = false;
    job.workNotes = "Notes";
    job.presentationJSON = "[]";
    job.presentationPath = "/home/user/Prices.pptx";
    job.presentationDeliveryStarted = true;
    job.originatingUserRequest = "Compare prices";
    job.handoffAcknowledgement = "Working on it";
    job.originatingTurnAt = Date::fromReferenceSeconds(699999999);
    job.parentRunBudget = fullBudget();
    job.previousBudgetUsage = std::vector<BackgroundBudgetUsage>{{fullBudget(), 2, true}};
    job.parentModelDispatchCount = 1;
    job.parentReadBudgetReserved = true;
    job.billingQuestionAlreadyStarted = false;
    job.deliverables = std::vector<BackgroundDeliverable>{fullDeliverable()};
    job.datasetJSON = "[1]";
    job.sourceSnapshots = std::vector<BackgroundSourceSnapshot>{fullSnapshot()};
    job.snapshotOnly = true;
    job.billingQuestionID = "question-0";
    job.continuationBillingQuestionID = "question-2";
    job.deliverableContractVersion = 2;
    job.allowedPublicSourceURLs = std::vector<std::string>{"https://example.org/stats"};
    job.publicResearchScope = fullScope();
    job.publicResearchReceipts = std::vector<BackgroundPublicResearchReceipt>{fullReceipt()};
    job.publicResearchAuthoritySHA256 = "abc";
    job.sourceProvenanceVersion = 1;
    job.fileNamePolicyVersion = 1;
    job.datasets = std::vector<BackgroundDatasetRecord>{{"ds-1", "Prices", "[1]", std::vector<std::string>{"s"}}};
    job.deliverablePayloads = std::vector<BackgroundDeliverablePayload>{{"d-1", "{}"}};
    job.activeDeliverableID = "d-1";
    return job;
}

/// A new job with nothing but what creation sets.
inline BackgroundReasoningJob newJob(Date now = Date::fromReferenceSeconds(700000000)) {
    return BackgroundReasoningJob::make(kJobID, "Prices", "Compare prices", "Context", "{}", false, now);
}

} // namespace vesk::tasks::testing
