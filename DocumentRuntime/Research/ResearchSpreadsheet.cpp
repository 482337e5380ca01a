#include "DocumentRuntime/Research/ResearchSpreadsheet.h"

#include "Base/Json/FieldCoding.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchURL.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace vesk::documents {

namespace {

using Column = ResearchSpreadsheet::Column;
using Cell = ResearchSpreadsheet::Cell;
using Row = ResearchSpreadsheet::Row;
using Chart = ResearchSpreadsheet::Chart;
using Formula = ResearchSpreadsheet::Formula;

constexpr std::pair<Column::Kind, std::string_view> kColumnKindRaw[] = {
    {Column::Kind::text, "text"}, {Column::Kind::number, "number"}, {Column::Kind::date, "date"}};
constexpr std::pair<Column::NumberFormat, std::string_view> kNumberFormatRaw[] = {
    {Column::NumberFormat::percent, "percent"}};
constexpr std::pair<Chart::Kind, std::string_view> kChartKindRaw[] = {{Chart::Kind::line, "line"},
                                                                      {Chart::Kind::bar, "bar"}};
constexpr std::pair<Formula::Operation, std::string_view> kOperationRaw[] = {
    {Formula::Operation::number, "number"},     {Formula::Operation::cell, "cell"},
    {Formula::Operation::range, "range"},       {Formula::Operation::add, "add"},
    {Formula::Operation::subtract, "subtract"}, {Formula::Operation::multiply, "multiply"},
    {Formula::Operation::divide, "divide"},     {Formula::Operation::sum, "sum"},
    {Formula::Operation::average, "average"},   {Formula::Operation::minimum, "minimum"},
    {Formula::Operation::maximum, "maximum"},   {Formula::Operation::count, "count"},
};

template <class E, std::size_t N>
std::optional<E> fromRaw(const std::pair<E, std::string_view> (&table)[N], std::string_view raw) {
    for (const auto& [value, text] : table) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

constexpr std::size_t kMaximumResponseBytes = 240'000;
constexpr double kMagnitudeBound = 1e15;

constexpr const char* kTableShape = "Supply a report and a bounded table with unique column names.";
constexpr const char* kNumberFormats = "Number formats require numeric columns.";
constexpr const char* kRowShape = "Every row must match the columns.";
constexpr const char* kTextCell = "Use null for missing numbers; units belong in column headings.";
constexpr const char* kNumberCell = "Numeric cells must contain finite JSON numbers.";
constexpr const char* kRowEvidence = "Each researched row needs an exact URL returned by the research tools.";
constexpr const char* kSourceURL = "Invalid source URL.";
constexpr const char* kChartMissing = "The requested chart is missing.";
constexpr const char* kChartStructure = "Chart columns must be valid and share a unit; separate incomparable metrics.";
constexpr const char* kChartLabels =
    "Chart observations need unique identified periods/categories. Conflicting source observations cannot silently "
    "become duplicate points.";
constexpr const char* kChartPoints =
    "A chart needs observed numeric values and category labels. Never turn missing values into zero.";

[[noreturn]] void refuse(const char* message) { throw DocumentError::validationFailed(message); }

/// The text with one surrounding code fence removed: it must start and end
/// with three backticks and hold a line feed standing alone (a carriage
/// return and line feed together are one character that is not a line
/// feed). What follows that line feed is kept, less the closing backticks.
std::string_view withoutFence(std::string_view text) {
    if (!text.starts_with("```") || !text.ends_with("```")) return text;
    std::size_t feed = text.find('\n');
    while (feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r') feed = text.find('\n', feed + 1);
    if (feed == std::string_view::npos || feed + 1 > text.size() - 3) return text;
    return text.substr(feed + 1, text.size() - 3 - (feed + 1));
}

void checkTableShape(const ResearchSpreadsheet& sheet) {
    if (text::isBlank(sheet.report) || text::characterCount(sheet.report) > 60'000) refuse(kTableShape);
    if (sheet.columns.size() < 2 || sheet.columns.size() > 12 || sheet.rows.empty() || sheet.rows.size() > 500 ||
        sheet.charts.size() > 4) {
        refuse(kTableShape);
    }
    std::set<std::string> headings;
    for (const Column& column : sheet.columns) {
        if (!headings.insert(text::lowercased(column.heading())).second) refuse(kTableShape);
    }
    for (const Column& column : sheet.columns) {
        const std::string heading = column.heading();
        if (column.name.empty() || text::characterCount(heading) > 120 || text::lowercased(heading) == "sources") {
            refuse(kTableShape);
        }
    }
}

void checkCells(const ResearchSpreadsheet& sheet, const Row& row) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = row.cells[c];
        const Column::Kind kind = sheet.columns[c].kind;
        if (cell.isText()) {
            if (kind == Column::Kind::number) refuse(kTextCell);
            if (kind == Column::Kind::date && !researchtext::validDate(cell.string())) refuse(kTextCell);
            if (text::characterCount(cell.string()) > 2000) refuse(kTextCell);
        } else if (cell.isNumber()) {
            if (kind != Column::Kind::number || !std::isfinite(cell.value()) ||
                std::fabs(cell.value()) >= kMagnitudeBound) {
                refuse(kNumberCell);
            }
        }
    }
}

void checkEvidence(const Row& row, const std::optional<std::vector<std::string>>& allowedSources,
                   const std::optional<ResearchSourceScope>& sourceScope) {
    if (sourceScope) {
        sourceScope->validate(row.sourceIDs, row.sources, true);
        return;
    }
    if (!allowedSources) return;
    if (row.sourceIDs && !row.sourceIDs->empty()) refuse(kRowEvidence);
    if (allowedSources->empty()) {
        if (!row.sources.empty()) refuse(kRowEvidence);
        return;
    }
    if (row.sources.empty()) refuse(kRowEvidence);
    for (const std::string& source : row.sources) {
        if (std::find(allowedSources->begin(), allowedSources->end(), source) == allowedSources->end()) {
            refuse(kRowEvidence);
        }
    }
}

void checkRow(const ResearchSpreadsheet& sheet, const Row& row,
              const std::optional<std::vector<std::string>>& allowedSources,
              const std::optional<ResearchSourceScope>& sourceScope) {
    const std::vector<std::string> ids = row.sourceIDs.value_or(std::vector<std::string>{});
    if (row.cells.size() != sheet.columns.size() || row.sources.size() > 8 || ids.size() > 8 ||
        !std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return researchtext::validIdentifier(id); })) {
        refuse(kRowShape);
    }
    checkCells(sheet, row);
    checkEvidence(row, allowedSources, sourceScope);
    for (const std::string& source : row.sources) {
        if (!ResearchURL::isWebSource(source)) refuse(kSourceURL);
    }
}

bool validColumnIndex(const ResearchSpreadsheet& sheet, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(sheet.columns.size());
}

void checkChartStructure(const ResearchSpreadsheet& sheet, const Chart& chart) {
    const auto& values = chart.valueColumns;
    if (chart.title.empty() || text::characterCount(chart.title) > 160 || !validColumnIndex(sheet, chart.categoryColumn) ||
        values.empty() || values.size() > 4 || std::set<std::int64_t>(values.begin(), values.end()).size() != values.size()) {
        refuse(kChartStructure);
    }
    for (const std::int64_t v : values) {
        if (!validColumnIndex(sheet, v) || v == chart.categoryColumn ||
            sheet.columns[static_cast<std::size_t>(v)].kind != Column::Kind::number) {
            refuse(kChartStructure);
        }
    }
    const Column& first = sheet.columns[static_cast<std::size_t>(values.front())];
    for (const std::int64_t v : values) {
        const Column& column = sheet.columns[static_cast<std::size_t>(v)];
        if (column.unit.value_or("") != first.unit.value_or("") || column.numberFormat != first.numberFormat) {
            refuse(kChartStructure);
        }
    }
}

void checkChartObservations(const Chart& chart, const ResearchSpreadsheet::Cells& cells) {
    const auto category = static_cast<std::size_t>(chart.categoryColumn);
    std::set<std::string> labels;
    for (const auto& row : cells) {
        const bool observed = std::any_of(chart.valueColumns.begin(), chart.valueColumns.end(),
                                          [&](std::int64_t v) { return row[static_cast<std::size_t>(v)].isNumber(); });
        if (!observed) continue;
        const std::string label = text::trimmingWhitespaceAndNewlines(row[category].displayText());
        if (label.empty() || !labels.insert(label).second) refuse(kChartLabels);
    }
    const std::size_t needed = chart.kind == Chart::Kind::line ? 2 : 1;
    for (const std::int64_t v : chart.valueColumns) {
        const auto points = std::count_if(cells.begin(), cells.end(), [&](const auto& row) {
            return row[static_cast<std::size_t>(v)].isNumber() && !row[category].displayText().empty();
        });
        if (static_cast<std::size_t>(points) < needed) refuse(kChartPoints);
    }
}

template <class J, class Record>
void encodeRecord(J& j, const Record& record) {
    json::encodeFields(j, record);
}

template <class J>
void encodeCell(J& j, const Cell& cell) {
    switch (cell.kind()) {
    case Cell::Kind::text: j = cell.string(); break;
    case Cell::Kind::number: j = cell.value(); break;
    case Cell::Kind::blank: j = nullptr; break;
    }
}

} // namespace

std::string_view toString(Column::Kind kind) { return rawCode(kColumnKindRaw, kind); }
std::optional<Column::Kind> columnKindFromString(std::string_view raw) { return fromRaw(kColumnKindRaw, raw); }
std::string_view toString(Column::NumberFormat format) { return rawCode(kNumberFormatRaw, format); }
std::optional<Column::NumberFormat> numberFormatFromString(std::string_view raw) {
    return fromRaw(kNumberFormatRaw, raw);
}
std::string_view toString(Chart::Kind kind) { return rawCode(kChartKindRaw, kind); }
std::optional<Chart::Kind> chartKindFromString(std::string_view raw) { return fromRaw(kChartKindRaw, raw); }
std::string_view toString(Formula::Operation operation) { return rawCode(kOperationRaw, operation); }
std::optional<Formula::Operation> formulaOperationFromString(std::string_view raw) {
    return fromRaw(kOperationRaw, raw);
}

std::string Column::heading() const { return unit ? name + " (" + *unit + ")" : name; }

std::string Cell::displayText() const {
    switch (kind_) {
    case Kind::text: return string_;
    case Kind::number: return researchtext::decimalText(number_);
    case Kind::blank: return {};
    }
    return {};
}

bool operator==(const Cell& a, const Cell& b) {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ == Cell::Kind::text) return a.string_ == b.string_;
    if (a.kind_ == Cell::Kind::number) return a.number_ == b.number_;
    return true;
}

std::string Row::provenanceText() const {
    std::vector<std::string> lines;
    for (const std::string& id : sourceIDs.value_or(std::vector<std::string>{})) lines.push_back("Source ID: " + id);
    lines.insert(lines.end(), sources.begin(), sources.end());
    return researchtext::joined(lines, "\n");
}

ResearchSpreadsheet ResearchSpreadsheet::decode(std::string_view text, bool requiresChart,
                                                const std::optional<std::vector<std::string>>& allowedSources,
                                                const std::optional<ResearchSourceScope>& sourceScope) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    const std::string_view body = withoutFence(trimmed);
    if (body.size() > kMaximumResponseBytes) throw DocumentError::resourceLimit("spreadsheet response");
    ResearchSpreadsheet sheet = json::decode<ResearchSpreadsheet>(json::parse(body));
    sheet.validate(requiresChart, allowedSources, sourceScope);
    return sheet;
}

void ResearchSpreadsheet::validate(bool requiresChart, const std::optional<std::vector<std::string>>& allowedSources,
                                   const std::optional<ResearchSourceScope>& sourceScope) const {
    checkTableShape(*this);
    for (const Column& column : columns) {
        if (column.numberFormat && column.kind != Column::Kind::number) refuse(kNumberFormats);
    }
    for (const Row& row : rows) checkRow(*this, row, allowedSources, sourceScope);
    const Cells cells = resolvedCells();
    if (charts.empty()) {
        if (requiresChart) refuse(kChartMissing);
        return;
    }
    for (const Chart& chart : charts) {
        checkChartStructure(*this, chart);
        checkChartObservations(chart, cells);
    }
}

std::string ResearchSpreadsheet::encoded() const {
    json::Value value;
    to_json(value, *this);
    return json::write(value, json::WriteOptions::canonical());
}

void to_json(nlohmann::json& j, const Cell& value) { encodeCell(j, value); }
void to_json(nlohmann::ordered_json& j, const Cell& value) { encodeCell(j, value); }
void from_json(const nlohmann::json& j, Cell& value) {
    if (j.is_null()) {
        value = Cell::blank();
    } else if (j.is_number()) {
        value = Cell::number(json::decodeDouble(j));
    } else if (j.is_string()) {
        value = Cell::text(j.get<std::string>());
    } else {
        throw json::JsonError(json::JsonError::Case::typeMismatch,
                              "Expected a string, a number or null for a cell but found " +
                                  std::string(json::describeType(j)) + " instead.");
    }
}

void to_json(nlohmann::json& j, const Column& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const Column& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, Column& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const Row& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const Row& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, Row& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const Chart& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const Chart& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, Chart& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const Formula& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const Formula& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, Formula& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Calculation& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Calculation& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Calculation& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ResearchSpreadsheet& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, ResearchSpreadsheet& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
