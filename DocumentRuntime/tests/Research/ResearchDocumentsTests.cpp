// The three research documents of one job, built from the fixture source
// scope and read again by the engine's own reader.

#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"
#include "DocumentRuntime/Research/ResearchChartAuthor.h"
#include "DocumentRuntime/Research/ResearchWordData.h"
#include "DocumentRuntime/Research/ResearchWorkbook.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include "Base/tests/TestSupport.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vesk::documents {
namespace {

using namespace testing;

std::vector<std::string> displayRow(const std::vector<SourceCell>& row) {
    std::vector<std::string> out;
    for (const SourceCell& cell : row) out.push_back(cell.value.displayText());
    return out;
}

TEST(ResearchDocuments, WorkbookReadsBackWithFormulasCachedValuesAndCharts) {
    const crypto::Bytes bytes = ResearchWorkbook::make("Finance review", financeSheet(), {}, fixtureScope());
    const WorkbookReader reader(bytes, "Result.xlsx");

    std::vector<std::string> names;
    for (const auto& sheet : reader.sheets()) names.push_back(sheet.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Overview", "Data", "Report", "Sources"}));

    const SourceTable data = reader.table(TableSelection("Data", "A1:G5", true, false, true), {CellAddress(4, 4), CellAddress(5, 4)});
    EXPECT_EQ(data.columns, (std::vector<std::string>{"Year", "Revenue (USD m)", "Cost (USD m)", "Profit (USD m)",
                                                      "Margin", "Reported", "Sources"}));
    EXPECT_EQ(displayRow(data.rows[0]), (std::vector<std::string>{"2021", "120.5", "80.0", "40.5", "0.3360995850622407",
                                                                  "2022-02-01", "Source ID: snap-1"}));
    EXPECT_EQ(data.rows[0][3].formula, R"(IF(COUNT(IF(ISNUMBER(B2),B2,""),IF(ISNUMBER(C2),C2,""))=2,IFERROR((IF(ISNUMBER(B2),B2,"")-IF(ISNUMBER(C2),C2,"")),""),""))");
    EXPECT_EQ(data.rows[0][4].formula, R"(IF(COUNT(IF(ISNUMBER(D2),D2,""),IF(ISNUMBER(B2),B2,""))=2,IFERROR((IF(ISNUMBER(D2),D2,"")/IF(ISNUMBER(B2),B2,"")),""),""))");
    // 2023 has no cost: its profit and margin formulas carry empty caches.
    EXPECT_EQ(displayRow(data.rows[2])[3], "");
    EXPECT_EQ(displayRow(data.rows[2])[4], "");
    EXPECT_TRUE(data.rows[2][3].formula.has_value());
    EXPECT_EQ(displayRow(data.rows[3])[6], "Source ID: snap-1\n" + kStatsURL);

    const SourceTable sources = reader.table(TableSelection("Sources", "A1:F4", true, false, false), {});
    ASSERT_EQ(sources.rows.size(), 3u);
    EXPECT_EQ(displayRow(sources.rows[0]),
              (std::vector<std::string>{"pub-1", "Public page excerpt", "Annual report 2023", "2025-03-04T05:06:07Z",
                                        "Revenue table, page 4", kAnnualURL}));
    EXPECT_EQ(displayRow(sources.rows[2])[5], "Provenance only; no fetch permission: https://intranet.example/dash");

    const std::string chart = partText(reader.parts(), "xl/charts/chart2.xml");
    EXPECT_NE(chart.find("<c:f>&apos;Data&apos;!$D$2:$D$5</c:f>"), std::string::npos);
    EXPECT_NE(chart.find("<c:min val=\"0\"/>"), std::string::npos);
    EXPECT_NE(chart.find("<a:t>Profit &amp; margin &lt;by year&gt;</a:t>"), std::string::npos);
}

TEST(ResearchDocuments, DeckHoldsNativeChartsBoundToTheirDataWorkbooks) {
    const crypto::Bytes bytes = ResearchPresentation::make(financeDeck(), 4, fixtureScope());
    const BoundedZIP::Parts parts = OOXML::package(bytes, false, true);
    GeneratedDocumentProfile::validate(parts);

    const Sheet sheet = financeSheet();
    const auto cells = sheet.resolvedCells();
    ResearchChartAuthor::verifyPresentationChart(parts, 3, 1, sheet, sheet.charts[0], cells, true);
    ResearchChartAuthor::verifyPresentationChart(parts, 4, 2, sheet, sheet.charts[1], cells, true);

    const WorkbookReader chartData(parts.at("ppt/embeddings/chart-data2.xlsx"), "chart-data.xlsx");
    const SourceTable table = chartData.table(TableSelection("Data", "A1:B5", true, false, false), {});
    EXPECT_EQ(table.columns, (std::vector<std::string>{"Year", "Profit (USD m)"}));
    EXPECT_EQ(displayRow(table.rows[1]), (std::vector<std::string>{"2022", "54.5"}));
    EXPECT_EQ(displayRow(table.rows[2]), (std::vector<std::string>{"2023", ""}));

    const std::string findings = partText(parts, "ppt/slides/slide2.xml");
    EXPECT_NE(findings.find("<p:cSld name=\"Source IDs: pub-1\npub-1 | publicPage | Annual report 2023 | "
                            "2025-03-04T05:06:07Z | Revenue table, page 4 | https://example.org/annual/2023\">"),
              std::string::npos);
}

TEST(ResearchDocuments, WordReportReadsBackWithTableAndChart) {
    const crypto::Bytes bytes = ResearchWordDocument::make("Finance review", financeReport(), allowedURLs(),
                                                           fixtureScope(), financeDatasets(), true);
    const BoundedZIP::Parts parts = BoundedZIP::read(bytes);
    EXPECT_EQ(parts.size(), 7u);
    const XMLNode document = OOXML::xml(parts.at("word/document.xml"));
    std::vector<std::string> texts;
    for (const XMLNode* t : below(document, "t")) texts.push_back(t->content());
    const std::vector<std::string> opening(texts.begin(), texts.begin() + 11);
    EXPECT_EQ(opening, (std::vector<std::string>{
                           "Finance review", "Finance review", "Revenue grew every year (" + kAnnualURL + ").",
                           "# Not a heading", "- not a list", "Sources", kAnnualURL, "Source coverage",
                           "pub-1 | Public page excerpt | Annual report 2023 | 2025-03-04T05:06:07Z | Revenue table, "
                           "page 4 | " + kAnnualURL,
                           "snap-1 | Local visible excerpt | Finance dashboard | Not recorded | Visible chart excerpt | "
                           "Provenance only: https://intranet.example/dash",
                           "Year"}));
    // The table shows 0.3360995850622407 as a percentage and whole numbers bare.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "33.61%"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "80"), texts.end());
    const Sheet sheet = financeSheet();
    ResearchChartAuthor::verifyChartData(parts.at("word/charts/chart1.xml"), parts.at("word/embeddings/chart-data1.xlsx"),
                                         sheet, sheet.charts[0], sheet.resolvedCells(), true);
}

/// Writes the three documents where the office check asks for them
/// (VESK_RESEARCH_DOCUMENTS_DIR), or into a temporary folder.
TEST(ResearchOfficeFixtures, WritesWorkbookDeckAndReport) {
    vesk::testing::TemporaryFolder temporary;
    const char* requested = std::getenv("VESK_RESEARCH_DOCUMENTS_DIR");
    const std::filesystem::path folder = requested ? std::filesystem::path(requested) : temporary.path();
    const auto write = [&](const std::string& name, const crypto::Bytes& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    };
    write("research-workbook.xlsx", ResearchWorkbook::make("Finance review", financeSheet(), {}, fixtureScope()));
    write("research-deck.pptx", ResearchPresentation::make(financeDeck(), 4, fixtureScope()));
    write("research-report.docx", ResearchWordDocument::make("Finance review", financeReport(), allowedURLs(),
                                                             fixtureScope(), financeDatasets(), true));
    for (const char* name : {"research-workbook.xlsx", "research-deck.pptx", "research-report.docx"}) {
        EXPECT_GT(std::filesystem::file_size(folder / name), 0u) << name;
    }
}

} // namespace
} // namespace vesk::documents
