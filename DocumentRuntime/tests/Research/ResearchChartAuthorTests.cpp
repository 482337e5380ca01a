#include "DocumentRuntime/Research/ResearchChartAuthor.h"

#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using namespace testing;
using Case = DocumentError::Case;
using Kind = Sheet::Column::Kind;

/// Period, Note, Price (USD): four rows, the second price blank.
Sheet prices() {
    Sheet sheet;
    sheet.report = "r";
    sheet.columns = {column("Period", Kind::text), column("Note", Kind::text), column("Price", Kind::number, "USD")};
    const std::vector<std::optional<double>> values = {1.5, std::nullopt, 3, 4};
    for (std::size_t r = 0; r < values.size(); ++r) {
        sheet.rows.push_back({{SheetCell::text("P" + std::to_string(r)), SheetCell::text("n"),
                               values[r] ? SheetCell::number(*values[r]) : SheetCell::blank()},
                              {},
                              std::nullopt});
    }
    sheet.charts = {{"Price & \vtitle", Sheet::Chart::Kind::line, 0, {2}}};
    return sheet;
}

TEST(ResearchChartAuthor, ChartPartRefersToTheDataSheetAndCachesEveryObservation) {
    const Sheet sheet = prices();
    const auto cells = sheet.resolvedCells();
    const std::string own = ResearchChartAuthor::xml(sheet, sheet.charts[0], cells, false, {}, false);
    EXPECT_NE(own.find("<c:f>&apos;Data&apos;!$C$2:$C$5</c:f>"), std::string::npos);
    EXPECT_EQ(own.find("xmlns:r"), std::string::npos);
    EXPECT_EQ(own.find("externalData"), std::string::npos);
    EXPECT_NE(own.find("<a:t>Price &amp; title</a:t>"), std::string::npos);
    EXPECT_NE(own.find("<c:tx><c:v>Price (USD)</c:v></c:tx>"), std::string::npos);

    const auto map = ResearchChartAuthor::positionMap(sheet.charts[0]);
    const std::string embedded = ResearchChartAuthor::xml(sheet, sheet.charts[0], cells, true, map, false);
    EXPECT_NE(embedded.find("<c:f>&apos;Data&apos;!$B$2:$B$5</c:f>"), std::string::npos);
    EXPECT_TRUE(embedded.ends_with("<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>"));

    const XMLNode root = OOXML::xml(embedded);
    const XMLNode& numbers = *below(root, "numCache").front();
    EXPECT_EQ(numbers.child("ptCount")->attribute("val"), "4");
    std::vector<std::string> indexes;
    for (const XMLNode* pt : numbers.all("pt")) indexes.emplace_back(*pt->attribute("idx"));
    EXPECT_EQ(indexes, (std::vector<std::string>{"0", "2", "3"}));
    EXPECT_EQ(below(*below(root, "strCache").front(), "pt").size(), 4u);
}

TEST(ResearchChartAuthor, ZeroBaselineAndPercentFormat) {
    Sheet sheet = prices();
    sheet.charts[0].kind = Sheet::Chart::Kind::bar;
    const auto baseline = [&](bool zero) {
        return ResearchChartAuthor::xml(sheet, sheet.charts[0], sheet.resolvedCells(), false, {}, zero);
    };
    EXPECT_NE(baseline(true).find("<c:orientation val=\"minMax\"/><c:min val=\"0\"/>"), std::string::npos);
    EXPECT_EQ(baseline(false).find("<c:min"), std::string::npos);
    for (auto& row : sheet.rows) {
        if (row.cells[2].isNumber()) row.cells[2] = SheetCell::number(-row.cells[2].value());
    }
    EXPECT_NE(baseline(true).find("<c:max val=\"0\"/>"), std::string::npos);
    sheet.rows[0].cells[2] = SheetCell::number(5);
    EXPECT_EQ(baseline(true).find("val=\"0\"/></c:scaling>"), std::string::npos);
    sheet.charts[0].kind = Sheet::Chart::Kind::line;
    sheet.rows[0].cells[2] = SheetCell::number(-5);
    EXPECT_EQ(baseline(true).find("<c:max"), std::string::npos);

    sheet.columns[2].numberFormat = Sheet::Column::NumberFormat::percent;
    const std::string percent = baseline(false);
    EXPECT_NE(percent.find("<c:formatCode>0.00%</c:formatCode>"), std::string::npos);
    EXPECT_NE(percent.find("<c:numFmt formatCode=\"0.00%\""), std::string::npos);
}

TEST(ResearchChartAuthor, VerifyChartDataCatchesEachDifference) {
    Sheet sheet = prices();
    sheet.charts[0].kind = Sheet::Chart::Kind::bar;
    const auto cells = sheet.resolvedCells();
    const auto& chart = sheet.charts[0];
    const crypto::Bytes part =
        OOXML::data(ResearchChartAuthor::xml(sheet, chart, cells, true, ResearchChartAuthor::positionMap(chart), true));
    const crypto::Bytes workbook = ResearchChartAuthor::workbook(sheet, chart, cells);
    EXPECT_NO_THROW(ResearchChartAuthor::verifyChartData(part, workbook, sheet, chart, cells, true));

    // A cached value changed: step 1, before the workbook is opened.
    std::string changed(part.begin(), part.end());
    changed.replace(changed.find("<c:v>3.0</c:v>"), 14, "<c:v>3.5</c:v>");
    expectDocumentError([&] { ResearchChartAuthor::verifyChartData(crypto::toBytes(changed), {}, sheet, chart, cells, true); },
                        Case::validationFailed, "Chart references, units or caches differ from the shared dataset.");
    // The same bar chart checked against the other baseline flag.
    expectDocumentError([&] { ResearchChartAuthor::verifyChartData(part, workbook, sheet, chart, cells, false); },
                        Case::validationFailed, "Chart references, units or caches differ from the shared dataset.");

    // The blank became 0 in the workbook.
    auto zeroed = BoundedZIP::read(workbook);
    std::string sheetXML = partText(zeroed, "xl/worksheets/sheet1.xml");
    sheetXML.replace(sheetXML.find("<c r=\"B3\"/>"), 11, "<c r=\"B3\"><v>0</v></c>");
    zeroed["xl/worksheets/sheet1.xml"] = crypto::toBytes(sheetXML);
    expectDocumentError([&] { ResearchChartAuthor::verifyChartData(part, BoundedZIP::write(zeroed), sheet, chart, cells, true); },
                        Case::validationFailed, "Missing chart values became observations.");

    auto extra = BoundedZIP::read(workbook);
    extra["xl/extra.xml"] = OOXML::data("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    expectDocumentError([&] { ResearchChartAuthor::verifyChartData(part, BoundedZIP::write(extra), sheet, chart, cells, true); },
                        Case::validationFailed, "Unexpected data in the chart workbook.");
}

TEST(ResearchChartAuthor, PresentationChartMustBeBoundAsRId2ToItsWorkbook) {
    const Sheet sheet = prices();
    const auto cells = sheet.resolvedCells();
    const auto& chart = sheet.charts[0];
    BoundedZIP::Parts parts;
    parts["ppt/charts/chart1.xml"] =
        OOXML::data(ResearchChartAuthor::xml(sheet, chart, cells, true, ResearchChartAuthor::positionMap(chart), false));
    parts["ppt/embeddings/chart-data1.xlsx"] = ResearchChartAuthor::workbook(sheet, chart, cells);
    parts["ppt/charts/_rels/chart1.xml.rels"] =
        OOXML::relationships({{"rId1", "package", "../embeddings/chart-data1.xlsx"}});
    const std::string frame = "<c:chart xmlns:c=\"c\" xmlns:r=\"r\" r:id=\"rId2\"/>";
    parts["ppt/slides/slide2.xml"] = OOXML::data("<p:sld xmlns:p=\"p\">" + frame + "</p:sld>");
    parts["ppt/slides/_rels/slide2.xml.rels"] = OOXML::relationships({{"rId2", "chart", "../charts/chart1.xml"}});
    EXPECT_NO_THROW(ResearchChartAuthor::verifyPresentationChart(parts, 2, 1, sheet, chart, cells, false));

    auto twoCharts = parts;
    twoCharts["ppt/slides/slide2.xml"] = OOXML::data("<p:sld xmlns:p=\"p\">" + frame + frame + "</p:sld>");
    expectDocumentError([&] { ResearchChartAuthor::verifyPresentationChart(twoCharts, 2, 1, sheet, chart, cells, false); },
                        Case::validationFailed, "The slide is not bound to the requested native chart.");
    auto rId3 = parts;
    rId3["ppt/slides/_rels/slide2.xml.rels"] = OOXML::relationships({{"rId3", "chart", "../charts/chart1.xml"}});
    expectDocumentError([&] { ResearchChartAuthor::verifyPresentationChart(rId3, 2, 1, sheet, chart, cells, false); },
                        Case::validationFailed, "The slide is not bound to the requested native chart.");
    auto twoLinks = parts;
    twoLinks["ppt/charts/_rels/chart1.xml.rels"] = OOXML::relationships(
        {{"rId1", "package", "../embeddings/chart-data1.xlsx"}, {"rId2", "package", "../embeddings/chart-data1.xlsx"}});
    expectDocumentError([&] { ResearchChartAuthor::verifyPresentationChart(twoLinks, 2, 1, sheet, chart, cells, false); },
                        Case::validationFailed, "Unexpected chart workbook relationship.");
    expectDocumentError([&] { ResearchChartAuthor::verifyPresentationChart(parts, 2, 2, sheet, chart, cells, false); },
                        Case::validationFailed, "Missing research chart or workbook.");
}

} // namespace
} // namespace vesk::documents
