#include "DocumentRuntime/Research/ResearchWorkbook.h"

#include "Base/Text/Regex.h"

#include "DocumentRuntime/Workbook/WorkbookReader.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>


namespace vesk::documents {
namespace {

using namespace testing;
using Case = DocumentError::Case;
using Kind = Sheet::Column::Kind;
using Strings = std::vector<std::string>;

BoundedZIP::Parts partsOf(const crypto::Bytes& bytes) { return BoundedZIP::read(bytes); }

/// The `ht` of every row of a sheet part, in order.
std::vector<std::string> heights(const std::string& sheetXML) {
    std::vector<std::string> out;
    const Regex height("<row r=\"[0-9]+\" ht=\"([0-9]+)\"");
    for (const RegexMatch& match : height.allMatches(sheetXML)) out.push_back(*match.group(1));
    return out;
}

std::string countOf(const std::string& xml, const std::string& element) {
    const auto at = xml.find("<" + element + " count=\"");
    return xml.substr(at + element.size() + 9, xml.find('"', at + element.size() + 9) - (at + element.size() + 9));
}

TEST(ResearchWorkbook, SheetOrderChartsAndFormulaCells) {
    Sheet sheet = financeSheet();
    const auto withCharts = partsOf(ResearchWorkbook::make("T", sheet, {}, std::nullopt));
    const std::string workbook = partText(withCharts, "xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheet name=\"Overview\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Data\""), std::string::npos);
    EXPECT_NE(workbook.find("<calcPr calcMode=\"auto\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\"/>"), std::string::npos);
    const std::string drawing = partText(withCharts, "xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<xdr:row>25</xdr:row>"), std::string::npos);
    // The 2023 profit has no value: a text-typed formula with an empty cache.
    const std::string data = partText(withCharts, "xl/worksheets/sheet2.xml");
    EXPECT_NE(data.find("<c r=\"D4\" s=\"2\" t=\"str\"><f>"), std::string::npos);
    EXPECT_NE(data.find("<c r=\"E4\" s=\"3\" t=\"str\"><f>"), std::string::npos);
    EXPECT_NE(data.find("</f><v></v></c><c r=\"E4\""), std::string::npos);
    // Without a scope, dates are typed "d" and unstyled; the percent style is 3.
    EXPECT_NE(data.find("<c r=\"F2\" t=\"d\"><v>2022-02-01</v></c>"), std::string::npos);
    EXPECT_EQ(countOf(partText(withCharts, "xl/styles.xml"), "cellXfs"), "4");

    sheet.charts.clear();
    const auto plain = partsOf(ResearchWorkbook::make("T", sheet, {}, fixtureScope()));
    EXPECT_NE(partText(plain, "xl/workbook.xml").find("<sheets><sheet name=\"Data\" sheetId=\"1\""), std::string::npos);
    EXPECT_FALSE(plain.contains("xl/drawings/drawing1.xml"));
    const std::string scoped = partText(plain, "xl/worksheets/sheet1.xml");
    EXPECT_NE(scoped.find("<c r=\"F2\" s=\"3\" t=\"d\">"), std::string::npos);
    EXPECT_NE(scoped.find("<c r=\"E4\" s=\"4\" t=\"str\">"), std::string::npos);
    const std::string styles = partText(plain, "xl/styles.xml");
    EXPECT_EQ(countOf(styles, "cellXfs"), "5");
    EXPECT_NE(styles.find("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"),
              std::string::npos);
}

TEST(ResearchWorkbook, SourcesSheetListsDistinctURLsOrScopedRecordsWithFittedHeights) {
    Sheet sheet = financeSheet();
    sheet.rows[0].sources = {"https://z.example"};
    sheet.rows[0].sourceIDs.reset();
    const auto plain = partsOf(ResearchWorkbook::make("T", sheet, {"https://b.example", kAnnualURL}, std::nullopt));
    const XMLNode sources = OOXML::xml(plain.at("xl/worksheets/sheet4.xml"));
    Strings listed;
    for (const XMLNode* t : below(sources, "t")) listed.push_back(t->content());
    EXPECT_EQ(listed, (Strings{"Source URL", "https://b.example", kAnnualURL, kStatsURL, "https://z.example"}));

    using Record = ResearchSourceScope::Record;
    const ResearchSourceScope scope(
        {"one", "three", "many"}, {},
        {Record("one", Record::Kind::localSnapshot, "L", std::nullopt, "short", std::nullopt),
         Record("three", Record::Kind::localSnapshot, "L", std::nullopt, std::string(130, 'c'), std::nullopt),
         Record("many", Record::Kind::localSnapshot, "L", std::nullopt, std::string(52 * 25, 'c'), std::nullopt)});
    Sheet cited = financeSheet();
    for (auto& row : cited.rows) {
        row.sources.clear();
        row.sourceIDs = Strings{"one", "three", "many"};
    }
    const auto parts = partsOf(ResearchWorkbook::make("T", cited, {}, scope));
    EXPECT_EQ(heights(partText(parts, "xl/worksheets/sheet4.xml")), (Strings{"32", "409", "32", "60"}));
}

TEST(ResearchWorkbook, ReportRowsGrowWithTheirText) {
    Sheet sheet = financeSheet();
    sheet.charts.clear();
    sheet.calculations.reset();
    sheet.report = std::string(999, 'a') + "\n" + std::string(1000, 'b') + "\n\nend";
    const auto parts = partsOf(ResearchWorkbook::make("T", sheet, {}, std::nullopt));
    EXPECT_EQ(heights(partText(parts, "xl/worksheets/sheet2.xml")), (Strings{"32", "168", "180", "24", "24"}));
    EXPECT_EQ(heights(partText(parts, "xl/worksheets/sheet1.xml"))[1], "38");
}

TEST(ResearchWorkbook, LargestWorkbookReadsBackInWindows) {
    const crypto::Bytes bytes = ResearchWorkbook::make("Largest", largestSheet(), {}, std::nullopt);
    const WorkbookReader reader(bytes, "Largest.xlsx");
    const SourceTable last = reader.table(TableSelection("Data", "I401:M501", false, false, true), {});
    ASSERT_EQ(last.rows.size(), 101u);
    EXPECT_EQ(last.rows[100][2].value.displayText(), "1500.0"); // K501 = B501 + C501 = 749.5 + 750.5
    EXPECT_EQ(last.rows[100][4].value.displayText(), "https://a.example/2");
}

TEST(ResearchWorkbook, RefusesContentPastEachLimit) {
    struct Row {
        const char* name;
        std::function<void(Sheet&)> change;
        Case errorCase;
        std::string detail;
    };
    const std::string shape = "Supply a report and a bounded table with unique column names.";
    const std::vector<Row> rows = {
        {"13 columns", [](Sheet& s) {
             s.columns.push_back(column("V12", Kind::number, "USD"));
             for (auto& row : s.rows) row.cells.push_back(SheetCell::blank()); }, Case::validationFailed, shape},
        {"501 rows", [](Sheet& s) { s.rows.push_back(s.rows.front()); }, Case::validationFailed, shape},
        {"5 charts", [](Sheet& s) { s.charts.push_back(s.charts.front()); }, Case::validationFailed, shape},
        {"1001 calculations", [](Sheet& s) { s.calculations->push_back(s.calculations->front()); }, Case::resourceLimit,
         "calculation count"},
        {"a provenance cell the reader cannot take", [](Sheet& s) {
             s.rows[0].sources = {"https://a.example/" + std::string(2100, 'p')}; }, Case::resourceLimit,
         "selected cell text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sheet sheet = largestSheet();
        row.change(sheet);
        expectDocumentError([&] { ResearchWorkbook::make("T", sheet, {}, std::nullopt); }, row.errorCase, row.detail);
    }
}

TEST(ResearchReportTable, FindsFencedThenPipeTables) {
    using Table = std::vector<Strings>;
    EXPECT_EQ(ResearchWorkbook::firstTable("```csv\na;b\n1;2\n```"), (Table{{"a", "b"}, {"1", "2"}}));
    EXPECT_EQ(ResearchWorkbook::firstTable("```csv\na;b\n1;2\n"), std::nullopt);
    EXPECT_EQ(ResearchWorkbook::firstTable("```\na\tb;c\nskip me\n1\tx;2\n```"), (Table{{"a\tb", "c"}, {"1\tx", "2"}}));
    EXPECT_EQ(ResearchWorkbook::firstTable("| h | i |\n|:---|---:|\n| 1 | 2 |"), (Table{{"h", "i"}, {"1", "2"}}));
    EXPECT_EQ(ResearchWorkbook::firstTable("| h | i |\n| -- | -- |"), (Table{{"h", "i"}, {"--", "--"}}));
    EXPECT_EQ(ResearchWorkbook::firstTable("| a | b |\n| 1 | 2 | 3 |\n\n| c | d |\n| 3 | 4 |"),
              (Table{{"c", "d"}, {"3", "4"}}));
    EXPECT_EQ(ResearchWorkbook::delimited("x\"\"y;\"a;b\";", ';'), (Strings{"xy", "a;b", ""}));
    EXPECT_EQ(ResearchWorkbook::delimited("\"x\"\"y\"", ';'), Strings{"x\"y"});
    EXPECT_EQ(ResearchWorkbook::delimited("", ';'), Strings{""});

    const auto pipeRows = [](std::size_t rows, std::size_t columns, std::size_t fieldLength = 1) {
        std::string text;
        for (std::size_t r = 0; r < rows; ++r) {
            text += "|";
            for (std::size_t c = 0; c < columns; ++c) text += std::string(fieldLength, 'x') + "|";
            text += "\n";
        }
        return text;
    };
    EXPECT_TRUE(ResearchWorkbook::hasTable(pipeRows(501, 24)));
    EXPECT_FALSE(ResearchWorkbook::hasTable(pipeRows(502, 2)));
    EXPECT_FALSE(ResearchWorkbook::hasTable(pipeRows(2, 25)));
    EXPECT_FALSE(ResearchWorkbook::hasTable(pipeRows(2, 1)));
    EXPECT_FALSE(ResearchWorkbook::hasTable(pipeRows(1, 3)));
    EXPECT_FALSE(ResearchWorkbook::hasTable(pipeRows(2, 2, 2001)));
}

TEST(ResearchReportTable, WritesPlainSheetsWithNumericDataFields) {
    const std::string report = "Intro\n| Item | Value |\n|---|---|\n| a | 1,5 |\n| b | 1,234 |\n| c | 007 |\n| d | 1e5 |\n| e | 12 |";
    const auto parts = partsOf(ResearchWorkbook::make("Title", report, {"https://a.example"}));
    EXPECT_FALSE(parts.contains("xl/styles.xml"));
    const std::string data = partText(parts, "xl/worksheets/sheet1.xml");
    EXPECT_NE(data.find("<c r=\"B2\"><v>1.5</v></c>"), std::string::npos);
    EXPECT_NE(data.find("<c r=\"B3\"><v>1.234</v></c>"), std::string::npos);
    EXPECT_NE(data.find("<c r=\"B4\" t=\"inlineStr\">"), std::string::npos);
    EXPECT_NE(data.find("<c r=\"B5\" t=\"inlineStr\">"), std::string::npos);
    EXPECT_NE(data.find("<c r=\"A1\" t=\"inlineStr\">"), std::string::npos);
    EXPECT_EQ(partText(parts, "xl/worksheets/sheet2.xml").find("<v>"), std::string::npos);

    const WorkbookReader reader(ResearchWorkbook::make("Title", report, {"https://a.example"}), "Plain.xlsx");
    Strings names;
    for (const auto& sheet : reader.sheets()) names.push_back(sheet.name);
    EXPECT_EQ(names, (Strings{"Data", "Report", "Sources"}));

    expectDocumentError([] { ResearchWorkbook::make("T", "no table here", {}); }, Case::validationFailed,
                        "The saved report has no table. Continue the task to prepare spreadsheet data.");
    expectDocumentError([&] { ResearchWorkbook::make("T", report, Strings(101, "https://a.example")); },
                        Case::resourceLimit, "research report");
    expectDocumentError([&] { ResearchWorkbook::make("T", report + std::string(60'000, 'x'), {}); }, Case::resourceLimit,
                        "research report");
}

} // namespace
} // namespace vesk::documents
