// The formula evaluator of research spreadsheets: checks every calculated
// cell's formula tree and computes, at once, its cached value and the text
// of the equivalent spreadsheet formula. Work is bounded per resolution
// whatever the input (declarations, nodes, cell reads, depth, text length,
// magnitude), and every calculation is evaluated once: references reuse the
// memo.

#include "DocumentRuntime/Cells/CellAddress.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Research/ResearchSpreadsheet.h"
#include "DocumentRuntime/Research/ResearchText.h"

#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace vesk::documents {

namespace {

using Formula = ResearchSpreadsheet::Formula;
using Operation = Formula::Operation;
using Calculation = ResearchSpreadsheet::Calculation;
using Resolved = ResearchSpreadsheet::ResolvedCalculation;
using Column = ResearchSpreadsheet::Column;

constexpr std::size_t kMaximumCalculations = 1000;
constexpr int kMaximumDepth = 32;
constexpr std::size_t kMaximumNodes = 50'000;
constexpr std::size_t kMaximumCellReads = 200'000;
constexpr std::size_t kMaximumFormulaBytes = 8192;
constexpr std::size_t kMaximumArguments = 32;
constexpr double kMagnitudeBound = 1e15;

constexpr const char* kAddressing = "Formula references must address numeric dataset cells.";
constexpr const char* kOutputCell = "A calculation needs one unique, null numeric output cell.";
constexpr const char* kCircular = "Circular or deeply nested formula dependencies.";
constexpr const char* kUnitPreserved = "The calculation output must preserve its input unit.";
constexpr const char* kScalarOutput = "A formula output must be one scalar.";
constexpr const char* kConstant = "Invalid formula constant.";
constexpr const char* kCellReference = "Invalid cell reference.";
constexpr const char* kRange = "Invalid formula range.";
constexpr const char* kArguments = "Invalid formula arguments.";
constexpr const char* kMatchingUnits = "Additive and aggregate calculations must use matching declared units.";
constexpr const char* kArithmetic = "Arithmetic requires exactly two scalar operands.";
constexpr const char* kTextInput = "Formula input cannot be text.";
constexpr const char* kInput = "Invalid formula input.";
constexpr const char* kUnitReference = "Invalid unit reference.";
constexpr const char* kUnitRange = "Invalid unit range.";

[[noreturn]] void refuse(const char* message) { throw DocumentError::validationFailed(message); }

bool inBounds(double value) { return std::isfinite(value) && std::fabs(value) < kMagnitudeBound; }

bool isArithmetic(Operation op) {
    return op == Operation::add || op == Operation::subtract || op == Operation::multiply || op == Operation::divide;
}

/// Operations whose operands must share one declared unit.
bool isAdditive(Operation op) {
    return op == Operation::add || op == Operation::subtract || op == Operation::sum || op == Operation::average ||
           op == Operation::minimum || op == Operation::maximum;
}

/// Operations whose result keeps the unit of what they read.
bool preservesUnit(Operation op) { return op == Operation::cell || isAdditive(op); }

/// A node's values and its formula text.
struct Expression {
    std::vector<std::optional<double>> values;
    std::string text;
};

class ResearchFormulaEvaluator {
public:
    explicit ResearchFormulaEvaluator(const ResearchSpreadsheet& sheet) : sheet_(sheet) {}

    std::vector<Resolved> resolve() {
        static const std::vector<Calculation> kNone;
        const std::vector<Calculation>& declarations = sheet_.calculations ? *sheet_.calculations : kNone;
        if (declarations.size() > kMaximumCalculations) throw DocumentError::resourceLimit("calculation count");
        for (const Calculation& declaration : declarations) {
            const CellAddress output = address(declaration.row, declaration.column);
            const auto& cell = sheet_.rows[static_cast<std::size_t>(declaration.row)]
                                   .cells[static_cast<std::size_t>(declaration.column)];
            if (!cell.isBlank() || declared_.contains(output)) refuse(kOutputCell);
            declared_.emplace(output, &declaration);
        }
        std::vector<Resolved> out;
        out.reserve(declarations.size());
        for (const Calculation& declaration : declarations) {
            const CellAddress output = address(declaration.row, declaration.column);
            if (const auto memo = memo_.find(output); memo != memo_.end()) {
                out.push_back(memo->second);
            } else {
                out.push_back(evaluate(declaration, output, 1));
            }
        }
        return out;
    }

private:
    /// The sheet address of a numeric dataset cell.
    CellAddress address(std::int64_t row, std::int64_t column) const {
        const auto rowCount = static_cast<std::int64_t>(sheet_.rows.size());
        const auto columnCount = static_cast<std::int64_t>(sheet_.columns.size());
        if (row < 0 || row >= rowCount || column < 0 || column >= columnCount ||
            sheet_.rows[static_cast<std::size_t>(row)].cells.size() != sheet_.columns.size() ||
            sheet_.columns[static_cast<std::size_t>(column)].kind != Column::Kind::number) {
            refuse(kAddressing);
        }
        return CellAddress(static_cast<int>(column + 1), static_cast<int>(row + 2));
    }

    std::string unitOf(std::int64_t column) const {
        return sheet_.columns[static_cast<std::size_t>(column)].unit.value_or("");
    }

    Resolved evaluate(const Calculation& declaration, CellAddress output, int depth) {
        if (!evaluating_.insert(output).second) refuse(kCircular);
        const Expression result = expression(declaration.formula, depth);
        if (preservesUnit(declaration.formula.op)) {
            const std::set<std::string> read = units(declaration.formula, 0);
            if (read.size() == 1 && *read.begin() != unitOf(declaration.column)) refuse(kUnitPreserved);
        }
        if (result.values.size() != 1 || declaration.formula.op == Operation::range) refuse(kScalarOutput);
        Resolved resolved{declaration.row, declaration.column, result.text, result.values.front()};
        memo_.emplace(output, resolved);
        evaluating_.erase(output);
        return resolved;
    }

    /// One cell's value, following a reference to another calculation.
    std::optional<double> read(std::int64_t row, std::int64_t column, CellAddress at, int depth) {
        if (++cellReads_ > kMaximumCellReads) throw DocumentError::resourceLimit("formula cell dependencies");
        if (const auto declared = declared_.find(at); declared != declared_.end()) {
            if (const auto memo = memo_.find(at); memo != memo_.end()) return memo->second.value;
            if (depth > kMaximumDepth - 1 || evaluating_.contains(at)) refuse(kCircular);
            return evaluate(*declared->second, at, depth + 2).value;
        }
        const auto& cell = sheet_.rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
        if (cell.isText()) refuse(kTextInput);
        if (cell.isBlank()) return std::nullopt;
        if (!inBounds(cell.value())) refuse(kInput);
        return cell.value();
    }

    Expression expression(const Formula& node, int depth) {
        if (depth > kMaximumDepth || ++nodes_ > kMaximumNodes) throw DocumentError::resourceLimit("formula expression");
        Expression result = evaluateNode(node, depth);
        const bool valuesInBounds = std::all_of(result.values.begin(), result.values.end(),
                                                [](const auto& value) { return !value || inBounds(*value); });
        if (result.text.size() > kMaximumFormulaBytes || !valuesInBounds) {
            throw DocumentError::resourceLimit("formula text or numeric result");
        }
        return result;
    }

    Expression evaluateNode(const Formula& node, int depth) {
        switch (node.op) {
        case Operation::number: return constant(node);
        case Operation::cell: return cell(node, depth);
        case Operation::range: return range(node, depth);
        default: return operation(node, depth);
        }
    }

    static Expression constant(const Formula& node) {
        if (!node.value || !inBounds(*node.value) || node.row || node.column || node.endRow || node.endColumn ||
            node.arguments) {
            refuse(kConstant);
        }
        return {{*node.value}, researchtext::decimalText(*node.value)};
    }

    Expression cell(const Formula& node, int depth) {
        if (!node.row || !node.column || node.value || node.endRow || node.endColumn || node.arguments) {
            refuse(kCellReference);
        }
        const CellAddress at = address(*node.row, *node.column);
        const std::optional<double> value = read(*node.row, *node.column, at, depth);
        const std::string name = at.name();
        return {{value}, "IF(ISNUMBER(" + name + ")," + name + ",\"\")"};
    }

    Expression range(const Formula& node, int depth) {
        if (!node.row || !node.column || !node.endRow || !node.endColumn || *node.endRow < *node.row ||
            *node.endColumn < *node.column || node.value || node.arguments) {
            refuse(kRange);
        }
        const CellAddress first = address(*node.row, *node.column);
        const CellAddress last = address(*node.endRow, *node.endColumn);
        Expression result;
        for (std::int64_t row = *node.row; row <= *node.endRow; ++row) {
            for (std::int64_t column = *node.column; column <= *node.endColumn; ++column) {
                result.values.push_back(read(row, column, address(row, column), depth));
            }
        }
        result.text = first.name() + ":" + last.name();
        return result;
    }

    Expression operation(const Formula& node, int depth) {
        if (node.value || node.row || node.column || node.endRow || node.endColumn || !node.arguments ||
            node.arguments->empty() || node.arguments->size() > kMaximumArguments) {
            refuse(kArguments);
        }
        std::vector<Expression> operands;
        operands.reserve(node.arguments->size());
        for (const Formula& argument : *node.arguments) operands.push_back(expression(argument, depth + 1));
        if (isAdditive(node.op) && units(node, 0).size() > 1) refuse(kMatchingUnits);

        std::string joined;
        for (std::size_t i = 0; i < operands.size(); ++i) joined += (i > 0 ? "," : "") + operands[i].text;
        if (isArithmetic(node.op)) return arithmetic(node.op, operands, joined);
        return aggregate(node.op, operands, joined);
    }

    static Expression arithmetic(Operation op, const std::vector<Expression>& operands, const std::string& joined) {
        if (operands.size() != 2 || operands[0].values.size() != 1 || operands[1].values.size() != 1) refuse(kArithmetic);
        const std::optional<double> a = operands[0].values.front();
        const std::optional<double> b = operands[1].values.front();
        std::optional<double> value;
        std::string symbol;
        switch (op) {
        case Operation::add: symbol = "+"; if (a && b) value = *a + *b; break;
        case Operation::subtract: symbol = "-"; if (a && b) value = *a - *b; break;
        case Operation::multiply: symbol = "*"; if (a && b) value = *a * *b; break;
        default: symbol = "/"; if (a && b && *b != 0) value = *a / *b; break;
        }
        return {{value}, "IF(COUNT(" + joined + ")=2,IFERROR((" + operands[0].text + symbol + operands[1].text +
                             "),\"\"),\"\")"};
    }

    static Expression aggregate(Operation op, const std::vector<Expression>& operands, const std::string& joined) {
        std::vector<double> numbers;
        for (const Expression& operand : operands) {
            for (const auto& value : operand.values) {
                if (value) numbers.push_back(*value);
            }
        }
        if (op == Operation::count) {
            return {{static_cast<double>(numbers.size())}, "COUNT(" + joined + ")"};
        }
        std::optional<double> value;
        std::string function;
        if (!numbers.empty()) {
            double sum = 0;
            for (const double number : numbers) sum += number;
            switch (op) {
            case Operation::sum: value = sum; break;
            case Operation::average: value = sum / static_cast<double>(numbers.size()); break;
            case Operation::minimum: value = *std::min_element(numbers.begin(), numbers.end()); break;
            default: value = *std::max_element(numbers.begin(), numbers.end()); break;
            }
        }
        switch (op) {
        case Operation::sum: function = "SUM"; break;
        case Operation::average: function = "AVERAGE"; break;
        case Operation::minimum: function = "MIN"; break;
        default: function = "MAX"; break;
        }
        return {{value}, "IF(COUNT(" + joined + ")=0,\"\"," + function + "(" + joined + "))"};
    }

    /// The declared units a node reads (an absent unit is the empty text).
    std::set<std::string> units(const Formula& node, int depth) const {
        if (depth > kMaximumDepth) throw DocumentError::resourceLimit("formula unit dependencies");
        const auto validColumn = [&](std::int64_t column) {
            return column >= 0 && column < static_cast<std::int64_t>(sheet_.columns.size());
        };
        switch (node.op) {
        case Operation::cell:
        case Operation::range: {
            if (!node.column || !validColumn(*node.column)) refuse(kUnitReference);
            const std::int64_t last = node.endColumn.value_or(*node.column);
            if (last < *node.column || !validColumn(last)) refuse(kUnitRange);
            std::set<std::string> out;
            for (std::int64_t column = *node.column; column <= last; ++column) out.insert(unitOf(column));
            return out;
        }
        case Operation::number:
        case Operation::count: return {};
        default: {
            std::set<std::string> out;
            if (node.arguments) {
                for (const Formula& argument : *node.arguments) out.merge(units(argument, depth + 1));
            }
            return out;
        }
        }
    }

    const ResearchSpreadsheet& sheet_;
    std::unordered_map<CellAddress, const Calculation*> declared_;
    std::unordered_map<CellAddress, Resolved> memo_;
    std::unordered_set<CellAddress> evaluating_;
    std::size_t nodes_ = 0;
    std::size_t cellReads_ = 0;
};

} // namespace

std::vector<ResearchSpreadsheet::ResolvedCalculation> ResearchSpreadsheet::resolvedCalculations() const {
    return ResearchFormulaEvaluator(*this).resolve();
}

ResearchSpreadsheet::Cells ResearchSpreadsheet::resolvedCells() const {
    Cells cells;
    cells.reserve(rows.size());
    for (const Row& row : rows) cells.push_back(row.cells);
    for (const ResolvedCalculation& calculation : resolvedCalculations()) {
        cells[static_cast<std::size_t>(calculation.row)][static_cast<std::size_t>(calculation.column)] =
            calculation.value ? Cell::number(*calculation.value) : Cell::blank();
    }
    return cells;
}

} // namespace vesk::documents
