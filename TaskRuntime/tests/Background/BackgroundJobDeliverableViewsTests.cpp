// The uniform deliverable views over the three generations of jobs: legacy
// jobs (derived on every read), frozen lists (contract 1) and collection
// jobs (contract 2).

#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include "Base/Json/Coding.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

using namespace testing;
using D = BackgroundDeliverable;
using Kind = D::Kind;
using Status = D::Status;
using V = D::Validation;

const std::string kIDText = "0A1B2C3D-0000-4000-8000-0000000000AA";

/// A job as an older version wrote it: no deliverable list, no contract
/// version, the single-deliverable fields only (and a lower-case id).
constexpr std::string_view kLegacyJobJson =
    R"({"activity":"Done","attempts":1,"cloudPolicyJSON":"{}","context":"","createdAt":600000000,)"
    R"("deliverToNotes":true,"generation":3,"id":"0a1b2c3d-0000-4000-8000-0000000000aa",)"
    R"("notesDeliveryStarted":true,"phase":"completed","request":"r","revision":7,"sourceURLs":[],)"
    R"("title":"Q3/2024: Prices – Øst","updatedAt":600000100,"result":"Report text",)"
    R"("requestedSpreadsheet":true,"spreadsheetDeliveryStarted":true,"requestedPresentation":true,)"
    R"("presentationPath":"/home/user/Decks/Deck.pptx","requiresChart":true,"openWhenFinished":true,)"
    R"("datasetJSON":"[1]"})";

D legacy(Kind kind, Status status) {
    D d;
    d.id = kIDText + "-" + std::string(toString(kind));
    d.kind = kind;
    d.status = status;
    return d;
}

BackgroundReasoningJob collectionJob() {
    auto job = newJob();
    job.deliverableContractVersion = 2;
    D sheet = D::requested(kJobID, {});
    sheet.id = "sheet";
    sheet.kind = Kind::spreadsheet;
    sheet.datasetIDs = std::vector<std::string>{"ds-1"};
    D deck = sheet;
    deck.id = "deck";
    deck.kind = Kind::presentation;
    deck.requiresChart.reset();
    deck.title.reset();
    deck.validationRequirements = {V::structure, V::chart};
    deck.path = "/home/user/Deck.pptx";
    job.deliverables = std::vector<D>{sheet, deck};
    job.datasets = std::vector<BackgroundDatasetRecord>{{"ds-1", "Prices", "[1,2]", std::nullopt},
                                                         {"ds-2", "Other", "[3]", std::nullopt}};
    job.deliverablePayloads = std::vector<BackgroundDeliverablePayload>{{"deck", R"({"slides":[]})"}};
    // Legacy fields a collection job's views never read.
    job.requestedSpreadsheet = true;
    job.spreadsheetJSON = "legacy";
    job.result = "Result";
    return job;
}

TEST(BackgroundJobDeliverableViewsTest, OlderJobsReadThroughTodaysShape) {
    const auto job = decodeBackgroundJob(kLegacyJobJson);

    D report = legacy(Kind::report, Status::delivered);
    report.validationRequirements = {V::structure};
    D sheet = legacy(Kind::spreadsheet, Status::uncertain);
    sheet.datasetID = kIDText + "-data-v1";
    sheet.validationRequirements = {V::structure, V::sourceReferences, V::numerical, V::chart};
    sheet.fileName = "Q3_2024_ Prices _ Øst - " + kIDText + ".xlsx";
    sheet.reconcileOnly = true;
    sheet.openWhenFinished = true;
    D deck = legacy(Kind::presentation, Status::delivered);
    deck.datasetID = kIDText + "-data-v1";
    deck.validationRequirements = {V::structure, V::sourceReferences, V::sharedDataset, V::numerical, V::chart};
    deck.path = "/home/user/Decks/Deck.pptx";
    deck.fileName = "Deck.pptx";
    deck.openWhenFinished = false;  // only the spreadsheet opens when both are wanted
    D notes = legacy(Kind::notes, Status::uncertain);
    notes.validationRequirements = {V::structure};

    EXPECT_EQ(job.effectiveDeliverables(), (std::vector<D>{report, sheet, deck, notes}));
    EXPECT_EQ(job.effectiveDatasets(),
              (std::vector<BackgroundDatasetRecord>{{kIDText + "-data-v1", job.title, "[1]", std::nullopt}}));
    EXPECT_EQ(job.payload(kIDText + "-spreadsheet"), (BackgroundDeliverablePayload{kIDText + "-spreadsheet", "[1]"}));
    EXPECT_EQ(job.payload(kIDText + "-report")->json, R"({"text":"Report text"})");
    EXPECT_TRUE(job.filePayloadFrozen(Kind::spreadsheet));
    EXPECT_TRUE(job.reportPayloadFrozen());
    EXPECT_FALSE(job.allDeliverablesVerified());
    // Reading rewrites nothing: the stored shape stays without a list.
    EXPECT_FALSE(json::Value(job).contains("deliverables"));
    EXPECT_FALSE(job.deliverableContractVersion);
}

TEST(BackgroundJobDeliverableViewsTest, LegacyReportIsDeliveredOnlyWithAResultAndABegunDelivery) {
    struct Row {
        std::optional<std::string> result;
        GeneralTaskPhase phase;
        bool notesStarted;
        std::optional<bool> spreadsheetStarted;
        std::optional<bool> presentationStarted;
        Status expected;
    };
    using P = GeneralTaskPhase;
    const std::vector<Row> rows = {
        {"R", P::running, false, std::nullopt, std::nullopt, Status::requested},
        {"R", P::partiallyCompleted, false, std::nullopt, std::nullopt, Status::delivered},
        {"R", P::completed, false, std::nullopt, std::nullopt, Status::delivered},
        {"R", P::running, true, std::nullopt, std::nullopt, Status::delivered},
        {"R", P::running, false, true, std::nullopt, Status::delivered},
        {"R", P::running, false, std::nullopt, true, Status::delivered},
        {"R", P::running, false, false, false, Status::requested},
        {"", P::completed, true, true, true, Status::requested},
        {std::nullopt, P::completed, false, std::nullopt, std::nullopt, Status::requested},
    };
    for (const auto& row : rows) {
        auto job = newJob();
        job.result = row.result;
        job.phase = row.phase;
        job.notesDeliveryStarted = row.notesStarted;
        job.spreadsheetDeliveryStarted = row.spreadsheetStarted;
        job.presentationDeliveryStarted = row.presentationStarted;
        const auto list = job.effectiveDeliverables();
        ASSERT_EQ(list.size(), 1u) << "only the report is wanted";
        EXPECT_EQ(list[0].status, row.expected) << toString(row.phase);
    }
}

TEST(BackgroundJobDeliverableViewsTest, LegacyFileNamesKeepLettersNumbersSpacesAndHyphens) {
    struct Row {
        std::string title;
        Kind kind;
        std::string stem;
    };
    const std::vector<Row> rows = {
        {"Q3/2024: Prices – Øst-Ådal", Kind::spreadsheet, "Q3_2024_ Prices _ Øst-Ådal"},
        {"Cafe\xCC\x81 \xD9\xA3 \xE6\x97\xA5\xE6\x9C\xAC!", Kind::presentation, "Cafe\xCC\x81 \xD9\xA3 \xE6\x97\xA5\xE6\x9C\xAC_"},
        {std::string(100, 'a'), Kind::spreadsheet, std::string(80, 'a')},
        {[] {
             std::string title;
             for (int i = 0; i < 90; ++i) title += "e\xCC\x81";
             return title;
         }(),
         Kind::spreadsheet,
         [] {
             std::string stem;
             for (int i = 0; i < 80; ++i) stem += "e\xCC\x81";
             return stem;
         }()},
        {"", Kind::spreadsheet, ""},
    };
    for (const auto& row : rows) {
        auto job = newJob();
        job.title = row.title;
        const bool sheet = row.kind == Kind::spreadsheet;
        (sheet ? job.requestedSpreadsheet : job.requestedPresentation) = true;
        (sheet ? job.spreadsheetDeliveryStarted : job.presentationDeliveryStarted) = true;
        const auto d = job.deliverable(kIDText + "-" + std::string(toString(row.kind)));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->fileName, row.stem + " - " + kIDText + (sheet ? ".xlsx" : ".pptx"));
        EXPECT_EQ(d->status, Status::uncertain);
        EXPECT_EQ(d->reconcileOnly, true);
        EXPECT_FALSE(d->path);
    }
}

TEST(BackgroundJobDeliverableViewsTest, AStoredEmptyListDerivesNothing) {
    auto job = newJob();
    job.requestedSpreadsheet = true;
    job.deliverToNotes = true;
    job.deliverables = std::vector<D>{};
    EXPECT_TRUE(job.effectiveDeliverables().empty());
    for (const Kind kind : {Kind::report, Kind::spreadsheet, Kind::presentation, Kind::notes, Kind::word}) {
        EXPECT_FALSE(job.wants(kind));
    }
    EXPECT_FALSE(job.allDeliverablesVerified());
}

TEST(BackgroundJobDeliverableViewsTest, LegacyPayloadsComeFromTheLegacyFields) {
    auto job = newJob();
    const std::string reportID = kIDText + "-report";
    EXPECT_FALSE(job.payload(reportID)) << "no result yet";
    job.result = "";
    EXPECT_EQ(job.payload(reportID), (BackgroundDeliverablePayload{reportID, R"({"text":""})"}));
    job.result = "say \"hi\"\\ now\n1/2";
    const auto report = job.payload(reportID);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->json, R"({"text":"say \"hi\"\\ now\n1\/2"})");
    EXPECT_EQ(json::parse(report->json).at("text"), *job.result);
    EXPECT_FALSE(job.payload("unknown"));

    job.deliverableContractVersion = 1;
    D word = legacy(Kind::word, Status::validated);
    job.deliverables = std::vector<D>{word};
    EXPECT_FALSE(job.payload(word.id)) << "a word document has no legacy payload";
}

TEST(BackgroundJobDeliverableViewsTest, CollectionPayloadsAndDatasetsAreTheStoredLists) {
    auto job = collectionJob();
    EXPECT_TRUE(job.isCollectionContract());
    EXPECT_EQ(job.payload("deck"), (BackgroundDeliverablePayload{"deck", R"({"slides":[]})"}));
    EXPECT_FALSE(job.payload("sheet")) << "never built from the legacy fields";
    EXPECT_EQ(job.effectiveDatasets(), *job.datasets);
    EXPECT_EQ(job.dataset("ds-2")->canonicalJSON, "[3]");
    EXPECT_FALSE(job.dataset(job.datasetID()));
    job.datasets.reset();
    EXPECT_TRUE(job.effectiveDatasets().empty());
}

TEST(BackgroundJobDeliverableViewsTest, ProjectionDescribesOneCollectionDeliverable) {
    const auto job = collectionJob();
    EXPECT_FALSE(job.projecting("missing"));

    const auto deck = job.projecting("deck");
    ASSERT_TRUE(deck);
    auto expected = job;
    expected.activeDeliverableID = "deck";
    expected.spreadsheetJSON.reset();
    expected.presentationJSON = R"({"slides":[]})";
    expected.datasetJSON = "[1,2]";
    expected.requiresChart = true;  // from the chart check
    expected.presentationRendererVersion = 3;
    expected.presentationPath = "/home/user/Deck.pptx";
    expected.requestedSpreadsheet = false;
    expected.requestedPresentation = true;
    EXPECT_EQ(*deck, expected);

    auto twoSets = job;
    twoSets.updateDeliverable("sheet", [](D& d) {
        d.datasetIDs = std::vector<std::string>{"ds-1", "ds-2"};
        d.title = "Sheet";
        d.rendererVersion = 5;
    });
    const auto sheet = twoSets.projecting("sheet");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->datasetJSON);
    EXPECT_FALSE(sheet->spreadsheetJSON) << "no payload stored for it";
    EXPECT_EQ(sheet->title, "Sheet");
    EXPECT_EQ(sheet->presentationRendererVersion, 5);
    EXPECT_EQ(sheet->requiresChart, false);

    auto legacyJob = newJob();
    EXPECT_EQ(legacyJob.projecting(kIDText + "-report"), legacyJob);
}

TEST(BackgroundJobDeliverableViewsTest, UpdatesFreezeLegacyListsAndLeaveCollectionsToTheirIDs) {
    const auto collection = collectionJob();
    auto untouched = collection;
    untouched.updateDeliverable(Kind::spreadsheet, [](D& d) { d.status = Status::failed; });
    EXPECT_EQ(untouched, collection);
    untouched.updateDeliverable("sheet", [](D& d) { d.status = Status::failed; });
    EXPECT_EQ(untouched.deliverable("sheet")->status, Status::failed);
    EXPECT_EQ(untouched.deliverableContractVersion, 2);

    auto job = newJob();
    bool called = false;
    job.updateDeliverable(Kind::spreadsheet, [&](D&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(job.deliverableContractVersion, 1);
    EXPECT_EQ(job.deliverables, newJob().effectiveDeliverables());

    job.updateDeliverable(Kind::report, [](D& d) { d.status = Status::validated; });
    job.requestedSpreadsheet = true;  // the frozen list no longer follows the legacy fields
    ASSERT_EQ(job.effectiveDeliverables().size(), 1u);
    EXPECT_EQ(job.effectiveDeliverables()[0].status, Status::validated);
}

TEST(BackgroundJobDeliverableViewsTest, SetPayloadReplacesBySameID) {
    auto job = newJob();
    job.setPayload({"a", "1"});
    job.setPayload({"b", "2"});
    job.setPayload({"a", "3"});
    EXPECT_EQ(job.deliverablePayloads,
              (std::vector<BackgroundDeliverablePayload>{{"a", "3"}, {"b", "2"}}));
}

TEST(BackgroundJobDeliverableViewsTest, FrozenPayloadPredicates) {
    auto job = newJob();
    job.deliverableContractVersion = 1;
    D sheet = legacy(Kind::spreadsheet, Status::validated);
    sheet.datasetIDs = std::vector<std::string>{"ds-1"};
    sheet.payloadSHA256 = "abc";
    job.deliverables = std::vector<D>{legacy(Kind::report, Status::validated), sheet};
    EXPECT_FALSE(job.filePayloadFrozen(Kind::spreadsheet)) << "a payload digest alone pins no file";
    EXPECT_TRUE(job.datasetIsFrozen("ds-1")) << "but it freezes the data set";
    EXPECT_FALSE(job.datasetIsFrozen("ds-2"));
    EXPECT_FALSE(job.hasFrozenFilePayload());
    EXPECT_FALSE(job.reportPayloadFrozen());

    job.updateDeliverable(Kind::spreadsheet, [](D& d) { d.stageReceipt = fullStageReceipt(); });
    EXPECT_TRUE(job.filePayloadFrozen(Kind::spreadsheet));
    EXPECT_TRUE(job.hasFrozenFilePayload());
    EXPECT_TRUE(job.reportPayloadFrozen());
    EXPECT_FALSE(job.filePayloadFrozen(Kind::report));
    EXPECT_FALSE(job.filePayloadFrozen(Kind::word));

    auto started = newJob();
    started.presentationDeliveryStarted = true;
    started.deliverables = std::vector<D>{};
    EXPECT_TRUE(started.filePayloadFrozen(Kind::presentation)) << "the legacy flag still counts";
    auto noted = newJob();
    noted.notesID = "note";
    EXPECT_TRUE(noted.reportPayloadFrozen());
}

TEST(BackgroundJobDeliverableViewsTest, AllVerifiedNeedsEveryDeliverableDelivered) {
    auto job = newJob();
    job.deliverables = std::vector<D>{legacy(Kind::report, Status::delivered), legacy(Kind::notes, Status::delivered)};
    EXPECT_TRUE(job.allDeliverablesVerified());
    job.deliverables->back().status = Status::uncertain;
    EXPECT_FALSE(job.allDeliverablesVerified());
}

} // namespace
} // namespace vesk::tasks
