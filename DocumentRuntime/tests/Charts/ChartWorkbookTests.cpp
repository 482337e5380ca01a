#include "DocumentRuntime/Charts/DocumentAuthorChart.h"
#include "DocumentRuntime/Engine/DocumentEngine.h"
#include "DocumentRuntime/Pptx/DocumentAuthorPptx.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using testing::below;
using testing::deckTable;
using testing::expectDocumentError;
using testing::partText;
using Case = DocumentError::Case;

/// Five months of revenue: the category column holds formatted numbers, the
/// value column 1234.5 and friends shown with thousands and two decimals.
SourceTable revenueTable(std::optional<std::string> valueFormat = "#,##0.00") {
    SourceTable table = deckTable(3, 5);
    table.columns = {"Month", "Note", "Revenue & <net>"};
    const std::vector<std::string> values = {"1234.5", "-2", "0.25", "1e5", "17"};
    for (std::size_t r = 0; r < 5; ++r) {
        auto& row = table.rows[r];
        row[0] = SourceCell(row[0].address, SourceCellValue::number(std::to_string(1000 * (r + 1))), std::nullopt,
                            false, "#,##0", false);
        row[2] = SourceCell(row[2].address, SourceCellValue::number(values[r]), std::nullopt, false, valueFormat,
                            false);
    }
    return table;
}

struct ChartReadBack {
    std::vector<std::string> references;
    std::vector<std::string> categories;
    std::vector<std::string> values;
    std::string seriesName;
    std::string formatCode;
    std::string axisFormat;
};

ChartReadBack readChart(const std::string& xml) {
    const XMLNode root = OOXML::xml(xml);
    ChartReadBack read;
    for (const XMLNode* f : below(root, "f")) read.references.push_back(f->content());
    for (const XMLNode* pt : below(*below(root, "cat").front(), "pt")) read.categories.push_back(pt->content());
    for (const XMLNode* pt : below(*below(root, "val").front(), "pt")) read.values.push_back(pt->content());
    read.seriesName = below(*below(root, "tx").front(), "v").front()->content();
    read.formatCode = below(root, "formatCode").front()->content();
    read.axisFormat = std::string(*below(root, "numFmt").front()->attribute("formatCode"));
    return read;
}

TEST(ChartWorkbook, CachesHoldDisplayedCategoriesAndStoredValues) {
    const SourceTable table = revenueTable();
    const ChartSelection chart(0, 2, "Revenue");
    const ChartReadBack read = readChart(DocumentAuthor::chartXML(table, chart));
    EXPECT_EQ(read.references,
              (std::vector<std::string>{"ChartData!$B$1", "ChartData!$A$2:$A$6", "ChartData!$B$2:$B$6"}));
    EXPECT_EQ(read.categories, (std::vector<std::string>{"1,000", "2,000", "3,000", "4,000", "5,000"}));
    EXPECT_EQ(read.values, (std::vector<std::string>{"1234.5", "-2", "0.25", "1e5", "17"}));
    EXPECT_EQ(read.seriesName, "Revenue & <net>");
    EXPECT_EQ(read.formatCode, "#,##0.00");
    EXPECT_EQ(read.axisFormat, "#,##0.00");

    const std::string xml = DocumentAuthor::chartXML(table, chart);
    EXPECT_NE(xml.find("Revenue &amp; &lt;net&gt;"), std::string::npos);
    EXPECT_EQ(xml.find("<net>"), std::string::npos);
    EXPECT_NE(xml.find("<c:strCache><c:ptCount val=\"5\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<c:formatCode>#,##0.00</c:formatCode><c:ptCount val=\"5\"/>"), std::string::npos);
}

TEST(ChartWorkbook, ValueColumnWithoutFormatIsGeneralInBothPlaces) {
    const ChartReadBack read = readChart(DocumentAuthor::chartXML(revenueTable(std::nullopt), ChartSelection(0, 2, "")));
    EXPECT_EQ(read.formatCode, "General");
    EXPECT_EQ(read.axisFormat, "General");
}

TEST(ChartWorkbook, EmbeddedWorkbookReadsBackAsTheChartData) {
    const SourceTable table = revenueTable();
    const crypto::Bytes workbook = DocumentAuthor::chartWorkbook(table, ChartSelection(0, 2, ""));
    const auto parts = BoundedZIP::read(workbook);
    EXPECT_EQ(parts.size(), 5u);
    const std::string sheet = partText(parts, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"B2\"><v>1234.5</v></c>"), std::string::npos);
    EXPECT_NE(sheet.find("<t xml:space=\"preserve\">Revenue &amp; &lt;net&gt;</t>"), std::string::npos);
    EXPECT_EQ(sheet.find("<row r=\"7\""), std::string::npos);

    const SourceTable data = WorkbookReader(workbook, "chart-data.xlsx")
                                 .table(TableSelection("ChartData", "A1:B6", true, false, false));
    EXPECT_EQ(data.columns, (std::vector<std::string>{"Month", "Revenue & <net>"}));
    ASSERT_EQ(data.rows.size(), 5u);
    EXPECT_EQ(data.rows[1][0].value.displayText(), "2,000");
    EXPECT_EQ(data.rows[0][1].value.displayText(), "1234.5");
    EXPECT_EQ(data.rows[3][1].value.displayText(), "1e5");
}

TEST(ChartWorkbook, DeckWithChartEndsWithTheOnlySlideThatRelatesToIt) {
    const SourceTable table = revenueTable();
    const ChartSelection chart(0, 2, "");
    const GeneratedDocument document = DocumentEngine::createPPTX(table, "Revenue by month", chart);
    EXPECT_TRUE(document.validation.sourceValuesVerified);
    const auto parts = BoundedZIP::read(document.data);

    const std::string last = partText(parts, "ppt/slides/slide2.xml");
    EXPECT_NE(last.find("<a:t>Revenue by month</a:t>"), std::string::npos);
    EXPECT_NE(last.find("name=\"Editable column chart\""), std::string::npos);
    EXPECT_NE(partText(parts, "ppt/slides/_rels/slide2.xml.rels").find("Target=\"../charts/chart1.xml\""),
              std::string::npos);
    EXPECT_EQ(partText(parts, "ppt/slides/_rels/slide1.xml.rels").find("chart"), std::string::npos);
    EXPECT_NE(partText(parts, "ppt/charts/_rels/chart1.xml.rels").find("Target=\"../embeddings/chart-data.xlsx\""),
              std::string::npos);
    const std::string types = partText(parts, "[Content_Types].xml");
    EXPECT_NE(types.find("Extension=\"xlsx\""), std::string::npos);
    EXPECT_LT(types.find("/ppt/charts/chart1.xml"), types.find("/ppt/slides/slide1.xml"));

    // A chart request that names its own title uses it on the chart slide.
    const auto titled = BoundedZIP::read(DocumentAuthor::pptx(table, "Deck", ChartSelection(0, 2, "Sales")));
    EXPECT_NE(partText(titled, "ppt/slides/slide2.xml").find("<a:t>Sales</a:t>"), std::string::npos);

    // Checked on its own, the deck is consistent; with another chart request
    // its data no longer matches the approved columns.
    EXPECT_NO_THROW(DocumentEngine::validate(document.data, DocumentFormat::pptx, std::nullopt, std::nullopt));
    expectDocumentError(
        [&] { DocumentEngine::validate(document.data, DocumentFormat::pptx, table, ChartSelection(1, 2, "")); },
        Case::validationFailed, "chart data differs from the approved columns");
    expectDocumentError([&] { DocumentEngine::validate(document.data, DocumentFormat::pptx, table, std::nullopt); },
                        Case::validationFailed, "unexpected chart");
}

TEST(ChartWorkbook, ChartRequestIsCheckedBeforeAnythingIsWritten) {
    SourceTable table = revenueTable();
    table.rows[2][2].value = SourceCellValue::missing();
    expectDocumentError([&] { DocumentEngine::createPPTX(table, "T", ChartSelection(0, 2, "")); },
                        Case::invalidSelection,
                        "chart categories and numeric values must be present; missing values are not zero");
}

} // namespace
} // namespace vesk::documents
