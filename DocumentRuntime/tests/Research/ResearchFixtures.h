#pragma once

// One small research job used across the research deliverable tests: a
// source scope, a finance dataset with calculated cells and two charts, a
// collection deck over it and a Word report citing it.

#include "Base/Time/Date.h"
#include "DocumentRuntime/Research/ResearchPresentation.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"
#include "DocumentRuntime/Research/ResearchSpreadsheet.h"
#include "DocumentRuntime/Research/ResearchWordReport.h"

#include <string>
#include <vector>

namespace vesk::documents::testing {

using Sheet = ResearchSpreadsheet;
using SheetCell = ResearchSpreadsheet::Cell;
using Formula = ResearchSpreadsheet::Formula;
using Operation = ResearchSpreadsheet::Formula::Operation;

inline const std::string kAnnualURL = "https://example.org/annual/2023";
inline const std::string kStatsURL = "https://stats.example.com/series?id=7&y=2024";

/// 2025-03-04T05:06:07Z.
inline Date observedInstant() { return Date::fromUnixSeconds(1741064767.0); }

inline ResearchSourceScope fixtureScope() {
    using Kind = ResearchSourceScope::Record::Kind;
    return ResearchSourceScope(
        {"snap-1"}, {{"pub-1", kAnnualURL}, {"pub-2", kStatsURL}},
        {ResearchSourceScope::Record("pub-1", Kind::publicPage, "Annual report 2023", observedInstant(),
                                     "Revenue table, page 4", kAnnualURL),
         ResearchSourceScope::Record("snap-1", Kind::localSnapshot, "Finance dashboard", std::nullopt,
                                     "Visible chart excerpt", "https://intranet.example/dash")});
}

inline Formula number(double value) {
    Formula f;
    f.op = Operation::number;
    f.value = value;
    return f;
}

inline Formula cell(std::int64_t row, std::int64_t column) {
    Formula f;
    f.op = Operation::cell;
    f.row = row;
    f.column = column;
    return f;
}

inline Formula range(std::int64_t row, std::int64_t column, std::int64_t endRow, std::int64_t endColumn) {
    Formula f;
    f.op = Operation::range;
    f.row = row;
    f.column = column;
    f.endRow = endRow;
    f.endColumn = endColumn;
    return f;
}

inline Formula apply(Operation op, std::vector<Formula> arguments) {
    Formula f;
    f.op = op;
    f.arguments = std::move(arguments);
    return f;
}

inline Sheet::Column column(std::string name, Sheet::Column::Kind kind, std::optional<std::string> unit = std::nullopt,
                            std::optional<Sheet::Column::NumberFormat> format = std::nullopt) {
    return {std::move(name), kind, std::move(unit), format};
}

/// Year, Revenue and Cost (USD m), Profit = Revenue - Cost, Margin =
/// Profit / Revenue (percent), Reported (date). 2023's cost is missing, so
/// its profit and margin stay blank.
inline Sheet financeSheet() {
    using Kind = Sheet::Column::Kind;
    Sheet sheet;
    sheet.report = "Revenue grew every year.\nCosts for 2023 were not published.";
    sheet.columns = {column("Year", Kind::text),
                     column("Revenue", Kind::number, "USD m"),
                     column("Cost", Kind::number, "USD m"),
                     column("Profit", Kind::number, "USD m"),
                     column("Margin", Kind::number, std::nullopt, Sheet::Column::NumberFormat::percent),
                     column("Reported", Kind::date)};
    const auto row = [](std::string year, std::optional<double> revenue, std::optional<double> cost, std::string date,
                        std::vector<std::string> sources, std::optional<std::vector<std::string>> ids) {
        const auto value = [](std::optional<double> v) { return v ? SheetCell::number(*v) : SheetCell::blank(); };
        return Sheet::Row{{SheetCell::text(std::move(year)), value(revenue), value(cost), SheetCell::blank(),
                           SheetCell::blank(), SheetCell::text(std::move(date))},
                          std::move(sources),
                          std::move(ids)};
    };
    sheet.rows = {row("2021", 120.5, 80, "2022-02-01", {}, std::vector<std::string>{"snap-1"}),
                  row("2022", 150, 95.5, "2023-02-01", {kAnnualURL}, std::nullopt),
                  row("2023", 171.25, std::nullopt, "2024-02-01", {}, std::vector<std::string>{"pub-1"}),
                  row("2024", 198, 120, "2025-02-03", {kStatsURL}, std::vector<std::string>{"snap-1"})};
    sheet.charts = {{"Revenue and cost", Sheet::Chart::Kind::line, 0, {1, 2}},
                    {"Profit & margin <by year>", Sheet::Chart::Kind::bar, 0, {3}}};
    std::vector<Sheet::Calculation> calculations;
    for (std::int64_t r = 0; r < 4; ++r) {
        calculations.push_back({r, 3, apply(Operation::subtract, {cell(r, 1), cell(r, 2)})});
        calculations.push_back({r, 4, apply(Operation::divide, {cell(r, 3), cell(r, 1)})});
    }
    sheet.calculations = calculations;
    return sheet;
}

inline ResearchPresentation::Slide slide(std::string title, std::vector<std::string> body) {
    ResearchPresentation::Slide s;
    s.title = std::move(title);
    s.body = std::move(body);
    return s;
}

/// Cover, a content slide citing pub-1, and a chart slide for each chart of
/// the finance dataset (renderer version 4).
inline ResearchPresentation financeDeck() {
    ResearchPresentation deck;
    deck.title = "Finance review";
    deck.report = "Revenue grew every year; 2023 costs are missing.";
    deck.slides.push_back(slide("Revenue keeps growing", {"Four years of published figures", "One year lacks costs"}));
    auto findings = slide("What the sources say", {"Revenue rose from 120.5 to 198", "Costs & margins: see charts"});
    findings.sourceIDs = std::vector<std::string>{"pub-1"};
    findings.sources = {kAnnualURL};
    deck.slides.push_back(findings);
    auto trend = slide("Revenue and cost", {"Revenue outpaced cost"});
    trend.chartReference = ResearchPresentation::ChartReference("finance", 0);
    deck.slides.push_back(trend);
    auto profit = slide("Profit by year", {"Profit is blank where cost is missing"});
    profit.chartReference = ResearchPresentation::ChartReference("finance", 1);
    deck.slides.push_back(profit);
    deck.datasets = std::vector<ResearchPresentation::Dataset>{{"finance", financeSheet()}};
    return deck;
}

inline std::vector<ResearchPresentation::Dataset> financeDatasets() { return {{"finance", financeSheet()}}; }

/// A report that shows the finance dataset as a table and its first chart.
inline ResearchWordReport financeReport() {
    ResearchWordReport report;
    report.text = "Finance review\nRevenue grew every year (" + kAnnualURL + ").\n# Not a heading\n- not a list";
    report.sources = {kAnnualURL};
    report.sourceIDs = std::vector<std::string>{"snap-1"};
    report.tableDatasetIDs = std::vector<std::string>{"finance"};
    report.chartReferences = std::vector<ResearchPresentation::ChartReference>{{"finance", 0}};
    return report;
}

/// The largest research workbook the limits allow: 500 rows of 12 columns,
/// 1,000 calculations and 4 charts.
inline Sheet largestSheet() {
    Sheet sheet;
    sheet.report = "Largest.";
    sheet.columns.push_back(column("Period", Sheet::Column::Kind::text));
    for (int c = 1; c < 12; ++c) sheet.columns.push_back(column("V" + std::to_string(c), Sheet::Column::Kind::number, "USD"));
    for (int r = 0; r < 500; ++r) {
        Sheet::Row row{{SheetCell::text("P" + std::to_string(r))}, {"https://a.example/" + std::to_string(r % 7)}, std::nullopt};
        for (int c = 1; c < 12; ++c) row.cells.push_back(c >= 10 ? SheetCell::blank() : SheetCell::number(r * 1.5 + c));
        sheet.rows.push_back(std::move(row));
    }
    std::vector<Sheet::Calculation> calculations;
    for (std::int64_t r = 0; r < 500; ++r) {
        calculations.push_back({r, 10, apply(Operation::add, {cell(r, 1), cell(r, 2)})});
        calculations.push_back({r, 11, apply(Operation::sum, {range(r, 3, r, 9)})});
    }
    sheet.calculations = calculations;
    for (int k = 0; k < 4; ++k) {
        sheet.charts.push_back({"Chart " + std::to_string(k), k % 2 ? Sheet::Chart::Kind::bar : Sheet::Chart::Kind::line,
                                0, {1 + k, 5 + k}});
    }
    return sheet;
}

inline std::vector<std::string> allowedURLs() { return {kAnnualURL, kStatsURL}; }

} // namespace vesk::documents::testing
