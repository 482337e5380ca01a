#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/WorkbookTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::expectDocumentError;
using testing::fixture;
using testing::stylesPart;
using testing::TestWorkbook;
using Case = DocumentError::Case;

// ---- Workbooks saved by a real spreadsheet program ----

class SavedWorkbook : public ::testing::TestWithParam<const char*> {};

TEST_P(SavedWorkbook, InspectsBothDateSystemsHiddenSheetsAndFormulas) {
    const std::string system = GetParam();
    const WorkbookReader reader(fixture("workbook-" + system + ".xlsx"), "/tmp/in/workbook-" + system + ".xlsx");
    const WorkbookInspection inspection = reader.inspection();
    EXPECT_EQ(inspection.sourceName, "workbook-" + system + ".xlsx");
    EXPECT_EQ(inspection.dateSystem, system);
    EXPECT_EQ(inspection.calculationMode, "auto");
    ASSERT_EQ(inspection.sheets.size(), 2u);
    const WorksheetInspection& data = inspection.sheets[0];
    EXPECT_EQ(data.name, "Data");
    EXPECT_FALSE(data.hidden);
    EXPECT_EQ(data.populatedRange, "A1:I4");
    EXPECT_EQ(data.formulaCellCount, 3);
    EXPECT_EQ(data.formulasMissingCache, 0);
    EXPECT_TRUE(data.hasHiddenRowsOrColumns);
    EXPECT_FALSE(data.hasAutoFilter);
    EXPECT_EQ(inspection.sheets[1].name, "Notes");
    EXPECT_TRUE(inspection.sheets[1].hidden);
    EXPECT_EQ(inspection.warnings,
              (std::vector<std::string>{"Reads the saved file snapshot. Unsaved Office edits are not included.",
                                        "Formula caches are never treated as freshly recalculated values."}));
}

TEST_P(SavedWorkbook, ExtractsDatesTimesNumbersAndCachedFormulasWithoutHiddenRows) {
    const WorkbookReader reader(fixture(std::string("workbook-") + GetParam() + ".xlsx"), "book.xlsx");
    const SourceTable table = reader.table(TableSelection("Data", "A1:E4", true, false, true));
    EXPECT_EQ(table.columns, (std::vector<std::string>{"Item", "When", "Amount", "Total", "Time"}));
    ASSERT_EQ(table.rows.size(), 2u);  // the hidden Pears row is left out
    EXPECT_EQ(table.rows[0][0].value, SourceCellValue::text("Apples"));
    EXPECT_EQ(table.rows[0][1].value, SourceCellValue::date("2024-01-01"));
    EXPECT_EQ(table.rows[0][2].value, SourceCellValue::number("1234.5"));
    EXPECT_EQ(table.rows[0][2].displayText(), "1,234.50");
    EXPECT_EQ(table.rows[0][3].value, SourceCellValue::number("2469"));
    EXPECT_EQ(table.rows[0][3].formula, "C2*2");
    EXPECT_TRUE(table.rows[0][3].usesCachedFormulaValue);
    EXPECT_EQ(table.rows[0][4].value, SourceCellValue::date("18:00:00"));
    EXPECT_EQ(table.rows[1][0].value, SourceCellValue::text("Plums"));
    EXPECT_EQ(table.rows[1][1].value, SourceCellValue::date("2024-02-29 12:00:00"));
    EXPECT_EQ(table.selectedRange, "A1:E4");
    EXPECT_EQ(table.sourceSHA256.size(), 64u);
    EXPECT_EQ(table.warnings, (std::vector<std::string>{
                                  "Source is the saved file snapshot.",
                                  "Formula results are saved cached values; their freshness is unknown.",
                                  "Hidden rows are excluded."}));
}

TEST_P(SavedWorkbook, RefusesWhatItCannotRepresent) {
    const WorkbookReader reader(fixture(std::string("workbook-") + GetParam() + ".xlsx"), "book.xlsx");
    expectDocumentError([&] { reader.table(TableSelection("Data", "A1:F4", true, false, true)); },
                        Case::invalidSelection, "the selection includes hidden columns");
    expectDocumentError([&] { reader.table(TableSelection("Data", "G1:I2", true, false, true)); },
                        Case::unsupported, "merged cells in the selected table");
    expectDocumentError([&] { reader.table(TableSelection("Data", "D1:D4", true, false, false)); },
                        Case::formulaValueUnavailable, "D2");
    expectDocumentError([&] { reader.table(TableSelection("Notes", "A1:A1", false, false, false)); },
                        Case::invalidSelection, "unknown or hidden worksheet");
    expectDocumentError([&] { reader.table(TableSelection("data", "A1:A2", true, false, false)); },
                        Case::invalidSelection, "unknown or hidden worksheet");
    // The program writes its ISO date style with escaped dashes, which is no
    // listed date format and no number format the engine renders.
    expectDocumentError([&] { reader.table(TableSelection("Data", "G2:G2", false, false, false)); },
                        Case::unsupported, "number format at G2");
}

INSTANTIATE_TEST_SUITE_P(DateSystems, SavedWorkbook, ::testing::Values("1900", "1904"));

TEST(WorkbookReader, HiddenRowsComeBackMarkedWhenIncluded) {
    const WorkbookReader reader(fixture("workbook-1900.xlsx"), "book.xlsx");
    const SourceTable table = reader.table(TableSelection("Data", "A1:C4", true, true, false));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_TRUE(table.rows[1][0].hidden);
    EXPECT_EQ(table.rows[1][1].value, SourceCellValue::date("1900-03-01"));
    EXPECT_EQ(table.warnings, std::vector<std::string>{"Source is the saved file snapshot."});
    // In the 1904 system the same day lies before the epoch.
    const WorkbookReader reader1904(fixture("workbook-1904.xlsx"), "book.xlsx");
    expectDocumentError([&] { reader1904.table(TableSelection("Data", "A1:C4", true, true, false)); },
                        Case::unsupported, "Excel date at B3");
}

// ---- Construction ----

TEST(WorkbookReader, SourceNameLimitComesBeforeAnythingIsRead) {
    const crypto::Bytes notZip{1, 2, 3};
    expectDocumentError([&] { WorkbookReader(notZip, std::string(513, 'a')); }, Case::resourceLimit, "source name");
    EXPECT_THROW(WorkbookReader(notZip, std::string(512, 'a')), DocumentError);
    TestWorkbook book;
    EXPECT_EQ(WorkbookReader(book.bytes(), "/tmp/in/Budget Q3.xlsx").sourceName(), "Budget Q3.xlsx");
}

TEST(WorkbookReader, ConstructionRefusals) {
    struct Row {
        const char* label;
        std::function<void(TestWorkbook&)> change;
        Case errorCase;
        const char* detail;
    };
    const std::string sixtyFive = [] {
        std::string s;
        for (int i = 1; i <= 65; ++i) s += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId1\"/>";
        return s;
    }();
    const std::vector<Row> rows{
        {"duplicate name ignoring case",
         [](TestWorkbook& b) { b.sheets += R"(<sheet name="data" sheetId="2" r:id="rId1"/>)"; },
         Case::invalidArchive, "worksheet identity"},
        {"no r:id", [](TestWorkbook& b) { b.sheets = R"(<sheet name="Data"/>)"; }, Case::invalidArchive,
         "worksheet identity"},
        {"unknown relationship", [](TestWorkbook& b) { b.sheets = R"(<sheet name="Data" r:id="rId9"/>)"; },
         Case::invalidArchive, "worksheet identity"},
        {"two sheets on one worksheet part",
         [](TestWorkbook& b) { b.sheets += R"(<sheet name="Copy" sheetId="2" r:id="rId1"/>)"; },
         Case::invalidArchive, "worksheet identity"},
        {"65 sheets", [&](TestWorkbook& b) { b.sheets = sixtyFive; }, Case::resourceLimit, "worksheet count"},
        {"no sheets", [](TestWorkbook& b) { b.sheets.clear(); }, Case::resourceLimit, "worksheet count"},
        {"repeated number format",
         [](TestWorkbook& b) {
             b.styles = stylesPart({"164"}, R"(<numFmt numFmtId="164" formatCode="0"/><numFmt numFmtId="164" formatCode="0.0"/>)");
         },
         Case::invalidArchive, "number format"},
        {"number format id not an integer",
         [](TestWorkbook& b) { b.styles = stylesPart({"0"}, R"(<numFmt numFmtId="x" formatCode="0"/>)"); },
         Case::invalidArchive, "number format"},
        {"over-long shared string",
         [](TestWorkbook& b) { b.sharedStrings = "<si><t>" + std::string(32'769, 'a') + "</t></si>"; },
         Case::resourceLimit, "shared strings"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestWorkbook book;
        row.change(book);
        expectDocumentError([&] { WorkbookReader(book.bytes(), "b.xlsx"); }, row.errorCase, row.detail);
    }
}

TEST(WorkbookReader, RefusesSheetsWhoseRelationshipsShareOneWorksheetPart) {
    // Otherwise every operation over all sheets parses the one part once per
    // sheet: 64 sheets on a 16 MiB part are 64 parses.
    TestWorkbook book;
    book.sheets += R"(<sheet name="Copy" sheetId="2" r:id="rId2"/>)";
    BoundedZIP::Parts parts = BoundedZIP::read(book.bytes());
    parts["xl/_rels/workbook.xml.rels"] = testing::partBytes(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/>)"
        "</Relationships>");
    expectDocumentError([&] { WorkbookReader(BoundedZIP::write(parts), "b.xlsx"); }, Case::invalidArchive,
                        "worksheet identity");
}

TEST(WorkbookReader, RefusesStrictOrPrefixedWorkbooks) {
    for (const std::string& root :
         {std::string(R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheets/></x:workbook>)"),
          std::string(R"(<workbook xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main"><sheets/></workbook>)")}) {
        TestWorkbook book;
        book.extraParts["xl/workbook.xml"] = testing::partBytes(root);
        // The builder overwrites the workbook part; write the package by hand.
        BoundedZIP::Parts parts = BoundedZIP::read(book.bytes());
        parts["xl/workbook.xml"] = testing::partBytes(root);
        expectDocumentError([&] { WorkbookReader(BoundedZIP::write(parts), "b.xlsx"); }, Case::unsupported,
                            "only Transitional XLSX is supported");
    }
}

TEST(WorkbookReader, DateSystemCalculationModeStateAndStyles) {
    struct Row {
        const char* workbookPr;
        bool uses1904;
    };
    for (const Row& row : {Row{"1", true}, Row{"true", true}, Row{"TRUE", false}, Row{"0", false}}) {
        TestWorkbook book;
        book.workbookExtra = std::string("<workbookPr date1904=\"") + row.workbookPr + "\"/><calcPr calcMode=\"manual\"/>";
        const WorkbookReader reader(book.bytes(), "b.xlsx");
        EXPECT_EQ(reader.uses1904Dates(), row.uses1904) << row.workbookPr;
        EXPECT_EQ(reader.calculationMode(), "manual");
    }
    TestWorkbook book;
    book.sheets += R"(<sheet name="" r:id="rId2" state="veryHidden"/>)";
    book.extraParts["xl/worksheets/sheet2.xml"] = testing::partBytes("<worksheet/>");
    book.styles = stylesPart({"", "164", "x", "14", "165"}, R"(<numFmt numFmtId="14" formatCode="yyyy-mm-dd"/>)");
    book.sharedStrings = R"(<si><r><t>Hello</t></r><r><t xml:space="preserve"> world</t></r><rPh><t>ignored</t></rPh></si>)";
    const WorkbookReader reader(book.bytes(), "b.xlsx");
    EXPECT_EQ(reader.calculationMode(), "auto");
    EXPECT_TRUE(reader.sheets()[1].hidden);
    EXPECT_EQ(reader.sharedStrings(), std::vector<std::string>{"Hello world"});
    EXPECT_EQ(reader.styles(), (std::vector<std::optional<std::string>>{
                                   "General", "unsupported-format-164", std::nullopt, "yyyy-mm-dd",
                                   "unsupported-format-165"}));
}

// ---- Worksheet parse and inspection ----

TEST(WorkbookReader, WorksheetParseRefusals) {
    struct Row {
        const char* label;
        std::string sheetData;
        std::string extra;
        Case errorCase;
        const char* detail;
    };
    const std::vector<Row> rows{
        {"row 0", R"(<row r="0"/>)", "", Case::invalidArchive, "worksheet row identity"},
        {"row without r", R"(<row/>)", "", Case::invalidArchive, "worksheet row identity"},
        {"repeated row", R"(<row r="2"/><row r="2"/>)", "", Case::invalidArchive, "worksheet row identity"},
        {"cell without r", R"(<row r="1"><c/></row>)", "", Case::invalidArchive, "cell without address"},
        {"cell in another row", R"(<row r="3"><c r="B4"/></row>)", "", Case::invalidArchive,
         "duplicate cell or mismatched row"},
        {"repeated cell", R"(<row r="3"><c r="B3"/><c r="B3"/></row>)", "", Case::invalidArchive,
         "duplicate cell or mismatched row"},
        {"hidden column from 0", "", R"(<cols><col min="0" max="2" hidden="1"/></cols>)", Case::invalidArchive,
         "column bounds"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestWorkbook book;
        book.sheetData = row.sheetData;
        book.sheetBefore = row.extra;
        const WorkbookReader reader(book.bytes(), "b.xlsx");
        expectDocumentError([&] { reader.inspection(); }, row.errorCase, row.detail);
    }
    TestWorkbook visibleBadColumn;
    visibleBadColumn.sheetBefore = R"(<cols><col min="0" max="2"/></cols>)";
    EXPECT_NO_THROW(WorkbookReader(visibleBadColumn.bytes(), "b.xlsx").inspection());
}

TEST(WorkbookReader, PopulatedCellLimit) {
    TestWorkbook book;
    std::string rows;
    for (int r = 1; r <= 5001; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 10; ++c) rows += "<c r=\"" + CellAddress(c, r).name() + "\"/>";
        rows += "</row>";
    }
    book.sheetData = rows;
    const WorkbookReader reader(book.bytes(), "b.xlsx");
    expectDocumentError([&] { reader.inspection(); }, Case::resourceLimit, "populated cell count");
}

TEST(WorkbookReader, InspectionCountsAndChartSheets) {
    TestWorkbook book;
    book.sheetData = R"(<row r="2" hidden="true"><c r="B2"><f>1+1</f><v></v></c><c r="C2"><f>1+2</f><v>3</v></c></row>)";
    book.sheetExtra = "<autoFilter ref=\"B2:C2\"/>";
    const WorksheetInspection sheet = WorkbookReader(book.bytes(), "b.xlsx").inspection().sheets[0];
    EXPECT_EQ(sheet.populatedRange, "B2:C2");
    EXPECT_EQ(sheet.populatedCellCount, 2);
    EXPECT_EQ(sheet.formulaCellCount, 2);
    EXPECT_EQ(sheet.formulasMissingCache, 1);
    EXPECT_TRUE(sheet.hasHiddenRowsOrColumns);
    EXPECT_TRUE(sheet.hasAutoFilter);

    TestWorkbook empty;
    const WorksheetInspection none = WorkbookReader(empty.bytes(), "b.xlsx").inspection().sheets[0];
    EXPECT_EQ(none.populatedRange, std::nullopt);
    EXPECT_EQ(none.populatedCellCount, 0);

    TestWorkbook chart;
    chart.extraParts["xl/worksheets/sheet1.xml"] =
        testing::partBytes(R"(<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)");
    const WorkbookReader reader(chart.bytes(), "b.xlsx");
    expectDocumentError([&] { reader.inspection(); }, Case::unsupported, "worksheet type");
}

// ---- Cells ----

/// Reads A1 of a sheet holding `cell` (already addressed A1) as a one-cell table.
SourceCell readCell(const std::string& cell, const std::string& styles = {}, bool use1904 = false,
                    const std::string& strings = {}, bool acceptEmpty = false) {
    TestWorkbook book;
    book.sheetData = "<row r=\"1\">" + cell + "</row>";
    book.styles = styles;
    book.sharedStrings = strings;
    if (use1904) book.workbookExtra = R"(<workbookPr date1904="1"/>)";
    const WorkbookReader reader(book.bytes(), "b.xlsx");
    std::unordered_set<CellAddress> accepted;
    if (acceptEmpty) accepted.insert(CellAddress(1, 1));
    return reader.table(TableSelection("Data", "A1", false, false, true), accepted).rows.at(0).at(0);
}

std::string numberCell(const std::string& value, int style) {
    return "<c r=\"A1\" s=\"" + std::to_string(style) + "\"><v>" + value + "</v></c>";
}

TEST(WorkbookCells, SerialDatesAndTimes) {
    // Style 0 is m/d/yy, style 1 h:mm written in capitals.
    const std::string styles = stylesPart({"14", "166"}, R"(<numFmt numFmtId="166" formatCode="H:MM"/>)");
    struct Row {
        const char* serial;
        int style;
        bool use1904;
        const char* expected;
    };
    for (const Row& row : {Row{"0", 0, false, "1899-12-31"}, Row{"1", 0, false, "1900-01-01"},
                           Row{"59", 0, false, "1900-02-28"}, Row{"61", 0, false, "1900-03-01"},
                           Row{"45292", 0, false, "2024-01-01"}, Row{"45292.5", 0, false, "2024-01-01 12:00:00"},
                           Row{"0", 0, true, "1904-01-01"}, Row{"59", 0, true, "1904-02-29"},
                           Row{"60", 0, true, "1904-03-01"}, Row{"0.75", 1, false, "18:00:00"},
                           Row{"2958465", 0, false, "9999-12-31"}}) {
        EXPECT_EQ(readCell(numberCell(row.serial, row.style), styles, row.use1904).value,
                  SourceCellValue::date(row.expected))
            << row.serial << (row.use1904 ? " (1904)" : "");
    }
    for (const char* serial : {"60", "60.5", "-1", "2958466"}) {
        expectDocumentError([&] { readCell(numberCell(serial, 0), styles); }, Case::unsupported, "Excel date at A1");
    }
    expectDocumentError([&] { readCell(numberCell("1.25", 1), styles); }, Case::unsupported,
                        "time value spans multiple days at A1");
}

TEST(WorkbookCells, ValuesByType) {
    const std::string styles = stylesPart({"0", "49", "164", "4"}, R"(<numFmt numFmtId="164" formatCode="0.0E+0"/>)");
    struct Row {
        std::string cell;
        SourceCellValue expected;
    };
    const std::vector<Row> rows{
        {R"(<c r="A1"><v>0.1000</v></c>)", SourceCellValue::number("0.1000")},
        {R"(<c r="A1" s="0"><v>.5</v></c>)", SourceCellValue::number(".5")},
        {R"(<c r="A1" s="1"><v>5.</v></c>)", SourceCellValue::number("5.")},
        {R"(<c r="A1" s="3"><v>-2E3</v></c>)", SourceCellValue::number("-2E3")},
        {R"(<c r="A1"><v></v></c>)", SourceCellValue::missing()},
        {R"(<c r="A1" t="b"><v>1</v></c>)", SourceCellValue::boolean(true)},
        {R"(<c r="A1" t="e"><v>#DIV/0!</v></c>)", SourceCellValue::error("#DIV/0!")},
        {R"(<c r="A1" t="d"><v>2024-01-31</v></c>)", SourceCellValue::date("2024-01-31")},
        {R"(<c r="A1" t="d"><v>2024-01-31T10:00:00+01:00</v></c>)", SourceCellValue::date("2024-01-31T10:00:00+01:00")},
        {R"(<c r="A1" t="inlineStr"><v>ignored</v><is><t>inline</t></is></c>)", SourceCellValue::text("inline")},
        {R"(<c r="A1" t="str"><v>plain</v></c>)", SourceCellValue::text("plain")},
        {R"(<c r="A1" t="s"><v>0</v></c>)", SourceCellValue::text("shared")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(readCell(row.cell, styles, false, "<si><t>shared</t></si>").value, row.expected) << row.cell;
    }
}

TEST(WorkbookCells, Refusals) {
    const std::string styles = stylesPart({"0", "164", "165"}, R"(<numFmt numFmtId="165" formatCode="0.0E+0"/>)");
    struct Row {
        std::string cell;
        Case errorCase;
        std::string detail;
    };
    const std::vector<Row> rows{
        {R"(<c r="A1"><v>1e400</v></c>)", Case::invalidArchive, "numeric cell"},
        {R"(<c r="A1"><v>1,000</v></c>)", Case::invalidArchive, "numeric cell"},
        {R"(<c r="A1" t="b"><v>2</v></c>)", Case::invalidArchive, "boolean value"},
        {R"(<c r="A1" t="b"><v>true</v></c>)", Case::invalidArchive, "boolean value"},
        {R"(<c r="A1" t="d"><v>2024-02-30</v></c>)", Case::invalidArchive, "ISO date"},
        {R"(<c r="A1" t="d"><v>2024-1-31</v></c>)", Case::invalidArchive, "ISO date"},
        {R"(<c r="A1" t="d"><v>31/01/2024</v></c>)", Case::invalidArchive, "ISO date"},
        {R"(<c r="A1" t="x"><v>1</v></c>)", Case::unsupported, "cell type x"},
        {R"(<c r="A1" s="3"><v>1</v></c>)", Case::invalidArchive, "cell style index"},
        {R"(<c r="A1" t="s"><v>1</v></c>)", Case::invalidArchive, "shared string index"},
        {R"(<c r="A1" s="1"><v>1</v></c>)", Case::unsupported, "number format at A1"},
        {R"(<c r="A1" s="2"><v>1</v></c>)", Case::unsupported, "number format at A1"},
        {R"(<c r="A1"><f t="shared" si="0">B1</f><v>1</v></c>)", Case::unsupported, "shared or array formula at A1"},
        {R"(<c r="A1"><f>B1</f></c>)", Case::formulaValueUnavailable, "A1"},
        {R"(<c r="A1"><f>B1</f><v></v></c>)", Case::formulaValueUnavailable, "A1"},
        {"<c r=\"A1\" t=\"str\"><v>" + std::string(2001, 'a') + "</v></c>", Case::resourceLimit, "selected cell text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cell.substr(0, 60));
        expectDocumentError([&] { readCell(row.cell, styles, false, "<si><t>x</t></si>"); }, row.errorCase,
                            row.detail);
    }
    EXPECT_NO_THROW(readCell("<c r=\"A1\" t=\"str\"><v>" + std::string(2000, 'a') + "</v></c>"));
}

TEST(WorkbookCells, AcceptedEmptyFormulaResultsKeepTheirFormula) {
    const SourceCell number = readCell(R"(<c r="A1"><f>B1</f><v></v></c>)", {}, false, {}, true);
    EXPECT_EQ(number.value, SourceCellValue::missing());
    EXPECT_EQ(number.formula, "B1");
    const SourceCell text = readCell(R"(<c r="A1" t="str"><f>B1</f><v></v></c>)", {}, false, {}, true);
    EXPECT_EQ(text.value, SourceCellValue::text(""));
    EXPECT_TRUE(text.usesCachedFormulaValue);
}

// ---- Table shape ----

TEST(WorkbookTable, SizeBounds) {
    TestWorkbook book;
    book.sheetData = "<row r=\"1\">";
    for (int c = 1; c <= 9; ++c) book.sheetData += "<c r=\"" + columnLetters(c) + "1\" t=\"str\"><v>h</v></c>";
    book.sheetData += "</row>";
    const WorkbookReader reader(book.bytes(), "b.xlsx");
    EXPECT_EQ(reader.table(TableSelection("Data", "A1:H200", false, false, false)).rows.size(), 200u);
    EXPECT_EQ(reader.table(TableSelection("Data", "A1:H201", true, false, false)).rows.size(), 200u);
    for (const auto& [range, header] : std::vector<std::pair<std::string, bool>>{
             {"A1:I2", true}, {"A1:A202", true}, {"A1:A201", false}, {"A1:B1", true}}) {
        expectDocumentError([&] { reader.table(TableSelection("Data", range, header, false, false)); },
                            Case::resourceLimit, "select at most eight columns and 200 data rows");
    }
}

TEST(WorkbookTable, HeadersWarningsAndHiddenRows) {
    TestWorkbook book;
    book.sheetData = R"(<row r="1" hidden="1"><c r="C1" t="str"><v>h</v></c></row><row r="2"><c r="C2" t="str"><v>Name</v></c><c r="D2" t="str"><v>Name</v></c></row><row r="3" hidden="1"><c r="C3"><v>1</v></c></row><row r="4"><c r="C4"><v>2</v></c></row><row r="9" hidden="1"/>)";
    book.sheetExtra = R"(<autoFilter ref="C2:D4"/>)";
    const WorkbookReader reader(book.bytes(), "b.xlsx");

    const SourceTable noHeader = reader.table(TableSelection("Data", "C2:D4", false, false, false));
    EXPECT_EQ(noHeader.columns, (std::vector<std::string>{"Column C", "Column D"}));
    EXPECT_EQ(noHeader.rows.size(), 2u);
    EXPECT_EQ(noHeader.rows[1][1].value, SourceCellValue::missing());
    EXPECT_FALSE(noHeader.rows[1][1].hidden);
    EXPECT_EQ(noHeader.warnings,
              (std::vector<std::string>{"Source is the saved file snapshot.",
                                        "Filter visibility follows saved row visibility; filter predicates are not recalculated.",
                                        "Hidden rows are excluded."}));

    const SourceTable repeated = reader.table(TableSelection("Data", "C2:D4", true, false, false));
    EXPECT_EQ(repeated.columns, (std::vector<std::string>{"Name", "Name"}));
    ASSERT_EQ(repeated.rows.size(), 1u);

    expectDocumentError([&] { reader.table(TableSelection("Data", "C1:C4", true, false, false)); },
                        Case::invalidSelection, "header row is hidden");
    expectDocumentError([&] { reader.table(TableSelection("Data", "C3:C3", false, false, false)); },
                        Case::invalidSelection, "no visible rows");
    expectDocumentError([&] { reader.table(TableSelection("Data", "C2:E4", true, false, false)); },
                        Case::invalidSelection, "headers must be nonempty and at most 120 characters");
    expectDocumentError([&] { reader.table(TableSelection("Data", "C2:C3", true, false, false)); },
                        Case::invalidSelection, "no data rows");
}

TEST(WorkbookTable, FormulaInHeaderBringsTheFreshnessWarning) {
    TestWorkbook book;
    book.sheetData = R"(<row r="1"><c r="A1" t="str"><f>"a"</f><v>Name</v></c></row><row r="2"><c r="A2"><v>1</v></c></row>)";
    const SourceTable table = WorkbookReader(book.bytes(), "b.xlsx").table(TableSelection("Data", "A1:A2", true, false, true));
    EXPECT_TRUE(table.headerUsesCachedFormulaValues);
    EXPECT_EQ(table.warnings.at(1), "Formula results are saved cached values; their freshness is unknown.");
}

TEST(WorkbookTable, HeaderLengthLimit) {
    TestWorkbook book;
    book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + std::string(121, 'h') +
                     "</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>";
    expectDocumentError(
        [&] { WorkbookReader(book.bytes(), "b.xlsx").table(TableSelection("Data", "A1:A2", true, false, false)); },
        Case::invalidSelection, "headers must be nonempty and at most 120 characters");
}

TEST(NumberText, ValidNumber) {
    for (const char* ok : {"1", "-2E3", ".5", "5.", "+1.25e-3", "1e-400"}) EXPECT_TRUE(WorkbookReader::validNumber(ok)) << ok;
    for (const char* bad : {"", "1,000", "0x10", "inf", "nan", "1e400", " 1", "1e", "."}) {
        EXPECT_FALSE(WorkbookReader::validNumber(bad)) << bad;
    }
    EXPECT_FALSE(WorkbookReader::validNumber(std::string(65, '1')));
}

} // namespace
} // namespace vesk::documents
