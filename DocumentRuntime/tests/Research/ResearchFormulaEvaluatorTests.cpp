#include "DocumentRuntime/Research/ResearchSpreadsheet.h"

#include "Base/Json/Reader.h"
#include "DocumentRuntime/tests/DocumentTestSupport.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::documents {
namespace {

using namespace testing;
using Case = DocumentError::Case;
using Kind = Sheet::Column::Kind;

/// Item (text), Price (USD), Qty (no unit), Total (USD, empty), Ratio (no
/// unit, empty): three rows, the middle price blank.
Sheet pricing(std::vector<Sheet::Calculation> calculations) {
    Sheet sheet;
    sheet.report = "Prices.";
    sheet.columns = {column("Item", Kind::text), column("Price", Kind::number, "USD"), column("Qty", Kind::number),
                     column("Total", Kind::number, "USD"), column("Ratio", Kind::number)};
    const auto row = [](std::string item, SheetCell price, double qty) {
        return Sheet::Row{{SheetCell::text(std::move(item)), price, SheetCell::number(qty), SheetCell::blank(),
                           SheetCell::blank()},
                          {},
                          std::nullopt};
    };
    sheet.rows = {row("a", SheetCell::number(2.5), 4), row("b", SheetCell::blank(), 0), row("c", SheetCell::number(10), 3)};
    sheet.calculations = std::move(calculations);
    return sheet;
}

/// Column B of rows 1 to 500 holds 1..500; C and D are empty outputs.
Sheet large(std::vector<Sheet::Calculation> calculations) {
    Sheet sheet;
    sheet.report = "Large.";
    sheet.columns = {column("Item", Kind::text), column("X", Kind::number), column("Out", Kind::number),
                     column("More", Kind::number)};
    for (int r = 0; r < 500; ++r) {
        sheet.rows.push_back({{SheetCell::text("r" + std::to_string(r)), SheetCell::number(r + 1), SheetCell::blank(),
                               SheetCell::blank()},
                              {},
                              std::nullopt});
    }
    sheet.calculations = std::move(calculations);
    return sheet;
}

/// `count` declarations filling C1:C500 and then D1:D500 with `formula`.
std::vector<Sheet::Calculation> everywhere(std::size_t count, const Formula& formula) {
    std::vector<Sheet::Calculation> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back({static_cast<std::int64_t>(i % 500), static_cast<std::int64_t>(2 + i / 500), formula});
    }
    return out;
}

Formula nested(Operation op, int levels, Formula inner) {
    for (int i = 1; i < levels; ++i) inner = apply(op, {inner});
    return inner;
}

Formula withField(Formula f, std::optional<std::int64_t> endRow) {
    f.endRow = endRow;
    return f;
}

TEST(ResearchFormulaEvaluator, ResolvesValuesAndFormulaTexts) {
    struct Row {
        const char* name;
        Sheet::Calculation calculation;
        std::optional<double> value;
        std::string formula;
    };
    const std::vector<Row> rows = {
        {"sum skips a blank", {0, 3, apply(Operation::sum, {range(0, 1, 2, 1)})}, 12.5,
         R"(IF(COUNT(B2:B4)=0,"",SUM(B2:B4)))"},
        {"average", {0, 3, apply(Operation::average, {range(0, 1, 2, 1)})}, 6.25,
         R"(IF(COUNT(B2:B4)=0,"",AVERAGE(B2:B4)))"},
        {"minimum and maximum", {0, 3, apply(Operation::maximum, {range(0, 1, 2, 1), number(-1)})}, 10,
         R"(IF(COUNT(B2:B4,-1.0)=0,"",MAX(B2:B4,-1.0)))"},
        {"count of numbers only", {0, 4, apply(Operation::count, {range(0, 1, 2, 2)})}, 5, "COUNT(B2:C4)"},
        {"division by zero has no value", {1, 4, apply(Operation::divide, {cell(0, 2), cell(1, 2)})}, std::nullopt,
         R"(IF(COUNT(IF(ISNUMBER(C2),C2,""),IF(ISNUMBER(C3),C3,""))=2,IFERROR((IF(ISNUMBER(C2),C2,"")/IF(ISNUMBER(C3),C3,"")),""),""))"},
        {"a blank operand has no value", {1, 3, apply(Operation::multiply, {cell(1, 1), number(2)})}, std::nullopt,
         R"(IF(COUNT(IF(ISNUMBER(B3),B3,""),2.0)=2,IFERROR((IF(ISNUMBER(B3),B3,"")*2.0),""),""))"},
        {"one-cell range is a scalar operand", {0, 3, apply(Operation::add, {range(0, 1, 0, 1), number(0.5)})}, 3,
         R"(IF(COUNT(B2:B2,0.5)=2,IFERROR((B2:B2+0.5),""),""))"},
        {"multiply keeps no unit", {0, 4, apply(Operation::multiply, {cell(0, 1), number(3)})}, 7.5,
         R"(IF(COUNT(IF(ISNUMBER(B2),B2,""),3.0)=2,IFERROR((IF(ISNUMBER(B2),B2,"")*3.0),""),""))"},
        {"largest constant below the bound", {0, 4, number(std::nextafter(1e15, 0.0))}, std::nextafter(1e15, 0.0),
         "999999999999999.9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto resolved = pricing({row.calculation}).resolvedCalculations();
        ASSERT_EQ(resolved.size(), 1u);
        EXPECT_EQ(resolved[0].value, row.value);
        EXPECT_EQ(resolved[0].formula, row.formula);
    }
}

TEST(ResearchFormulaEvaluator, RefusesEachRuleWithItsErrorAndText) {
    struct Row {
        const char* name;
        Sheet sheet;
        Case errorCase;
        std::string detail;
    };
    Sheet textOutput = pricing({{0, 0, number(1)}});
    Sheet numberOutput = pricing({{0, 1, number(1)}});
    Sheet tooLargeInput = pricing({{0, 3, cell(2, 1)}});
    tooLargeInput.rows[2].cells[1] = SheetCell::number(1e15);
    Sheet textInput = pricing({{0, 4, cell(0, 2)}});
    textInput.rows[0].cells[2] = SheetCell::text("n/a");
    Formula wideSum = apply(Operation::sum, std::vector<Formula>(32, cell(0, 1)));
    const std::vector<Row> rows = {
        {"output in a text column", textOutput, Case::validationFailed,
         "Formula references must address numeric dataset cells."},
        {"output already holds a number", numberOutput, Case::validationFailed,
         "A calculation needs one unique, null numeric output cell."},
        {"two declarations for one cell", pricing({{0, 3, number(1)}, {0, 3, number(2)}}), Case::validationFailed,
         "A calculation needs one unique, null numeric output cell."},
        {"reference outside the table", pricing({{0, 3, cell(3, 1)}}), Case::validationFailed,
         "Formula references must address numeric dataset cells."},
        {"three arithmetic operands", pricing({{0, 3, apply(Operation::add, {cell(0, 1), cell(0, 1), cell(0, 1)})}}),
         Case::validationFailed, "Arithmetic requires exactly two scalar operands."},
        {"two-cell range operand", pricing({{0, 3, apply(Operation::add, {range(0, 1, 1, 1), cell(0, 1)})}}),
         Case::validationFailed, "Arithmetic requires exactly two scalar operands."},
        {"stray endRow on a cell", pricing({{0, 3, withField(cell(0, 1), 2)}}), Case::validationFailed,
         "Invalid cell reference."},
        {"range ending before its start", pricing({{0, 3, apply(Operation::sum, {range(2, 1, 0, 1)})}}),
         Case::validationFailed, "Invalid formula range."},
        {"33 arguments", pricing({{0, 3, apply(Operation::sum, std::vector<Formula>(33, number(1)))}}),
         Case::validationFailed, "Invalid formula arguments."},
        {"aggregate without arguments", pricing({{0, 3, apply(Operation::sum, {})}}), Case::validationFailed,
         "Invalid formula arguments."},
        {"constant of 1e15", pricing({{0, 4, number(1e15)}}), Case::validationFailed, "Invalid formula constant."},
        {"infinite constant", pricing({{0, 4, number(INFINITY)}}), Case::validationFailed, "Invalid formula constant."},
        {"product past the bound",
         pricing({{0, 4, apply(Operation::multiply, {number(std::nextafter(1e15, 0.0)), number(std::nextafter(1e15, 0.0))})}}),
         Case::resourceLimit, "formula text or numeric result"},
        {"reference into a text column", pricing({{0, 4, cell(0, 0)}}), Case::validationFailed,
         "Formula references must address numeric dataset cells."},
        {"text in a number column", textInput, Case::validationFailed, "Formula input cannot be text."},
        {"input of 1e15", tooLargeInput, Case::validationFailed, "Invalid formula input."},
        {"top-level one-cell range", pricing({{0, 3, range(0, 1, 0, 1)}}), Case::validationFailed,
         "A formula output must be one scalar."},
        {"self reference", pricing({{0, 3, cell(0, 3)}}), Case::validationFailed,
         "Circular or deeply nested formula dependencies."},
        {"mutual references", pricing({{0, 3, cell(1, 3)}, {1, 3, cell(0, 3)}}), Case::validationFailed,
         "Circular or deeply nested formula dependencies."},
        {"USD sum into a unit-less column", pricing({{0, 4, apply(Operation::sum, {range(0, 1, 2, 1)})}}),
         Case::validationFailed, "The calculation output must preserve its input unit."},
        {"USD plus a unit-less column", pricing({{0, 3, apply(Operation::add, {cell(0, 1), cell(0, 2)})}}),
         Case::validationFailed, "Additive and aggregate calculations must use matching declared units."},
        {"USD product plus unit-less cell",
         pricing({{0, 4, apply(Operation::add, {apply(Operation::multiply, {cell(0, 1), number(2)}), cell(0, 2)})}}),
         Case::validationFailed, "Additive and aggregate calculations must use matching declared units."},
        {"depth 33", pricing({{0, 4, nested(Operation::count, 33, number(1))}}), Case::resourceLimit,
         "formula expression"},
        {"formula text past 8192 bytes", pricing({{0, 3, apply(Operation::sum, std::vector<Formula>(32, wideSum))}}),
         Case::resourceLimit, "formula text or numeric result"},
        {"1001 declarations", large(everywhere(1001, number(1))), Case::resourceLimit, "calculation count"},
        {"more than 50000 nodes",
         large(everywhere(1000, apply(Operation::count, std::vector<Formula>(32, apply(Operation::count, {number(1)}))))),
         Case::resourceLimit, "formula expression"},
        {"more than 200000 cell reads", large(everywhere(401, apply(Operation::sum, {range(0, 1, 499, 1)}))),
         Case::resourceLimit, "formula cell dependencies"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectDocumentError([&] { row.sheet.resolvedCalculations(); }, row.errorCase, row.detail);
    }
}

TEST(ResearchFormulaEvaluator, BudgetsAdmitWorkAtTheirLimits) {
    EXPECT_EQ(large(everywhere(1000, number(1))).resolvedCalculations().size(), 1000u);
    EXPECT_EQ(pricing({{0, 4, nested(Operation::count, 32, number(1))}}).resolvedCalculations()[0].value, 1.0);
    // 400 sums of 500 cells read exactly 200,000 cells.
    EXPECT_EQ(large(everywhere(400, apply(Operation::sum, {range(0, 1, 499, 1)}))).resolvedCalculations()[399].value,
              125250.0);
}

TEST(ResearchFormulaEvaluator, ReferencedCalculationsResolveOnceInDeclarationOrder) {
    // Total of row 0 reads the total of row 2, declared after it.
    const Sheet sheet = pricing({{0, 3, apply(Operation::add, {cell(2, 3), number(1)})},
                                 {2, 3, apply(Operation::multiply, {cell(2, 1), number(2)})}});
    const auto resolved = sheet.resolvedCalculations();
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].row, 0);
    EXPECT_EQ(resolved[0].value, 21.0);
    EXPECT_EQ(resolved[0].formula, R"(IF(COUNT(IF(ISNUMBER(D4),D4,""),1.0)=2,IFERROR((IF(ISNUMBER(D4),D4,"")+1.0),""),""))");
    EXPECT_EQ(resolved[1].row, 2);
    EXPECT_EQ(resolved[1].value, 20.0);
}

TEST(ResearchFormulaEvaluator, ResolvedCellsFillValuesAndLeaveMissingOnesBlank) {
    const Sheet sheet = pricing({{0, 3, apply(Operation::sum, {range(1, 1, 1, 1)})},
                                 {0, 4, apply(Operation::count, {range(1, 1, 1, 1)})}});
    const auto cells = sheet.resolvedCells();
    EXPECT_EQ(cells[0][3], SheetCell::blank());
    EXPECT_EQ(cells[0][4], SheetCell::number(0));
    EXPECT_EQ(cells[1], sheet.rows[1].cells);
    EXPECT_EQ(pricing({}).resolvedCells()[2], pricing({}).rows[2].cells);
    Sheet none = pricing({});
    none.calculations.reset();
    EXPECT_TRUE(none.resolvedCalculations().empty());
}

TEST(ResearchFormulaEvaluator, CalculationsReadFromTheirJSONForm) {
    const auto calculation = json::decode<Sheet::Calculation>(json::parse(
        R"({"row":3,"column":2,"formula":{"op":"sum","arguments":[{"op":"range","row":0,"column":2,"endRow":2,"endColumn":2}]},"note":1})"));
    EXPECT_EQ(calculation, (Sheet::Calculation{3, 2, apply(Operation::sum, {range(0, 2, 2, 2)})}));
    EXPECT_THROW(json::decode<Formula>(json::parse(R"({"op":"Sum"})")), json::JsonError);
    EXPECT_THROW(json::decode<Sheet::Calculation>(json::parse(R"({"row":1,"formula":{"op":"sum"}})")), json::JsonError);
}

} // namespace
} // namespace vesk::documents
