#include "DocumentRuntime/Research/ResearchSpreadsheet.h"

#include "Base/Json/JsonError.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vesk::documents {
namespace {

using namespace testing;
using Case = DocumentError::Case;
using Kind = Sheet::Column::Kind;
using Strings = std::vector<std::string>;

/// Period (text) and Value (number): two rows with URLs, no charts.
Sheet plain() {
    Sheet sheet;
    sheet.report = "Findings.";
    sheet.columns = {column("Period", Kind::text), column("Value", Kind::number)};
    sheet.rows = {{{SheetCell::text("2023"), SheetCell::number(1)}, {"https://a.example/x"}, std::nullopt},
                  {{SheetCell::text("2024"), SheetCell::number(2)}, {"https://a.example/x"}, std::nullopt}};
    return sheet;
}

constexpr const char* kShape = "Supply a report and a bounded table with unique column names.";
constexpr const char* kRow = "Every row must match the columns.";
constexpr const char* kText = "Use null for missing numbers; units belong in column headings.";
constexpr const char* kNumber = "Numeric cells must contain finite JSON numbers.";
constexpr const char* kEvidence = "Each researched row needs an exact URL returned by the research tools.";
constexpr const char* kURL = "Invalid source URL.";
constexpr const char* kStructure = "Chart columns must be valid and share a unit; separate incomparable metrics.";
constexpr const char* kLabels = "Chart observations need unique identified periods/categories. Conflicting source "
                                "observations cannot silently become duplicate points.";
constexpr const char* kPoints =
    "A chart needs observed numeric values and category labels. Never turn missing values into zero.";

struct Mutation {
    const char* name;
    std::function<void(Sheet&)> change;
    const char* message; ///< nullptr: the sheet passes
    std::optional<Strings> allowedSources = std::nullopt;
};

Sheet::Chart chart(Sheet::Chart::Kind kind, std::int64_t category, std::vector<std::int64_t> values) {
    return {"Chart", kind, category, std::move(values)};
}

TEST(ResearchSpreadsheet, ValidationRefusesEachRuleInOrder) {
    const auto addColumn = [](Sheet& s, Sheet::Column c, SheetCell value) {
        s.columns.push_back(std::move(c));
        for (auto& row : s.rows) row.cells.push_back(value);
    };
    const std::vector<Mutation> mutations = {
        {"valid", [](Sheet&) {}, nullptr},
        {"report of spaces", [](Sheet& s) { s.report = "  \n "; }, kShape},
        {"one column", [](Sheet& s) { s.columns.pop_back(); for (auto& r : s.rows) r.cells.pop_back(); }, kShape},
        {"13 columns", [&](Sheet& s) { for (int i = 0; i < 11; ++i) addColumn(s, column("C" + std::to_string(i), Kind::number), SheetCell::blank()); }, kShape},
        {"12 columns", [&](Sheet& s) { for (int i = 0; i < 10; ++i) addColumn(s, column("C" + std::to_string(i), Kind::number), SheetCell::blank()); }, nullptr},
        {"501 rows", [](Sheet& s) { s.rows.resize(501, s.rows.front()); }, kShape},
        {"5 charts", [](Sheet& s) { s.charts.assign(5, chart(Sheet::Chart::Kind::bar, 0, {1})); }, kShape},
        {"Price (USD) beside price (usd)", [&](Sheet& s) {
             s.columns[1] = column("Price", Kind::number, "USD");
             addColumn(s, column("price (usd)", Kind::number), SheetCell::blank()); }, kShape},
        {"a column named Sources", [&](Sheet& s) { addColumn(s, column("SOURCES", Kind::text), SheetCell::blank()); }, kShape},
        {"a column named Source", [&](Sheet& s) { addColumn(s, column("Source", Kind::text), SheetCell::blank()); }, nullptr},
        {"percent on a text column", [](Sheet& s) { s.columns[0].numberFormat = Sheet::Column::NumberFormat::percent; },
         "Number formats require numeric columns."},
        {"row with a missing cell", [](Sheet& s) { s.rows[1].cells.pop_back(); }, kRow},
        {"source ID with a space, before any scope check",
         [](Sheet& s) { s.rows[0].sourceIDs = Strings{"a b"}; }, kRow},
        {"n/a in a number column", [](Sheet& s) { s.rows[0].cells[1] = SheetCell::text("n/a"); }, kText},
        {"null in a number column", [](Sheet& s) { s.rows[0].cells[1] = SheetCell::blank(); }, nullptr},
        {"a leap day", [&](Sheet& s) { addColumn(s, column("Day", Kind::date), SheetCell::text("2024-02-29")); }, nullptr},
        {"no such leap day", [&](Sheet& s) { addColumn(s, column("Day", Kind::date), SheetCell::text("2023-02-29")); }, kText},
        {"a number in a date column", [&](Sheet& s) { addColumn(s, column("Day", Kind::date), SheetCell::number(1)); }, kNumber},
        {"just below 1e15", [](Sheet& s) { s.rows[0].cells[1] = SheetCell::number(-std::nextafter(1e15, 0.0)); }, nullptr},
        {"1e15", [](Sheet& s) { s.rows[0].cells[1] = SheetCell::number(1e15); }, kNumber},
        {"not a number", [](Sheet& s) { s.rows[0].cells[1] = SheetCell::number(NAN); }, kNumber},
        {"a source outside an empty allowed list", [](Sheet&) {}, kEvidence, Strings{}},
        {"a source outside the allowed list", [](Sheet&) {}, kEvidence, Strings{"https://b.example"}},
        {"sources inside the allowed list", [](Sheet&) {}, nullptr, Strings{"https://a.example/x"}},
        {"source IDs without a scope", [](Sheet& s) { s.rows[0].sourceIDs = Strings{"x"}; }, kEvidence, Strings{"https://a.example/x"}},
        {"scheme in capitals", [](Sheet& s) { s.rows[0].sources = {"HTTPS://a.example/x"}; }, kURL},
        {"ftp", [](Sheet& s) { s.rows[0].sources = {"ftp://a.example/x"}; }, kURL},
        {"user before the host", [](Sheet& s) { s.rows[0].sources = {"https://me@a.example/x"}; }, kURL},
        {"plain http", [](Sheet& s) { s.rows[0].sources = {"http://a.example"}; }, nullptr},
        {"category also a value", [](Sheet& s) { s.charts = {chart(Sheet::Chart::Kind::bar, 1, {1})}; }, kStructure},
        {"USD beside no unit", [&](Sheet& s) {
             s.columns[1].unit = "USD";
             addColumn(s, column("Other", Kind::number), SheetCell::number(3));
             s.charts = {chart(Sheet::Chart::Kind::bar, 0, {1, 2})}; }, kStructure},
        {"two without units", [&](Sheet& s) {
             addColumn(s, column("Other", Kind::number), SheetCell::number(3));
             s.charts = {chart(Sheet::Chart::Kind::bar, 0, {1, 2})}; }, nullptr},
        {"percent beside plain", [&](Sheet& s) {
             addColumn(s, column("Share", Kind::number, std::nullopt, Sheet::Column::NumberFormat::percent), SheetCell::number(0.5));
             s.charts = {chart(Sheet::Chart::Kind::bar, 0, {1, 2})}; }, kStructure},
        {"labels differing by spaces", [](Sheet& s) {
             s.rows[1].cells[0] = SheetCell::text(" 2023 ");
             s.charts = {chart(Sheet::Chart::Kind::bar, 0, {1})}; }, kLabels},
        {"blank row is skipped", [](Sheet& s) {
             s.rows.push_back({{SheetCell::blank(), SheetCell::blank()}, {}, std::nullopt});
             s.charts = {chart(Sheet::Chart::Kind::line, 0, {1})}; }, nullptr},
        {"line over one period", [](Sheet& s) {
             s.rows[1].cells[1] = SheetCell::blank();
             s.charts = {chart(Sheet::Chart::Kind::line, 0, {1})}; }, kPoints},
        {"bar over one period", [](Sheet& s) {
             s.rows[1].cells[1] = SheetCell::blank();
             s.charts = {chart(Sheet::Chart::Kind::bar, 0, {1})}; }, nullptr},
    };
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        Sheet sheet = plain();
        mutation.change(sheet);
        if (mutation.message) {
            expectDocumentError([&] { sheet.validate(false, mutation.allowedSources, std::nullopt); },
                                Case::validationFailed, mutation.message);
        } else {
            EXPECT_NO_THROW(sheet.validate(false, mutation.allowedSources, std::nullopt));
        }
    }
}

TEST(ResearchSpreadsheet, RequiredChartIsCheckedAfterTheRows) {
    EXPECT_NO_THROW(plain().validate(false, std::nullopt, std::nullopt));
    expectDocumentError([] { plain().validate(true, std::nullopt, std::nullopt); }, Case::validationFailed,
                        "The requested chart is missing.");
    Sheet broken = plain();
    broken.rows[0].sources = {"ftp://x"};
    expectDocumentError([&] { broken.validate(true, std::nullopt, std::nullopt); }, Case::validationFailed, kURL);
}

TEST(ResearchSpreadsheet, ScopeTakesPrecedenceOverAllowedSources) {
    Sheet sheet = financeSheet();
    EXPECT_NO_THROW(sheet.validate(true, Strings{}, fixtureScope()));
    sheet.rows[1].sources.clear();
    expectDocumentError([&] { sheet.validate(true, std::nullopt, fixtureScope()); }, Case::validationFailed,
                        std::string(kSourceScopeMessage));
}

TEST(ResearchSpreadsheet, DecodeStripsOneFenceAndBoundsTheResponse) {
    const std::string json = plain().encoded();
    EXPECT_EQ(Sheet::decode("```json\n" + json + "\n```", false, std::nullopt, std::nullopt), plain());
    EXPECT_EQ(Sheet::decode("  \n" + json + "\n ", false, std::nullopt, std::nullopt), plain());
    EXPECT_THROW(Sheet::decode("```" + json + "```", false, std::nullopt, std::nullopt), json::JsonError);
    EXPECT_THROW(Sheet::decode("```json\n" + json, false, std::nullopt, std::nullopt), json::JsonError);
    EXPECT_THROW(Sheet::decode("```json\r\n" + json + "```", false, std::nullopt, std::nullopt), json::JsonError);

    const std::string padded = json + std::string(240'000 - json.size(), ' ');
    const std::string fenced = "```\n" + padded + "```";
    EXPECT_EQ(Sheet::decode(fenced, false, std::nullopt, std::nullopt), plain());
    expectDocumentError([&] { Sheet::decode("```\n" + padded + " ```", false, std::nullopt, std::nullopt); },
                        Case::resourceLimit, "spreadsheet response");
}

TEST(ResearchSpreadsheet, CellsAreBareJSONValues) {
    const auto decode = [](const std::string& cells) {
        return Sheet::decode(R"({"report":"r","columns":[{"name":"A","kind":"text"},{"name":"B","kind":"number"}],)"
                             R"("rows":[{"cells":)" + cells + R"(,"sources":[]}],"charts":[],"extra":1})",
                             false, std::nullopt, std::nullopt);
    };
    const Sheet sheet = decode(R"(["12",null])");
    EXPECT_EQ(sheet.rows[0].cells, (std::vector<SheetCell>{SheetCell::text("12"), SheetCell::blank()}));
    EXPECT_EQ(decode(R"(["x",2024])").rows[0].cells[1].displayText(), "2024.0");
    EXPECT_THROW(decode(R"(["x",true])"), json::JsonError);
    EXPECT_THROW(decode(R"(["x",[1]])"), json::JsonError);
    EXPECT_THROW(decode(R"(["x",{"v":1}])"), json::JsonError);
}

TEST(ResearchSpreadsheet, EncodedSortsKeysEscapesSlashesAndReadsBackEqual) {
    Sheet sheet = plain();
    sheet.columns[1].unit = "m/s";
    EXPECT_EQ(sheet.encoded(),
              R"({"charts":[],"columns":[{"kind":"text","name":"Period"},{"kind":"number","name":"Value","unit":"m\/s"}],)"
              R"("report":"Findings.","rows":[{"cells":["2023",1],"sources":["https:\/\/a.example\/x"]},)"
              R"({"cells":["2024",2],"sources":["https:\/\/a.example\/x"]}]})");
    EXPECT_EQ(Sheet::decode(financeSheet().encoded(), false, std::nullopt, fixtureScope()), financeSheet());
}

TEST(ResearchSpreadsheet, DerivedTexts) {
    EXPECT_EQ(column("Price", Kind::number, "").heading(), "Price ()");
    EXPECT_EQ(column("Price", Kind::number, "USD").heading(), "Price (USD)");
    const Sheet::Row row{{}, {"https://a.example", "https://b.example"}, Strings{"s1", "s2"}};
    EXPECT_EQ(row.provenanceText(), "Source ID: s1\nSource ID: s2\nhttps://a.example\nhttps://b.example");
}

} // namespace
} // namespace vesk::documents
