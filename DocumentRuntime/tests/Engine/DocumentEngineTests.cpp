#include "DocumentRuntime/Cells/CellAddress.h"
#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"
#include "DocumentRuntime/Engine/DocumentEngine.h"
#include "DocumentRuntime/Package/OOXML.h"

#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"
#include "DocumentRuntime/tests/WorkbookTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::expectDocumentError;
using testing::deckTable;
using Case = DocumentError::Case;

std::string documentPart(const crypto::Bytes& package) {
    const auto parts = BoundedZIP::read(package);
    const auto& bytes = parts.at("word/document.xml");
    return std::string(bytes.begin(), bytes.end());
}

TEST(DocxWriter, ColumnWidthsFollowTheColumnCount) {
    for (const auto& [columns, width] : std::vector<std::pair<std::size_t, std::string>>{{3, "3120"}, {7, "1337"}, {1, "9360"}}) {
        const std::string xml = documentPart(DocumentAuthor::docx(deckTable(columns, 1), "T"));
        EXPECT_NE(xml.find("<w:gridCol w:w=\"" + width + "\"/>"), std::string::npos) << columns;
        EXPECT_NE(xml.find("<w:tcW w:w=\"" + width + "\" w:type=\"dxa\"/>"), std::string::npos) << columns;
        EXPECT_NE(xml.find("<w:tblW w:w=\"9360\" w:type=\"dxa\"/>"), std::string::npos);
    }
}

TEST(DocxWriter, EscapesTextAndNotesCachedFormulas) {
    SourceTable table = deckTable(1, 1);
    table.rows[0][0] = SourceCell("A2", SourceCellValue::text("a&<b>\"'"), "X1", true, std::nullopt, false);
    const std::string xml = documentPart(DocumentAuthor::docx(table, " R&D "));
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\"> R&amp;D </w:t>"), std::string::npos);
    EXPECT_NE(xml.find("a&amp;&lt;b&gt;&quot;&apos;"), std::string::npos);
    EXPECT_NE(xml.find("<w:t>Source: Budget.xlsx \u00B7 Data!A1:A2 \u00B7 saved snapshot</w:t>"), std::string::npos);
    EXPECT_NE(xml.find("Formula results reproduce saved values; they have not been recalculated."), std::string::npos);
    EXPECT_EQ(DocumentAuthor::docx(table, " R&D "), DocumentAuthor::docx(table, " R&D "));
}

TEST(DocumentEngine, CreatesAndValidatesAWordDocumentFromASavedWorkbook) {
    const crypto::Bytes workbook = testing::fixture("workbook-1900.xlsx");
    const SourceTable table =
        DocumentEngine::extractTable(workbook, "workbook-1900.xlsx", TableSelection("Data", "A1:E4", true, false, true));
    const GeneratedDocument document = DocumentEngine::createDOCX(table, "Fruit");
    EXPECT_EQ(document.format, DocumentFormat::docx);
    EXPECT_EQ(document.sourceSHA256, table.sourceSHA256);
    EXPECT_TRUE(document.validation.structurallyValid);
    EXPECT_TRUE(document.validation.sourceValuesVerified);
    EXPECT_FALSE(document.validation.visuallyVerified);
    EXPECT_EQ(document.validation.validatorVersion, "tavren-ooxml-profile-1");
    EXPECT_EQ(document.validation.outputSHA256, OOXML::hash(document.data));
    ASSERT_EQ(document.validation.warnings.size(), 1 + table.warnings.size());
    EXPECT_EQ(document.validation.warnings[0], "Layout has not been rendered or checked in Word/PowerPoint.");

    const DocumentValidation unverified = DocumentEngine::validate(document.data, DocumentFormat::docx, std::nullopt, std::nullopt);
    EXPECT_FALSE(unverified.sourceValuesVerified);
    EXPECT_EQ(unverified.warnings.size(), 1u);

    SourceTable altered = table;
    altered.rows[0][0].value = SourceCellValue::text("Pears");
    expectDocumentError([&] { DocumentEngine::validate(document.data, DocumentFormat::docx, altered, std::nullopt); },
                        Case::validationFailed, "table cells differ from frozen source values");
}

TEST(DocumentEngine, ValidatorRefusesPackagesOutsideTheProfile) {
    const crypto::Bytes package = DocumentAuthor::docx(deckTable(2, 2), "T");
    BoundedZIP::Parts parts = BoundedZIP::read(package);
    BoundedZIP::Parts extra = parts;
    // Harmless by itself (only allowed elements), yet not one of the three parts.
    extra["word/extra.xml"] = parts.at("word/document.xml");
    expectDocumentError([&] { DocumentEngine::validate(BoundedZIP::write(extra), DocumentFormat::docx, std::nullopt, std::nullopt); },
                        Case::validationFailed, "unexpected Word package part");

    std::string xml(parts.at("word/document.xml").begin(), parts.at("word/document.xml").end());
    const auto tableEnd = xml.find("</w:tbl>") + 8;
    const auto tableStart = xml.find("<w:tbl>");
    BoundedZIP::Parts twoTables = parts;
    twoTables["word/document.xml"] = testing::partBytes(xml.substr(0, tableEnd) + xml.substr(tableStart, tableEnd - tableStart) + xml.substr(tableEnd));
    expectDocumentError([&] { DocumentEngine::validate(BoundedZIP::write(twoTables), DocumentFormat::docx, std::nullopt, std::nullopt); },
                        Case::validationFailed, "Word table");

    BoundedZIP::Parts scripted = parts;
    scripted["word/document.xml"] = testing::partBytes(
        xml.substr(0, tableStart) + "<w:object/>" + xml.substr(tableStart));
    EXPECT_THROW(DocumentEngine::validate(BoundedZIP::write(scripted), DocumentFormat::docx, std::nullopt, std::nullopt),
                 DocumentError);
}

TEST(DocumentEngine, ValidatorRefusesTextOrTablesNestedWhereTheWritersNeverPutThem) {
    // Each level of nesting once cost a copy of all the text inside it.
    const crypto::Bytes package = DocumentAuthor::docx(deckTable(2, 2), "T");
    const BoundedZIP::Parts parts = BoundedZIP::read(package);
    const std::string xml(parts.at("word/document.xml").begin(), parts.at("word/document.xml").end());
    const auto textStart = xml.find("<w:t>");
    const auto textEnd = xml.find("</w:t>", textStart) + 6;
    const auto tableEnd = xml.find("</w:tbl>") + 8;
    const auto tableStart = xml.find("<w:tbl>");
    const auto cellEnd = xml.find("</w:tc>");
    std::string nestedText, nestedEnd;
    for (int level = 0; level < 40; ++level) {
        nestedText += "<w:t>";
        nestedEnd += "</w:t>";
    }
    const std::vector<std::string> documents{
        xml.substr(0, textStart) + nestedText + "x" + nestedEnd + xml.substr(textEnd),
        xml.substr(0, cellEnd) + xml.substr(tableStart, tableEnd - tableStart) + xml.substr(cellEnd),
    };
    for (const std::string& document : documents) {
        BoundedZIP::Parts changed = parts;
        changed["word/document.xml"] = testing::partBytes(document);
        expectDocumentError(
            [&] { DocumentEngine::validate(BoundedZIP::write(changed), DocumentFormat::docx, std::nullopt, std::nullopt); },
            Case::validationFailed, "unexpected document element nesting");
    }
}

TEST(DocumentEngine, InputBounds) {
    struct Row {
        const char* label;
        std::function<void(SourceTable&, std::string&)> change;
        Case errorCase;
        std::string detail;
    };
    const std::vector<Row> rows{
        {"blank title", [](SourceTable&, std::string& t) { t = " \n "; }, Case::invalidSelection, "table, title, or source bounds"},
        {"161-character title", [](SourceTable&, std::string& t) { t = std::string(161, 't'); }, Case::invalidSelection, "table, title, or source bounds"},
        {"path as source name", [](SourceTable& s, std::string&) { s.sourceName = "a/b.xlsx"; }, Case::invalidSelection, "table, title, or source bounds"},
        {"upper-case digest", [](SourceTable& s, std::string&) { s.sourceSHA256 = std::string(64, 'A'); }, Case::invalidSelection, "table, title, or source bounds"},
        {"ragged row", [](SourceTable& s, std::string&) { s.rows[0].pop_back(); }, Case::invalidSelection, "table, title, or source bounds"},
        {"repeated address", [](SourceTable& s, std::string&) { s.rows[0][1].address = "A2"; }, Case::invalidSelection, "cell lineage or bounds"},
        {"address outside range", [](SourceTable& s, std::string&) { s.rows[0][1].address = "Z2"; }, Case::invalidSelection, "cell lineage or bounds"},
        {"decimal comma", [](SourceTable& s, std::string&) { s.rows[0][0].value = SourceCellValue::number("1,5"); }, Case::invalidSelection, "numeric value or unsupported format"},
        {"uninterpreted format", [](SourceTable& s, std::string&) { s.rows[0][0].numberFormat = "0.0E+0"; }, Case::invalidSelection, "numeric value or unsupported format"},
        {"formula without cache", [](SourceTable& s, std::string&) { s.rows[0][0].formula = "B2"; }, Case::formulaValueUnavailable, "A2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SourceTable table = deckTable(2, 2);
        std::string title = "Title";
        row.change(table, title);
        expectDocumentError([&] { DocumentEngine::validateInput(table, title); }, row.errorCase, row.detail);
    }
    SourceTable table = deckTable(8, 200);
    table.rows[0][0].numberFormat = "yyyy-mm-dd";
    table.rows[0][1].value = SourceCellValue::number("1e5");
    EXPECT_NO_THROW(DocumentEngine::validateInput(table, std::string(160, 't')));
}

TEST(DocumentEngine, ChartRequestBounds) {
    SourceTable table = deckTable(2, 30);
    for (auto& row : table.rows) row[0].value = SourceCellValue::text("c");
    EXPECT_NO_THROW(DocumentEngine::validateChart(ChartSelection(0, 1, ""), table));
    expectDocumentError([&] { DocumentEngine::validateChart(ChartSelection(1, 1, ""), table); }, Case::invalidSelection,
                        "chart needs two different columns and at most 30 rows");
    SourceTable mixed = table;
    mixed.rows[0][1].numberFormat = "0";
    mixed.rows[1][1].numberFormat = "0.00";
    expectDocumentError([&] { DocumentEngine::validateChart(ChartSelection(0, 1, ""), mixed); }, Case::invalidSelection,
                        "chart values have mixed formats or units");
    SourceTable missing = table;
    missing.rows[3][0].value = SourceCellValue::missing();
    expectDocumentError([&] { DocumentEngine::validateChart(ChartSelection(0, 1, ""), missing); }, Case::invalidSelection,
                        "chart categories and numeric values must be present; missing values are not zero");
}

} // namespace
} // namespace vesk::documents
