// Deliverables, their payloads and what binds a delivery: derived ids, the
// frozen-content rule, payload digests, and stage receipts and prepared
// artifacts agreeing with what a deliverable pinned.

#include "TaskRuntime/Background/BackgroundDeliverable.h"
#include "TaskRuntime/Background/BackgroundPayloads.h"

#include "Base/Json/Coding.h"
#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::tasks {
namespace {

using namespace testing;
using D = BackgroundDeliverable;
using Kind = D::Kind;
using Status = D::Status;

const std::string kEmptySHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(BackgroundDeliverableTest, DerivedIDsNameTheTaskInUpperCase) {
    const UUID lower = UUID::fromString("0a1b2c3d-0000-4000-8000-0000000000aa").value();
    D::Values values;
    values.kind = Kind::spreadsheet;
    const D general = D::make(lower, values);
    EXPECT_EQ(general.id, "0A1B2C3D-0000-4000-8000-0000000000AA-spreadsheet");
    EXPECT_EQ(general.id.size(), 48u);
    values.id = "given";
    values.status = Status::delivered;
    values.path = "/out/Prices.xlsx";
    const D given = D::make(lower, values);
    EXPECT_EQ(given.id, "given");
    EXPECT_EQ(given.status, Status::delivered);
    EXPECT_EQ(given.path, "/out/Prices.xlsx");
    EXPECT_FALSE(given.dependsOn);
    EXPECT_FALSE(given.payloadSHA256);

    D::Slot slot;
    slot.slotID = kSlotID;
    slot.kind = Kind::word;
    slot.title = "Report";
    slot.dependsOn = {"other"};
    const D requested = D::requested(kJobID, slot);
    EXPECT_EQ(requested.id, "0A1B2C3D-0000-4000-8000-0000000000AA-delivery-5107AAAA-0000-4000-8000-000000000001");
    EXPECT_EQ(requested.status, Status::requested);
    EXPECT_EQ(requested.requiresChart, false) << "present, never absent";
    EXPECT_FALSE(requested.automaticOpenAttempted);
    EXPECT_FALSE(requested.payloadSHA256);
    EXPECT_EQ(requested.dependsOn, std::vector<std::string>{"other"});
    EXPECT_EQ(requested.datasetIDs, std::vector<std::string>{});

    const auto dataset = BackgroundDatasetRecord::forSlot(lower, kSlotID, "Prices");
    EXPECT_EQ(dataset.id, "0A1B2C3D-0000-4000-8000-0000000000AA-dataset-5107AAAA-0000-4000-8000-000000000001");
    EXPECT_EQ(BackgroundDatasetRecord::forSlot(lower, kSlotID, "Other").id, dataset.id);
}

TEST(BackgroundDeliverableTest, ReferencedDatasetsPreferTheListEvenWhenEmpty) {
    D d;
    EXPECT_TRUE(d.referencedDatasetIDs().empty());
    d.datasetID = "legacy";
    EXPECT_EQ(d.referencedDatasetIDs(), std::vector<std::string>{"legacy"});
    d.datasetIDs = std::vector<std::string>{};
    EXPECT_TRUE(d.referencedDatasetIDs().empty());
}

TEST(BackgroundDeliverableTest, FrozenContentByKindAndPinnedFields) {
    struct Row {
        const char* name;
        Kind kind;
        std::function<void(D&)> set;
        bool frozen;
    };
    const std::vector<Row> rows = {
        {"report delivered with a file digest", Kind::report,
         [](D& d) {
             d.status = Status::delivered;
             d.sha256 = "abc";
         },
         false},
        {"report with a payload digest", Kind::report, [](D& d) { d.payloadSHA256 = ""; }, true},
        {"spreadsheet delivered with a file digest", Kind::spreadsheet,
         [](D& d) {
             d.status = Status::delivered;
             d.sha256 = "abc";
         },
         true},
        {"word validated", Kind::word, [](D& d) { d.status = Status::validated; }, false},
        {"word failed", Kind::word, [](D& d) { d.status = Status::failed; }, false},
        {"word uncertain", Kind::word, [](D& d) { d.status = Status::uncertain; }, true},
        {"word intended", Kind::word, [](D& d) { d.status = Status::intended; }, true},
        {"notes with an empty external id", Kind::notes, [](D& d) { d.externalID = ""; }, true},
        {"presentation with a stage", Kind::presentation, [](D& d) { d.stageReceipt = fullStageReceipt(); }, true},
        {"presentation with a path", Kind::presentation, [](D& d) { d.path = "/p"; }, true},
        {"spreadsheet with a payload digest", Kind::spreadsheet, [](D& d) { d.payloadSHA256 = "abc"; }, true},
    };
    for (const auto& row : rows) {
        D d;
        d.kind = row.kind;
        row.set(d);
        EXPECT_EQ(d.payloadIsFrozen(), row.frozen) << row.name;
    }
}

TEST(BackgroundDeliverableTest, OnlyDeliveredIsVerified) {
    for (const Status status : {Status::requested, Status::validated, Status::intended, Status::delivered,
                                Status::failed, Status::uncertain}) {
        D d;
        d.status = status;
        EXPECT_EQ(d.isVerified(), status == Status::delivered) << toString(status);
    }
}

TEST(BackgroundDeliverableTest, ReconcileOnlyAbsentIsLeftOutNotWrittenFalse) {
    D d;
    EXPECT_FALSE(json::Value(d).contains("reconcileOnly"));
    json::Value withNull = json::Value(fullDeliverable());
    withNull["stageReceipt"] = nullptr;
    const D read = json::decode<D>(withNull);
    EXPECT_FALSE(read.stageReceipt);
    EXPECT_FALSE(json::Value(read).contains("stageReceipt"));
}

TEST(BackgroundPayloadTest, DigestCoversTheJSONTextAlone) {
    const BackgroundDeliverablePayload a{"a", R"({"x":1,"y":2})"};
    const BackgroundDeliverablePayload b{"b", R"({"x":1,"y":2})"};
    EXPECT_EQ(a.sha256(), b.sha256());
    EXPECT_NE(a.sha256(), (BackgroundDeliverablePayload{"a", R"({"x":1,"y":3})"}.sha256()));
    EXPECT_NE(a.sha256(), (BackgroundDeliverablePayload{"a", R"({"y":2,"x":1})"}.sha256()));
    EXPECT_EQ(a.sha256(), sha256Hex(a.json));
    EXPECT_EQ((BackgroundDeliverablePayload{"a", ""}.sha256()), kEmptySHA256);
}

TEST(BackgroundPayloadTest, TextPayloadEncodesSortedCompactWithEscapedSlashes) {
    const std::string text = "a \"quote\", a \\ backslash,\na line break, a / slash, \x01 and \xC3\xA6";
    const std::string encoded = BackgroundTextPayload{text}.encoded();
    EXPECT_EQ(encoded, R"({"text":"a \"quote\", a \\ backslash,\na line break, a \/ slash, \u0001 and )"
                       "\xC3\xA6\"}");
    EXPECT_EQ(json::parse(encoded).at("text"), text);
}

TEST(BackgroundArtifactStageTest, PreparedArtifactDigestsItsBytes) {
    const BackgroundPreparedArtifact empty({}, "Empty.xlsx", std::nullopt, std::nullopt, std::nullopt, false,
                                           std::nullopt);
    EXPECT_EQ(empty.sha256, kEmptySHA256);
    const BackgroundPreparedArtifact abc({'a', 'b', 'c'}, "Prices.xlsx", "/out", "1:2", std::nullopt, false, "d-1");
    EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BackgroundArtifactStageTest, AReceiptFitsOnlyTheBytesItDescribes) {
    const BackgroundPreparedArtifact artifact({'a', 'b', 'c'}, "Prices.xlsx", "/out", "1:2", std::nullopt, false,
                                              std::nullopt);
    BackgroundArtifactStageReceipt receipt{"1:3", ".stage", "1:4", 3, artifact.sha256};
    EXPECT_TRUE(receipt.fits(artifact));
    receipt.expectedByteCount = 4;
    EXPECT_FALSE(receipt.fits(artifact));
    receipt.expectedByteCount = 3;
    receipt.expectedSHA256 = kEmptySHA256;
    EXPECT_FALSE(receipt.fits(artifact));

    auto other = fullStageReceipt();
    other.fileIdentity = "16777220:99";
    EXPECT_NE(other, fullStageReceipt());
}

TEST(BackgroundArtifactStageTest, PinnedValuesBindEveryLaterAttempt) {
    const auto receipt = fullStageReceipt();
    auto artifact = [&](std::string name, std::optional<std::string> path, std::optional<std::string> identity,
                        std::optional<BackgroundArtifactStageReceipt> stage, bool reconcileOnly) {
        return BackgroundPreparedArtifact({'a', 'b', 'c'}, std::move(name), std::move(path), std::move(identity),
                                          std::move(stage), reconcileOnly, "d-1");
    };
    const auto matching = artifact("Prices.xlsx", "/out", "1:2", receipt, true);

    D pinned;
    pinned.kind = Kind::spreadsheet;
    EXPECT_TRUE(pinned.admits(matching)) << "nothing pinned binds nothing";
    pinned.fileName = "Prices.xlsx";
    pinned.sha256 = matching.sha256;
    pinned.directoryPath = "/out";
    pinned.directoryIdentity = "1:2";
    pinned.stageReceipt = receipt;
    pinned.reconcileOnly = true;
    EXPECT_TRUE(pinned.admits(matching));

    auto changed = receipt;
    changed.fileIdentity = "1:9";
    struct Row {
        const char* name;
        BackgroundPreparedArtifact offered;
    };
    const std::vector<Row> refused = {
        {"another name", artifact("Other.xlsx", "/out", "1:2", receipt, true)},
        {"other bytes", BackgroundPreparedArtifact({'x'}, "Prices.xlsx", "/out", "1:2", receipt, true, "d-1")},
        {"no directory path", artifact("Prices.xlsx", std::nullopt, "1:2", receipt, true)},
        {"another directory", artifact("Prices.xlsx", "/elsewhere", "1:2", receipt, true)},
        {"a replaced directory", artifact("Prices.xlsx", "/out", "1:3", receipt, true)},
        {"no stage", artifact("Prices.xlsx", "/out", "1:2", std::nullopt, true)},
        {"another stage", artifact("Prices.xlsx", "/out", "1:2", changed, true)},
        {"a writing attempt", artifact("Prices.xlsx", "/out", "1:2", receipt, false)},
    };
    for (const auto& row : refused) EXPECT_FALSE(pinned.admits(row.offered)) << row.name;
}

} // namespace
} // namespace vesk::tasks
