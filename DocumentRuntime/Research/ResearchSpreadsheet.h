#pragma once

// The research table deliverable: a written report, a small typed table
// whose rows cite their evidence, optional charts over it and optional
// calculated cells. A model writes it as JSON; `decode` turns the text into
// a validated record. The same record is the XLSX deliverable's content,
// the dataset behind presentation and Word charts, and a frozen payload
// compared through `encoded()`.
//
// Validation keeps missing numbers empty (never zero), units in column
// headings, evidence on every row, and charts on observed, uniquely
// labelled, comparable values. Every refusal is DocumentError with a fixed
// sentence addressed to the writer of the JSON.

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

struct ResearchSpreadsheet {
    struct Column {
        enum class Kind { text, number, date };
        enum class NumberFormat { percent };

        std::string name;
        Kind kind = Kind::text;
        std::optional<std::string> unit;
        std::optional<NumberFormat> numberFormat;

        /// The name, or "name (unit)" when a unit is given (an empty unit
        /// still adds the brackets).
        std::string heading() const;
        bool isPercent() const { return numberFormat == NumberFormat::percent; }

        bool operator==(const Column&) const = default;
        static constexpr auto fields();
    };

    /// A text, a number or nothing. In JSON a bare string, number or null.
    class Cell {
    public:
        enum class Kind { text, number, blank };

        static Cell text(std::string value) { return Cell(Kind::text, std::move(value), 0); }
        static Cell number(double value) { return Cell(Kind::number, {}, value); }
        static Cell blank() { return Cell(); }

        Cell() = default;

        Kind kind() const noexcept { return kind_; }
        bool isText() const noexcept { return kind_ == Kind::text; }
        bool isNumber() const noexcept { return kind_ == Kind::number; }
        bool isBlank() const noexcept { return kind_ == Kind::blank; }
        /// The text of a text cell; empty otherwise.
        const std::string& string() const noexcept { return string_; }
        /// The number of a number cell; 0 otherwise.
        double value() const noexcept { return number_; }

        /// The text as written: a text cell's text, a number's shortest
        /// round-trip decimal (2024 gives "2024.0"), or "" for a blank.
        std::string displayText() const;

        /// Same case and payload; numbers compare as doubles.
        friend bool operator==(const Cell& a, const Cell& b);

    private:
        Cell(Kind kind, std::string text, double number) : kind_(kind), string_(std::move(text)), number_(number) {}

        Kind kind_ = Kind::blank;
        std::string string_;
        double number_ = 0;
    };

    struct Row {
        std::vector<Cell> cells;
        std::vector<std::string> sources;
        std::optional<std::vector<std::string>> sourceIDs;

        /// "Source ID: <id>" per identifier, then one line per source,
        /// joined with line feeds.
        std::string provenanceText() const;

        bool operator==(const Row&) const = default;
        static constexpr auto fields();
    };

    struct Chart {
        enum class Kind { line, bar };

        std::string title;
        Kind kind = Kind::line;
        std::int64_t categoryColumn = 0;
        std::vector<std::int64_t> valueColumns;

        bool operator==(const Chart&) const = default;
        static constexpr auto fields();
    };

    /// One node of a formula tree; which fields an operation takes is the
    /// evaluator's rule.
    struct Formula {
        enum class Operation { number, cell, range, add, subtract, multiply, divide, sum, average, minimum, maximum, count };

        Operation op = Operation::number;
        std::optional<double> value;
        std::optional<std::int64_t> row;
        std::optional<std::int64_t> column;
        std::optional<std::int64_t> endRow;
        std::optional<std::int64_t> endColumn;
        std::optional<std::vector<Formula>> arguments;

        bool operator==(const Formula&) const = default;
        static constexpr auto fields();
    };

    /// One declared calculated cell (zero-based dataset coordinates).
    struct Calculation {
        std::int64_t row = 0;
        std::int64_t column = 0;
        Formula formula;

        bool operator==(const Calculation&) const = default;
        static constexpr auto fields();
    };

    /// The outcome of one declaration: the spreadsheet formula (no leading
    /// "=") and the cached value, absent when the formula yields no number.
    struct ResolvedCalculation {
        std::int64_t row = 0;
        std::int64_t column = 0;
        std::string formula;
        std::optional<double> value;

        bool operator==(const ResolvedCalculation&) const = default;
    };

    using Cells = std::vector<std::vector<Cell>>;

    std::string report;
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<Chart> charts;
    std::optional<std::vector<Calculation>> calculations;

    bool operator==(const ResearchSpreadsheet&) const = default;
    static constexpr auto fields();

    /// Trims the text, strips one code fence, refuses more than 240,000
    /// bytes (resourceLimit "spreadsheet response"), parses the JSON (its
    /// errors pass unchanged) and validates.
    static ResearchSpreadsheet decode(std::string_view text, bool requiresChart,
                                      const std::optional<std::vector<std::string>>& allowedSources,
                                      const std::optional<ResearchSourceScope>& sourceScope);

    /// Every rule, in order; the first failure throws.
    void validate(bool requiresChart, const std::optional<std::vector<std::string>>& allowedSources,
                  const std::optional<ResearchSourceScope>& sourceScope) const;

    /// Compact JSON with sorted keys and "/" escaped.
    std::string encoded() const;

    /// One resolved calculation per declaration, in declaration order.
    /// Throws DocumentError on the first failure.
    std::vector<ResolvedCalculation> resolvedCalculations() const;
    /// The rows' cells with every calculated cell filled in (a number, or
    /// blank when the calculation has no value).
    Cells resolvedCells() const;
};

std::string_view toString(ResearchSpreadsheet::Column::Kind kind);
std::optional<ResearchSpreadsheet::Column::Kind> columnKindFromString(std::string_view raw);
std::string_view toString(ResearchSpreadsheet::Column::NumberFormat format);
std::optional<ResearchSpreadsheet::Column::NumberFormat> numberFormatFromString(std::string_view raw);
std::string_view toString(ResearchSpreadsheet::Chart::Kind kind);
std::optional<ResearchSpreadsheet::Chart::Kind> chartKindFromString(std::string_view raw);
std::string_view toString(ResearchSpreadsheet::Formula::Operation operation);
std::optional<ResearchSpreadsheet::Formula::Operation> formulaOperationFromString(std::string_view raw);

inline constexpr json::EnumCoder<ResearchSpreadsheet::Column::Kind> kColumnKindCoder{"Kind", toString,
                                                                                    columnKindFromString};
inline constexpr json::EnumCoder<ResearchSpreadsheet::Column::NumberFormat> kNumberFormatCoder{
    "NumberFormat", toString, numberFormatFromString};
inline constexpr json::EnumCoder<ResearchSpreadsheet::Chart::Kind> kChartKindCoder{"Kind", toString,
                                                                                  chartKindFromString};
inline constexpr json::EnumCoder<ResearchSpreadsheet::Formula::Operation> kFormulaOperationCoder{
    "Operation", toString, formulaOperationFromString};

constexpr auto ResearchSpreadsheet::Column::fields() {
    return json::fieldList(json::field("name", &Column::name), json::field("kind", &Column::kind, kColumnKindCoder),
                           json::field("unit", &Column::unit),
                           json::field("numberFormat", &Column::numberFormat, kNumberFormatCoder));
}

constexpr auto ResearchSpreadsheet::Row::fields() {
    return json::fieldList(json::field("cells", &Row::cells), json::field("sources", &Row::sources),
                           json::field("sourceIDs", &Row::sourceIDs));
}

constexpr auto ResearchSpreadsheet::Chart::fields() {
    return json::fieldList(json::field("title", &Chart::title), json::field("kind", &Chart::kind, kChartKindCoder),
                           json::field("categoryColumn", &Chart::categoryColumn),
                           json::field("valueColumns", &Chart::valueColumns));
}

constexpr auto ResearchSpreadsheet::Formula::fields() {
    return json::fieldList(json::field("op", &Formula::op, kFormulaOperationCoder), json::field("value", &Formula::value),
                           json::field("row", &Formula::row), json::field("column", &Formula::column),
                           json::field("endRow", &Formula::endRow), json::field("endColumn", &Formula::endColumn),
                           json::field("arguments", &Formula::arguments));
}

constexpr auto ResearchSpreadsheet::Calculation::fields() {
    return json::fieldList(json::field("row", &Calculation::row), json::field("column", &Calculation::column),
                           json::field("formula", &Calculation::formula));
}

constexpr auto ResearchSpreadsheet::fields() {
    return json::fieldList(json::field("report", &ResearchSpreadsheet::report),
                           json::field("columns", &ResearchSpreadsheet::columns),
                           json::field("rows", &ResearchSpreadsheet::rows),
                           json::field("charts", &ResearchSpreadsheet::charts),
                           json::field("calculations", &ResearchSpreadsheet::calculations));
}

// JSON forms: the field names as keys, optionals left out when absent and
// read as absent when missing or null, unknown keys ignored. A cell is a
// bare null, number or string; any other value fails as a type mismatch.
// The ordered forms keep the field order (for documents that nest a
// spreadsheet and keep their own key order).
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Cell& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Cell& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Cell& value);
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Column& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Column& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Column& value);
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Row& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Row& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Row& value);
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Chart& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Chart& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Chart& value);
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Formula& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Formula& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Formula& value);
void to_json(nlohmann::json& j, const ResearchSpreadsheet::Calculation& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet::Calculation& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet::Calculation& value);
void to_json(nlohmann::json& j, const ResearchSpreadsheet& value);
void to_json(nlohmann::ordered_json& j, const ResearchSpreadsheet& value);
void from_json(const nlohmann::json& j, ResearchSpreadsheet& value);

} // namespace vesk::documents
