#include "Base/Text/Characters.h"
#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"
#include "Platform/Process/WorkerLaunch.h"

#include "DocumentRuntime/tests/WorkbookTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

platform::WorkerLaunchResult exchange(const std::string& request, const char* executable = VESK_WORKER_PATH) {
    platform::WorkerLaunchRequest launch;
    launch.executable = executable;
    launch.request = request;
    launch.environment = {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}};
    launch.maximumReplyBytes = DocumentWorkerWire::maximumMessageBytes;
    return platform::launchWorker(launch);
}

DocumentWorkerRequest requestFor(DocumentWorkerRequest::Operation operation, crypto::Bytes data) {
    DocumentWorkerRequest request;
    request.operation = operation;
    request.data = std::move(data);
    request.sourceName = "/home/u/workbook-1900.xlsx";
    return request;
}

TEST(DocumentWorkerProcess, InspectsOverASocketPair) {
    auto request = requestFor(DocumentWorkerRequest::Operation::inspect, testing::fixture("workbook-1900.xlsx"));
    request.title = "ignored";
    const auto result = exchange(encodeMessage(request));
    ASSERT_EQ(result.exitCode, 0);
    const DocumentWorkerResponse response = decodeResponse(result.reply);
    ASSERT_TRUE(response.inspection);
    EXPECT_EQ(response.inspection->sourceName, "workbook-1900.xlsx");
    EXPECT_FALSE(response.table || response.document || response.validation || response.error);
}

TEST(DocumentWorkerProcess, CreatesAWordDocumentWithItsTable) {
    auto request = requestFor(DocumentWorkerRequest::Operation::create, testing::fixture("workbook-1900.xlsx"));
    request.selection = TableSelection("Data", "A1:C4", true, false, false);
    request.format = DocumentFormat::docx;
    request.title = "Fruit";
    request.chart = ChartSelection(0, 2, "");  // ignored for a Word document
    const auto result = exchange(encodeMessage(request));
    ASSERT_EQ(result.exitCode, 0);
    const DocumentWorkerResponse response = decodeResponse(result.reply);
    ASSERT_FALSE(response.error) << *response.error;
    ASSERT_TRUE(response.table && response.document);
    EXPECT_TRUE(response.document->validation.sourceValuesVerified);
    EXPECT_FALSE(response.inspection || response.validation);
}

TEST(DocumentWorkerProcess, MissingFieldsAnswerWithTheEngineMessage) {
    auto create = requestFor(DocumentWorkerRequest::Operation::create, {});
    create.selection = TableSelection("Data", "A1:B2", true, false, false);
    create.format = DocumentFormat::docx;
    const auto result = exchange(encodeMessage(create));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(decodeResponse(result.reply).error,
              DocumentWorkerResponse({}, {}, {}, {}, "The selected table cannot be used: The document plan is incomplete.").error);

    const auto validate = exchange(encodeMessage(requestFor(DocumentWorkerRequest::Operation::validate, {})));
    EXPECT_EQ(decodeResponse(validate.reply).error,
              "The generated document did not pass validation: Missing document format.");
}

TEST(DocumentWorkerProcess, LongErrorsAreCutTo500Characters) {
    testing::TestWorkbook book;
    book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"" + std::string(600, 'x') + "\"><v>1</v></c></row>";
    auto request = requestFor(DocumentWorkerRequest::Operation::extract, book.bytes());
    request.selection = TableSelection("Data", "A1", false, false, false);
    const auto result = exchange(encodeMessage(request));
    ASSERT_EQ(result.exitCode, 0);
    const auto error = decodeResponse(result.reply).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(text::characterCount(*error), 500u);
    EXPECT_NE(error->find("cell type xxx"), std::string::npos);
}

TEST(DocumentWorkerProcess, UnreadableRequestsExit65WithNothingWritten) {
    for (const std::string& input :
         {std::string(), std::string("{\"operation\":\"Inspect\",\"data\":\"\",\"sourceName\":\"a\"}"),
          std::string("{\"operation\":\"inspect\",\"data\":\"***\",\"sourceName\":\"a\"}"),
          std::string(DocumentWorkerWire::maximumMessageBytes + 1, ' ')}) {
        const auto result = exchange(input);
        EXPECT_EQ(result.exitCode, 65) << input.substr(0, 40);
        EXPECT_TRUE(result.reply.empty());
    }
}

TEST(DocumentWorkerProcess, ContentAfterTheRequestExits65) {
    // A NUL byte does not end the request: what follows it is trailing content.
    const std::string request =
        encodeMessage(requestFor(DocumentWorkerRequest::Operation::inspect, testing::fixture("workbook-1900.xlsx")));
    for (const std::string& input : {request + std::string(1, '\0') + "{\"b\":2}", request + std::string(1, '\0')}) {
        const auto result = exchange(input);
        EXPECT_EQ(result.exitCode, 65);
        EXPECT_TRUE(result.reply.empty());
    }
}

TEST(DocumentWorkerProcess, SheetsSharingOneWorksheetPartAnswerWithTheArchiveError) {
    testing::TestWorkbook book;
    book.sheets += R"(<sheet name="Again" sheetId="2" r:id="rId1"/>)";
    const auto result = exchange(encodeMessage(requestFor(DocumentWorkerRequest::Operation::inspect, book.bytes())));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(decodeResponse(result.reply).error, "The document archive is invalid: worksheet identity");
}

TEST(DocumentWorkerProcess, WithoutItsFilterTheWorkerRefusesToRun) {
    const auto request = requestFor(DocumentWorkerRequest::Operation::inspect, testing::fixture("workbook-1900.xlsx"));
    const auto result = exchange(encodeMessage(request), VESK_UNFILTERED_WORKER_PATH);
    EXPECT_EQ(result.exitCode, 78);
    EXPECT_TRUE(result.reply.empty());
}

} // namespace
} // namespace vesk::documents
