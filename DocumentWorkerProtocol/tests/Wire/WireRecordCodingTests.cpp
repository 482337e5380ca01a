// The exact JSON text of every record that crosses to the document worker,
// a filled one and a minimal one, as the wire writes it (compact, "/" left
// alone), and how each key reads: checked for each record from a
// description of its keys written here, apart from its field list, which
// must then name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {
namespace {


using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::req;

/// The writer options of the wire (see encodeMessage).
constexpr json::WriteOptions kWireOptions{false, false, false};

/// Every wire record is written with the wire's options.
struct WireTraits {
    static constexpr json::WriteOptions kWriteOptions = kWireOptions;
};

DocumentValidation filledValidation() {
    return DocumentValidation(true, true, false, "tavren-ooxml-profile-1", {"Checked 1/2 charts."},
                              std::string(64, 'b'));
}

SourceCell filledCell() {
    return SourceCell("C3", SourceCellValue::number("6"), "SUM(A1:A2)/2", true, "0.0", true);
}

SourceCell bareCell() {
    return SourceCell("B2", SourceCellValue::missing(), std::nullopt, false, std::nullopt, false);
}

SourceTable filledTable() {
    return SourceTable("Budget 2024/25.xlsx", std::string(64, 'a'), "Data", "A1:B2", {"Region", "Revenue"},
                       {{SourceCell("A2", SourceCellValue::text("Nord"), std::nullopt, false, std::nullopt, false),
                         filledCell()}},
                       {"Hidden rows are included."}, true);
}

struct TableSelectionTraits : WireTraits {
    using Record = TableSelection;
    static Record full() { return TableSelection("Data/2024", "A1:D20", true, false, true); }
    static Record minimal() { return TableSelection(); }
    static constexpr std::string_view kFullJson = R"({"allowCachedFormulaValues":true,"firstRowIsHeader":true,"includeHiddenRows":false,"range":"A1:D20","sheetName":"Data/2024"})";
    static constexpr std::string_view kMinimalJson = R"({"allowCachedFormulaValues":false,"firstRowIsHeader":false,"includeHiddenRows":false,"range":"","sheetName":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("sheetName"), req("range"), req("firstRowIsHeader"), req("includeHiddenRows"),
                req("allowCachedFormulaValues")};
    }
};

struct ChartSelectionTraits : WireTraits {
    using Record = ChartSelection;
    static Record full() { return ChartSelection(1, 3, "Revenue / region"); }
    static Record minimal() { return ChartSelection(); }
    static constexpr std::string_view kFullJson = R"({"categoryColumn":1,"title":"Revenue / region","valueColumn":3})";
    static constexpr std::string_view kMinimalJson = R"({"categoryColumn":0,"title":"","valueColumn":0})";
    static std::vector<KeyExpectation> keys() { return {req("categoryColumn"), req("valueColumn"), req("title")}; }
};

struct SourceCellTraits : WireTraits {
    using Record = SourceCell;
    static Record full() { return filledCell(); }
    static Record minimal() { return bareCell(); }
    static constexpr std::string_view kFullJson = R"({"address":"C3","formula":"SUM(A1:A2)/2","hidden":true,"numberFormat":"0.0","usesCachedFormulaValue":true,"value":{"number":{"_0":"6"}}})";
    static constexpr std::string_view kMinimalJson = R"({"address":"B2","hidden":false,"usesCachedFormulaValue":false,"value":{"missing":{}}})";
    static std::vector<KeyExpectation> keys() {
        return {req("address"), req("value"), opt("formula"), req("usesCachedFormulaValue"), opt("numberFormat"),
                req("hidden")};
    }
};

struct SourceTableTraits : WireTraits {
    using Record = SourceTable;
    static Record full() { return filledTable(); }
    static Record minimal() { return SourceTable(); }
    static constexpr std::string_view kFullJson = R"({"columns":["Region","Revenue"],"headerUsesCachedFormulaValues":true,"rows":[[{"address":"A2","hidden":false,"usesCachedFormulaValue":false,"value":{"text":{"_0":"Nord"}}},{"address":"C3","formula":"SUM(A1:A2)/2","hidden":true,"numberFormat":"0.0","usesCachedFormulaValue":true,"value":{"number":{"_0":"6"}}}]],"selectedRange":"A1:B2","sheetName":"Data","sourceName":"Budget 2024/25.xlsx","sourceSHA256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","warnings":["Hidden rows are included."]})";
    static constexpr std::string_view kMinimalJson = R"({"columns":[],"headerUsesCachedFormulaValues":false,"rows":[],"selectedRange":"","sheetName":"","sourceName":"","sourceSHA256":"","warnings":[]})";
    static std::vector<KeyExpectation> keys() {
        return {req("sourceName"), req("sourceSHA256"), req("sheetName"), req("selectedRange"),
                req("columns"),    req("rows"),         req("warnings"),  req("headerUsesCachedFormulaValues")};
    }
};

struct DocumentValidationTraits : WireTraits {
    using Record = DocumentValidation;
    static Record full() { return filledValidation(); }
    static Record minimal() { return DocumentValidation(); }
    static constexpr std::string_view kFullJson = R"({"outputSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","sourceValuesVerified":true,"structurallyValid":true,"validatorVersion":"tavren-ooxml-profile-1","visuallyVerified":false,"warnings":["Checked 1/2 charts."]})";
    static constexpr std::string_view kMinimalJson = R"({"outputSHA256":"","sourceValuesVerified":false,"structurallyValid":false,"validatorVersion":"","visuallyVerified":false,"warnings":[]})";
    static std::vector<KeyExpectation> keys() {
        return {req("structurallyValid"), req("sourceValuesVerified"), req("visuallyVerified"),
                req("validatorVersion"),  req("warnings"),             req("outputSHA256")};
    }
};

struct GeneratedDocumentTraits : WireTraits {
    using Record = GeneratedDocument;
    static Record full() {
        return GeneratedDocument({0x00, 0x10, 0xFB, 0xFF}, DocumentFormat::pptx, std::string(64, 'c'),
                                 filledValidation());
    }
    static Record minimal() { return GeneratedDocument(); }
    static constexpr std::string_view kFullJson = R"({"data":"ABD7/w==","format":"pptx","sourceSHA256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","validation":{"outputSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","sourceValuesVerified":true,"structurallyValid":true,"validatorVersion":"tavren-ooxml-profile-1","visuallyVerified":false,"warnings":["Checked 1/2 charts."]}})";
    static constexpr std::string_view kMinimalJson = R"({"data":"","format":"docx","sourceSHA256":"","validation":{"outputSHA256":"","sourceValuesVerified":false,"structurallyValid":false,"validatorVersion":"","visuallyVerified":false,"warnings":[]}})";
    static std::vector<KeyExpectation> keys() {
        return {req("data"), req("format"), req("sourceSHA256"), req("validation")};
    }
};

struct WorksheetInspectionTraits : WireTraits {
    using Record = WorksheetInspection;
    static Record full() { return WorksheetInspection("Data/Q1", true, "A1:J10000", 100000, 12, 1, true, true); }
    static Record minimal() { return WorksheetInspection("Notes", false, std::nullopt, 0, 0, 0, false, false); }
    static constexpr std::string_view kFullJson = R"({"formulaCellCount":12,"formulasMissingCache":1,"hasAutoFilter":true,"hasHiddenRowsOrColumns":true,"hidden":true,"name":"Data/Q1","populatedCellCount":100000,"populatedRange":"A1:J10000"})";
    static constexpr std::string_view kMinimalJson = R"({"formulaCellCount":0,"formulasMissingCache":0,"hasAutoFilter":false,"hasHiddenRowsOrColumns":false,"hidden":false,"name":"Notes","populatedCellCount":0})";
    static std::vector<KeyExpectation> keys() {
        return {req("name"),
                req("hidden"),
                opt("populatedRange"),
                req("populatedCellCount"),
                req("formulaCellCount"),
                req("formulasMissingCache"),
                req("hasHiddenRowsOrColumns"),
                req("hasAutoFilter")};
    }
};

struct WorkbookInspectionTraits : WireTraits {
    using Record = WorkbookInspection;
    static Record full() {
        return WorkbookInspection("Budget.xlsx", std::string(64, 'f'), {WorksheetInspectionTraits::full()}, "1904",
                                  "manual", {"The workbook is set to manual calculation."});
    }
    static Record minimal() { return WorkbookInspection(); }
    static constexpr std::string_view kFullJson = R"({"calculationMode":"manual","dateSystem":"1904","sheets":[{"formulaCellCount":12,"formulasMissingCache":1,"hasAutoFilter":true,"hasHiddenRowsOrColumns":true,"hidden":true,"name":"Data/Q1","populatedCellCount":100000,"populatedRange":"A1:J10000"}],"sourceName":"Budget.xlsx","sourceSHA256":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","warnings":["The workbook is set to manual calculation."]})";
    static constexpr std::string_view kMinimalJson = R"({"calculationMode":"","dateSystem":"","sheets":[],"sourceName":"","sourceSHA256":"","warnings":[]})";
    static std::vector<KeyExpectation> keys() {
        return {req("sourceName"),      req("sourceSHA256"),    req("sheets"),
                req("dateSystem"),      req("calculationMode"), req("warnings")};
    }
};

struct DocumentWorkerRequestTraits : WireTraits {
    using Record = DocumentWorkerRequest;
    static Record full() {
        return DocumentWorkerRequest(DocumentWorkerRequest::Operation::create, {0x50, 0x4B, 0x03, 0x04},
                                     "in/Budget.xlsx", TableSelectionTraits::full(), DocumentFormat::docx,
                                     "Revenue / region", ChartSelectionTraits::full(), filledTable());
    }
    static Record minimal() {
        return DocumentWorkerRequest(DocumentWorkerRequest::Operation::inspect, {}, "Budget.xlsx", std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    static constexpr std::string_view kFullJson = R"({"chart":{"categoryColumn":1,"title":"Revenue / region","valueColumn":3},"data":"UEsDBA==","expectedTable":{"columns":["Region","Revenue"],"headerUsesCachedFormulaValues":true,"rows":[[{"address":"A2","hidden":false,"usesCachedFormulaValue":false,"value":{"text":{"_0":"Nord"}}},{"address":"C3","formula":"SUM(A1:A2)/2","hidden":true,"numberFormat":"0.0","usesCachedFormulaValue":true,"value":{"number":{"_0":"6"}}}]],"selectedRange":"A1:B2","sheetName":"Data","sourceName":"Budget 2024/25.xlsx","sourceSHA256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","warnings":["Hidden rows are included."]},"format":"docx","operation":"create","selection":{"allowCachedFormulaValues":true,"firstRowIsHeader":true,"includeHiddenRows":false,"range":"A1:D20","sheetName":"Data/2024"},"sourceName":"in/Budget.xlsx","title":"Revenue / region"})";
    static constexpr std::string_view kMinimalJson = R"({"data":"","operation":"inspect","sourceName":"Budget.xlsx"})";
    static std::vector<KeyExpectation> keys() {
        return {req("operation"), req("data"),  req("sourceName"), opt("selection"),
                opt("format"),    opt("title"), opt("chart"),      opt("expectedTable")};
    }
};

struct DocumentWorkerResponseTraits : WireTraits {
    using Record = DocumentWorkerResponse;
    static Record full() {
        return DocumentWorkerResponse(WorkbookInspectionTraits::full(), SourceTable(), GeneratedDocumentTraits::full(),
                                      filledValidation(), "Failed at C3/D4.");
    }
    static Record minimal() { return DocumentWorkerResponse(); }
    static constexpr std::string_view kFullJson = R"({"document":{"data":"ABD7/w==","format":"pptx","sourceSHA256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","validation":{"outputSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","sourceValuesVerified":true,"structurallyValid":true,"validatorVersion":"tavren-ooxml-profile-1","visuallyVerified":false,"warnings":["Checked 1/2 charts."]}},"error":"Failed at C3/D4.","inspection":{"calculationMode":"manual","dateSystem":"1904","sheets":[{"formulaCellCount":12,"formulasMissingCache":1,"hasAutoFilter":true,"hasHiddenRowsOrColumns":true,"hidden":true,"name":"Data/Q1","populatedCellCount":100000,"populatedRange":"A1:J10000"}],"sourceName":"Budget.xlsx","sourceSHA256":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","warnings":["The workbook is set to manual calculation."]},"table":{"columns":[],"headerUsesCachedFormulaValues":false,"rows":[],"selectedRange":"","sheetName":"","sourceName":"","sourceSHA256":"","warnings":[]},"validation":{"outputSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","sourceValuesVerified":true,"structurallyValid":true,"validatorVersion":"tavren-ooxml-profile-1","visuallyVerified":false,"warnings":["Checked 1/2 charts."]}})";
    static constexpr std::string_view kMinimalJson = R"({})";
    static std::vector<KeyExpectation> keys() {
        return {opt("inspection"), opt("table"), opt("document"), opt("validation"), opt("error")};
    }
};

using WireRecordTraits =
    ::testing::Types<TableSelectionTraits, ChartSelectionTraits, SourceCellTraits, SourceTableTraits,
                     DocumentValidationTraits, GeneratedDocumentTraits, WorksheetInspectionTraits,
                     WorkbookInspectionTraits, DocumentWorkerRequestTraits, DocumentWorkerResponseTraits>;

TEST(WireRecordCoding, MessagesAreTheRecordsWireBytes) {
    EXPECT_EQ(encodeMessage(DocumentWorkerRequestTraits::full()), DocumentWorkerRequestTraits::kFullJson);
    EXPECT_EQ(encodeMessage(DocumentWorkerRequestTraits::minimal()), DocumentWorkerRequestTraits::kMinimalJson);
    EXPECT_EQ(encodeMessage(DocumentWorkerResponseTraits::full()), DocumentWorkerResponseTraits::kFullJson);
    EXPECT_EQ(encodeMessage(DocumentWorkerResponseTraits::minimal()), DocumentWorkerResponseTraits::kMinimalJson);
    EXPECT_EQ(decodeRequest(DocumentWorkerRequestTraits::kFullJson), DocumentWorkerRequestTraits::full());
    EXPECT_EQ(decodeResponse(DocumentWorkerResponseTraits::kFullJson), DocumentWorkerResponseTraits::full());
}

TEST(WireRecordCoding, BytesThatAreNotBase64FailAtTheirKey) {
    struct Case {
        const char* record;
        json::Value input;
        void (*decode)(const json::Value&);
    };
    json::Value request = json::Value(DocumentWorkerRequestTraits::full());
    request["data"] = "UEsD\nBA==";
    json::Value document = json::Value(GeneratedDocumentTraits::full());
    document["data"] = "AB=C";
    json::Value response = json::Value(DocumentWorkerResponseTraits::full());
    response["document"]["data"] = "not base64";
    const Case cases[] = {
        {"request", request, [](const json::Value& j) { (void)json::decode<DocumentWorkerRequest>(j); }},
        {"document", document, [](const json::Value& j) { (void)json::decode<GeneratedDocument>(j); }},
        {"response", response, [](const json::Value& j) { (void)json::decode<DocumentWorkerResponse>(j); }},
    };
    const std::string paths[] = {"data", "data", "document.data"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].record);
        try {
            cases[i].decode(cases[i].input);
            ADD_FAILURE() << "decoded";
        } catch (const json::JsonError& e) {
            EXPECT_EQ(e.errorCase(), json::JsonError::Case::dataCorrupted);
            EXPECT_EQ(e.path(), paths[i]);
            EXPECT_EQ(e.description(), kInvalidBase64Description);
        }
    }
}

TEST(WireRecordCoding, AnUnknownOperationOrFormatFailsTheRequest) {
    for (const auto& [key, raw, text] :
         {std::tuple{"operation", "Create", "Cannot initialize Operation from invalid String value Create"},
          std::tuple{"format", "xlsx", "Cannot initialize DocumentFormat from invalid String value xlsx"}}) {
        json::Value input = json::Value(DocumentWorkerRequestTraits::full());
        input[key] = raw;
        const json::JsonError e = json::testing::decodeFailure<DocumentWorkerRequest>(input);
        EXPECT_EQ(e.errorCase(), json::JsonError::Case::dataCorrupted);
        EXPECT_EQ(e.path(), key);
        EXPECT_EQ(e.description(), text);
    }
}

} // namespace
} // namespace vesk::documents

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Wire, RecordCoding, documents::WireRecordTraits);
} // namespace vesk::json::testing
