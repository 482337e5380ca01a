#include "Base/Json/Coding.h"
#include "DocumentWorkerProtocol/Records/GeneratedDocument.h"
#include "DocumentWorkerProtocol/Records/WorkbookInspection.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using json::JsonError;

template <class T>
std::string encode(const T& value) {
    return json::write(json::Value(value));
}

template <class T>
T decode(std::string_view text) {
    return json::decode<T>(json::parse(text));
}

TEST(DocumentFormat, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(toString(DocumentFormat::docx), "docx");
    EXPECT_EQ(toString(DocumentFormat::pptx), "pptx");
    EXPECT_EQ(documentFormatFromString("pptx"), DocumentFormat::pptx);
    for (const char* text : {"DOCX", "Pptx", "xlsx", "", " docx"}) {
        EXPECT_EQ(documentFormatFromString(text), std::nullopt) << text;
    }
    EXPECT_EQ(encode(DocumentFormat::docx), R"("docx")");
    EXPECT_THROW(decode<DocumentFormat>(R"("DOCX")"), JsonError);
}

TEST(WorksheetInspection, EmptySheetHasNoPopulatedRange) {
    const WorksheetInspection empty("Notes", true, std::nullopt, 0, 0, 0, false, false);
    const std::string text = encode(empty);
    EXPECT_EQ(text.find("populatedRange"), std::string::npos);
    EXPECT_EQ(decode<WorksheetInspection>(text), empty);
    EXPECT_EQ(decode<WorksheetInspection>(
                  R"({"name":"Notes","hidden":true,"populatedRange":null,"populatedCellCount":0,"formulaCellCount":0,"formulasMissingCache":0,"hasHiddenRowsOrColumns":false,"hasAutoFilter":false})"),
              empty);
}

TEST(WorkbookInspection, RoundTripsAndRequiresEveryField) {
    const WorkbookInspection workbook(
        "Budget.xlsx", std::string(64, 'f'),
        {WorksheetInspection("Data", false, "A1:J10000", 100000, 12, 1, true, true),
         WorksheetInspection("Notes", true, std::nullopt, 0, 0, 0, false, false)},
        "1904", "manual", {"The workbook is set to manual calculation."});
    EXPECT_EQ(decode<WorkbookInspection>(encode(workbook)), workbook);

    json::Value withoutMode = json::Value(workbook);
    withoutMode.erase("calculationMode");
    try {
        json::decode<WorkbookInspection>(withoutMode);
        ADD_FAILURE() << "decoded without calculationMode";
    } catch (const JsonError& e) {
        EXPECT_EQ(e.errorCase(), JsonError::Case::keyNotFound);
    }
    json::Value badCount = json::Value(workbook);
    badCount["sheets"][1]["formulaCellCount"] = 1.5;
    try {
        json::decode<WorkbookInspection>(badCount);
        ADD_FAILURE() << "decoded a fractional count";
    } catch (const JsonError& e) {
        EXPECT_EQ(e.path(), "sheets[1].formulaCellCount");
    }
}

GeneratedDocument sampleDocument() {
    crypto::Bytes data;
    for (int i = 0; i < 256; ++i) data.push_back(static_cast<std::uint8_t>(i));
    return GeneratedDocument(data, DocumentFormat::pptx, std::string(64, '0'),
                             DocumentValidation(true, true, false, "tavren-ooxml-profile-1",
                                                {"The chart was checked."}, std::string(64, '1')));
}

TEST(GeneratedDocument, CarriesItsBytesAsBase64) {
    const GeneratedDocument document = sampleDocument();
    const json::Value encoded = json::Value(document);
    EXPECT_TRUE(encoded["data"].get<std::string>().starts_with("AAECAwQFBgcICQoL"));
    EXPECT_EQ(encoded["format"], "pptx");
    const auto decoded = json::decode<GeneratedDocument>(encoded);
    EXPECT_EQ(decoded.data, document.data);
    EXPECT_EQ(decoded, document);
}

TEST(GeneratedDocument, RefusesBadBase64AndUnknownFormats) {
    struct Failure {
        const char* member;
        json::Value value;
        JsonError::Case kind;
        const char* path;
    };
    const Failure cases[] = {
        {"data", "not base64!", JsonError::Case::dataCorrupted, "data"},
        {"data", "QUJD\nREVG", JsonError::Case::dataCorrupted, "data"},
        {"data", 12, JsonError::Case::typeMismatch, "data"},
        {"format", "DOCX", JsonError::Case::dataCorrupted, "format"},
        {"validation", json::Value::object(), JsonError::Case::keyNotFound, "validation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        json::Value encoded = json::Value(sampleDocument());
        encoded[c.member] = c.value;
        try {
            json::decode<GeneratedDocument>(encoded);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), c.kind) << e.what();
            EXPECT_EQ(e.path(), c.path) << e.what();
        }
    }
}

} // namespace
} // namespace vesk::documents
