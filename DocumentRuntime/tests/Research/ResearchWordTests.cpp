#include "DocumentRuntime/Research/ResearchWordData.h"
#include "DocumentRuntime/Research/ResearchWordReport.h"

#include "Base/Json/JsonError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/PptxTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::documents {
namespace {

using namespace testing;
using Case = DocumentError::Case;
using Report = ResearchWordReport;
using Reference = ResearchPresentation::ChartReference;
using Datasets = std::vector<ResearchPresentation::Dataset>;
using Strings = std::vector<std::string>;

constexpr const char* kSchema = "Use the bounded Word report schema without paths, XML or effects.";
constexpr const char* kCoverage = "Word tables and charts must use every declared canonical dataset and no other data.";
constexpr const char* kCitation = "Word citations must be actual returned research URLs.";

Report plainReport(std::string text = "a") {
    Report report;
    report.text = std::move(text);
    return report;
}

/// The finance dataset with every row citing the annual report, valid
/// without a scope.
Datasets bareDatasets(const Strings& ids) {
    Datasets out;
    for (const std::string& id : ids) {
        Sheet sheet = financeSheet();
        for (auto& row : sheet.rows) {
            row.sources = {kAnnualURL};
            row.sourceIDs.reset();
        }
        out.push_back({id, sheet});
    }
    return out;
}

TEST(ResearchWordReport, DecodeAcceptsOnlyTheBoundedSchema) {
    const auto decode = [](const std::string& answer) { return Report::decode(answer, {}, std::nullopt, {}, false); };
    EXPECT_EQ(decode(R"({"text":"a","sources":[]})"), plainReport());
    EXPECT_EQ(decode(" \n{\"text\":\"a\",\"sources\":[],\"sourceIDs\":null}"), plainReport());
    expectDocumentError([&] { decode(R"({"text":"a","sources":[],"title":"x"})"); }, Case::validationFailed, kSchema);
    expectDocumentError([&] { decode(R"({"text":"a","sources":[1]})"); }, Case::validationFailed, kSchema);
    expectDocumentError([&] { decode(R"({"sources":[]})"); }, Case::validationFailed, kSchema);
    expectDocumentError([&] { decode(R"([{"text":"a","sources":[]}])"); }, Case::validationFailed, kSchema);
    EXPECT_THROW(decode("not json"), json::JsonError);
    EXPECT_THROW(decode("```\n{\"text\":\"a\",\"sources\":[]}\n```"), json::JsonError);
    EXPECT_THROW(decode(R"({"text":"a","sources":[],"sourceIDs":"x"})"), json::JsonError);

    const std::string minimal = R"({"text":"a","sources":[]})";
    const std::string padded = minimal + std::string(200'000 - minimal.size(), ' ');
    EXPECT_EQ(decode(padded), plainReport());
    expectDocumentError([&] { decode(padded + " "); }, Case::validationFailed, kSchema);
    EXPECT_EQ(plainReport().encoded(), R"({"sources":[],"text":"a"})");
    EXPECT_EQ(Report::decode(financeReport().encoded(), allowedURLs(), fixtureScope(), financeDatasets(), true),
              financeReport());
}

TEST(ResearchWordReport, ValidationRefusesEachRule) {
    struct Row {
        const char* name;
        std::function<void(Report&)> change;
        Datasets datasets;
        std::optional<Case> errorCase;
        std::string detail;
        bool requiresChart = false;
    };
    const Datasets one = bareDatasets({"d1"});
    const Datasets two = bareDatasets({"d1", "d2"});
    Datasets tall = bareDatasets({"d1"});
    tall[0].content.rows.resize(41, tall[0].content.rows.front());
    for (std::size_t r = 0; r < 41; ++r) tall[0].content.rows[r].cells[0] = SheetCell::text("Y" + std::to_string(r));
    const auto table = [](Strings ids) { return [ids](Report& r) { r.tableDatasetIDs = ids; }; };
    const auto charts = [](std::vector<Reference> refs) { return [refs](Report& r) { r.chartReferences = refs; }; };
    const std::vector<Row> rows = {
        {"table and chart of one dataset", [](Report& r) {
             r.tableDatasetIDs = Strings{"d1"};
             r.chartReferences = std::vector<Reference>{{"d1", 0}}; }, one, std::nullopt, "", true},
        {"one of two datasets used", table({"d1"}), two, Case::validationFailed, kCoverage},
        {"an undeclared table", table({"d1", "d9"}), one, Case::validationFailed, kCoverage},
        {"charts required, none declared", [](Report&) {}, {}, Case::validationFailed, kCoverage, true},
        {"charts required, one of two charted", [](Report& r) {
             r.tableDatasetIDs = Strings{"d1", "d2"};
             r.chartReferences = std::vector<Reference>{{"d1", 0}}; }, two, Case::validationFailed, kCoverage, true},
        {"two charts of one dataset", charts({{"d1", 0}, {"d1", 1}}), one, std::nullopt, ""},
        {"the same chart twice", charts({{"d1", 0}, {"d1", 0}}), one, Case::validationFailed, kCoverage},
        {"chart index equal to the chart count", charts({{"d1", 2}}), one, Case::validationFailed,
         "The requested Word chart must exist in its shared dataset, with at most forty categories."},
        {"a charted dataset of 41 rows", charts({{"d1", 0}}), tall, Case::validationFailed,
         "The requested Word chart must exist in its shared dataset, with at most forty categories."},
        {"text of spaces and breaks", [](Report& r) { r.text = " \r\n "; }, {}, Case::resourceLimit, "Word report content"},
        {"text with a vertical tab", [](Report& r) { r.text = "a\vb"; }, {}, Case::resourceLimit, "Word report content"},
        {"text with tab, CR, LF and delete", [](Report& r) { r.text = "a\t\r\nb\x7f"; }, {}, std::nullopt, ""},
        {"101 sources", [](Report& r) {
             for (int i = 0; i < 101; ++i) r.sources.push_back("https://a.example/" + std::to_string(i)); }, {},
         Case::resourceLimit, "Word report content"},
        {"two equal sources", [](Report& r) { r.sources = {kAnnualURL, kAnnualURL}; }, {}, Case::resourceLimit,
         "Word report content"},
        {"a source not returned", [](Report& r) { r.sources = {"https://other.example"}; }, {}, Case::validationFailed, kCitation},
        {"a source with a user", [](Report& r) { r.sources = {"https://me@example.org/annual/2023"}; }, {},
         Case::validationFailed, kCitation},
        {"source IDs without a scope", [](Report& r) { r.sourceIDs = Strings{"snap-1"}; }, {}, Case::validationFailed,
         "Word source identities need the trusted host scope."},
        {"empty source IDs without a scope", [](Report& r) { r.sourceIDs = Strings{}; }, {}, std::nullopt, ""},
        {"a cited URL in the text", [](Report& r) {
             r.text = "See (" + kAnnualURL + "). Also <" + kStatsURL + ">, and HTTPS://EXAMPLE.ORG/x!";
             r.sources = {kAnnualURL, kStatsURL, "HTTPS://EXAMPLE.ORG/x"}; }, {}, std::nullopt, ""},
        {"a text URL with an extra slash", [](Report& r) {
             r.text = "See " + kAnnualURL + "/ now";
             r.sources = {kAnnualURL}; }, {}, Case::validationFailed, "Every report URL must have a validated citation."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Report report = plainReport("text");
        row.change(report);
        const Strings allowed = {kAnnualURL, kStatsURL, "HTTPS://EXAMPLE.ORG/x"};
        if (row.errorCase) {
            expectDocumentError([&] { report.validate(allowed, std::nullopt, row.datasets, row.requiresChart); },
                                *row.errorCase, row.detail);
        } else {
            EXPECT_NO_THROW(report.validate(allowed, std::nullopt, row.datasets, row.requiresChart));
        }
    }
}

TEST(ResearchWordDocument, MinimalDocumentAndLineSplitting) {
    const auto make = [](std::string_view title, const Report& report) {
        return BoundedZIP::read(ResearchWordDocument::make(title, report, {}, std::nullopt, {}, false));
    };
    const auto parts = make("Title", plainReport("a\r\nb\n# heading\n- item\n"));
    EXPECT_EQ(parts.size(), 3u);
    const XMLNode document = OOXML::xml(parts.at("word/document.xml"));
    EXPECT_EQ(document.attributes.size(), 1u);
    Strings texts;
    for (const XMLNode* t : below(document, "t")) texts.push_back(t->content());
    EXPECT_EQ(texts, (Strings{"Title", "a", "", "b", "# heading", "- item", ""}));

    EXPECT_NO_THROW(make(std::string(120, 't'), plainReport()));
    for (const std::string& title : {std::string(121, 't'), std::string(), std::string("a\tb")}) {
        expectDocumentError([&] { make(title, plainReport()); }, Case::resourceLimit, "Word report title");
    }
}

TEST(ResearchWordDataAuthor, TablesShowHeadingsAndFormattedNumbers) {
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(3, false), "3");
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(-2, false), "-2");
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(-0.0, false), "-0");
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(2.5, false), "2.5");
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(0.1, false), "0.1");
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(0.5, true), "50.00%");
    EXPECT_EQ(ResearchWordDataAuthor::tableNumberText(0.1234, true), "12.34%");

    Report report = plainReport();
    report.tableDatasetIDs = Strings{"d1"};
    const auto supplement = ResearchWordDataAuthor::make(report, bareDatasets({"d1"}), false);
    EXPECT_TRUE(supplement.packageParts.empty());
    EXPECT_TRUE(supplement.contentTypes.empty());
    EXPECT_NE(supplement.bodyXML.find("<w:gridCol w:w=\"1500\"/>"), std::string::npos);
    EXPECT_TRUE(supplement.bodyXML.ends_with("</w:tbl><w:p/>"));
    const Strings header(supplement.tableTexts.begin(), supplement.tableTexts.begin() + 7);
    EXPECT_EQ(header, (Strings{"Year", "Revenue (USD m)", "Cost (USD m)", "Profit (USD m)", "Margin", "Reported", "2021"}));
}

TEST(ResearchWordDataAuthor, ChartsAreNumberedAndVerifiedAfterReadBack) {
    Report report = plainReport();
    report.tableDatasetIDs = Strings{"d1"};
    report.chartReferences = std::vector<Reference>{{"d1", 0}, {"d1", 1}};
    const Datasets datasets = bareDatasets({"d1"});
    const auto supplement = ResearchWordDataAuthor::make(report, datasets, false);
    EXPECT_TRUE(supplement.contentTypes.ends_with(
        "chart2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
        "<Default Extension=\"xlsx\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>"));
    EXPECT_LT(supplement.bodyXML.find("</w:tbl>"), supplement.bodyXML.find("<w:drawing>"));

    const auto parts =
        BoundedZIP::read(ResearchWordDocument::make("Charts", report, allowedURLs(), std::nullopt, datasets, true));
    EXPECT_NO_THROW(ResearchWordDataAuthor::verify(parts, report, datasets, false));
    EXPECT_NO_THROW(ResearchWordDataAuthor::verify({}, plainReport(), datasets, false));

    auto removed = parts;
    std::string document = partText(parts, "word/document.xml");
    const auto start = document.rfind("<w:p><w:r><w:drawing>");
    removed["word/document.xml"] = crypto::toBytes(document.substr(0, start) + document.substr(document.find("</w:p>", start) + 6));
    expectDocumentError([&] { ResearchWordDataAuthor::verify(removed, report, datasets, false); }, Case::validationFailed,
                        "Word chart count did not survive readback.");
    auto renamed = parts;
    renamed["word/document.xml"] = crypto::toBytes(document.replace(document.find("rIdChart2"), 9, "rIdChart9"));
    expectDocumentError([&] { ResearchWordDataAuthor::verify(renamed, report, datasets, false); }, Case::validationFailed,
                        "Word chart reference changed during delivery.");
    auto moved = parts;
    moved["word/embeddings/other.xlsx"] = moved.at("word/embeddings/chart-data1.xlsx");
    moved.erase("word/embeddings/chart-data1.xlsx");
    expectDocumentError([&] { ResearchWordDataAuthor::verify(moved, report, datasets, false); }, Case::validationFailed,
                        "Word chart reference changed during delivery.");
}

} // namespace
} // namespace vesk::documents
