#include "Base/Json/Coding.h"
#include "DocumentWorkerProtocol/Tables/ChartSelection.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"
#include "DocumentWorkerProtocol/Tables/TableSelection.h"

#include <gtest/gtest.h>

namespace vesk::documents {
namespace {

using json::JsonError;
using Case = JsonError::Case;

template <class T>
std::string encode(const T& value) {
    return json::write(json::Value(value));
}

template <class T>
T decode(std::string_view text) {
    return json::decode<T>(json::parse(text));
}

struct DecodeFailure {
    const char* json;
    Case kind;
    const char* path;
    const char* description = nullptr;
};

template <class T>
void expectDecodeFailures(std::initializer_list<DecodeFailure> failures) {
    for (const auto& f : failures) {
        SCOPED_TRACE(f.json);
        try {
            decode<T>(f.json);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), f.kind) << e.what();
            EXPECT_EQ(e.path(), f.path) << e.what();
            if (f.description) {
                EXPECT_EQ(e.description(), f.description);
            }
        }
    }
}

TEST(SourceCellValue, JSONFormIsOneCaseMemberWithItsPayload) {
    struct Form {
        SourceCellValue value;
        const char* json;
    };
    const Form cases[] = {
        {SourceCellValue::text("Oslo"), R"({"text":{"_0":"Oslo"}})"},
        {SourceCellValue::number("1.50"), R"({"number":{"_0":"1.50"}})"},
        {SourceCellValue::boolean(true), R"({"boolean":{"_0":true}})"},
        {SourceCellValue::date("2024-01-31"), R"({"date":{"_0":"2024-01-31"}})"},
        {SourceCellValue::missing(), R"({"missing":{}})"},
        {SourceCellValue::error("#N/A"), R"({"error":{"_0":"#N\/A"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.value), c.json);
        EXPECT_EQ(decode<SourceCellValue>(c.json), c.value) << c.json;
    }
    // Members of other names are ignored, outside and inside the case.
    EXPECT_EQ(decode<SourceCellValue>(R"({"text":{"_0":"a","_1":"b"},"other":1})"), SourceCellValue::text("a"));
    EXPECT_EQ(decode<SourceCellValue>(R"({"missing":{"_0":"ignored"}})"), SourceCellValue::missing());
}

TEST(SourceCellValue, RefusesMalformedCases) {
    const char* const kKeys = "Invalid number of keys found, expected one.";
    expectDecodeFailures<SourceCellValue>({
        {R"({})", Case::typeMismatch, "", kKeys},
        {R"({"other":{}})", Case::typeMismatch, "", kKeys},
        {R"({"text":{"_0":"a"},"number":{"_0":"1"}})", Case::typeMismatch, "", kKeys},
        {R"({"number":{"_0":1.5}})", Case::typeMismatch, "number._0"},
        {R"({"boolean":{"_0":"true"}})", Case::typeMismatch, "boolean._0"},
        {R"({"text":{}})", Case::keyNotFound, "text"},
        {R"({"missing":null})", Case::valueNotFound, "missing"},
        {R"(["text"])", Case::typeMismatch, ""},
    });
}

TEST(SourceCellValue, DisplaysWithoutFormatting) {
    EXPECT_EQ(SourceCellValue::missing().displayText(), "");
    EXPECT_EQ(SourceCellValue::boolean(true).displayText(), "TRUE");
    EXPECT_EQ(SourceCellValue::boolean(false).displayText(), "FALSE");
    EXPECT_EQ(SourceCellValue::number("1234.5").displayText(), "1234.5");
    EXPECT_EQ(SourceCellValue::error("#REF!").displayText(), "#REF!");
}

TEST(SourceCellValue, ComparesCaseAndPayloadUnderCanonicalEquivalence) {
    EXPECT_EQ(SourceCellValue::text("\xC3\xA5"), SourceCellValue::text("a\xCC\x8A"));
    EXPECT_NE(SourceCellValue::text("1"), SourceCellValue::number("1"));
    EXPECT_NE(SourceCellValue::boolean(true), SourceCellValue::boolean(false));
    EXPECT_EQ(SourceCellValue::missing(), SourceCellValue());
}

TEST(SourceCell, DisplaysNumbersThroughTheirFormat) {
    struct Display {
        SourceCellValue value;
        std::optional<std::string> format;
        const char* expected;
    };
    const Display cases[] = {
        {SourceCellValue::number("1234.5"), "#,##0.00", "1,234.50"},
        {SourceCellValue::number("0.125"), "0%", "12%"},
        {SourceCellValue::number("1234.5"), "0.00E+00", "1234.5"},
        {SourceCellValue::number("1234.5"), std::nullopt, "1234.5"},
        {SourceCellValue::boolean(true), "0.00", "TRUE"},
        {SourceCellValue::text("12"), "0.00", "12"},
        {SourceCellValue::missing(), "0.00", ""},
    };
    for (const auto& c : cases) {
        const SourceCell cell("A1", c.value, std::nullopt, false, c.format, false);
        EXPECT_EQ(cell.displayText(), c.expected) << c.value.displayText();
    }
}

TEST(SourceCell, OmitsAbsentOptionalsAndReadsNullAsAbsent) {
    const SourceCell plain("B2", SourceCellValue::number("3"), std::nullopt, false, std::nullopt, true);
    EXPECT_EQ(encode(plain), R"({"address":"B2","hidden":true,"usesCachedFormulaValue":false,"value":{"number":{"_0":"3"}}})");
    EXPECT_EQ(decode<SourceCell>(
                  R"({"address":"B2","value":{"number":{"_0":"3"}},"formula":null,"numberFormat":null,"usesCachedFormulaValue":false,"hidden":true})"),
              plain);

    const SourceCell formula("C3", SourceCellValue::number("6"), "SUM(A1:A2)", true, "0.0", false);
    EXPECT_EQ(decode<SourceCell>(encode(formula)), formula);

    expectDecodeFailures<SourceCell>({
        {R"({"value":{"missing":{}},"usesCachedFormulaValue":false,"hidden":false})", Case::keyNotFound, ""},
        {R"({"address":"A1","value":{"missing":{}},"usesCachedFormulaValue":false,"hidden":false,"formula":3})",
         Case::typeMismatch, "formula"},
        {R"({"address":"A1","value":{"missing":{}},"usesCachedFormulaValue":0,"hidden":false})", Case::typeMismatch,
         "usesCachedFormulaValue"},
        {R"({"address":"A1","value":{"number":{"_0":2}},"usesCachedFormulaValue":false,"hidden":false})",
         Case::typeMismatch, "value.number._0"},
    });
}

SourceTable sampleTable() {
    return SourceTable("Budget.xlsx", std::string(64, 'a'), "Data", "A1:B3", {"Region", "Revenue"},
                       {{SourceCell("A2", SourceCellValue::text("Nord"), std::nullopt, false, std::nullopt, false),
                         SourceCell("B2", SourceCellValue::number("1.25"), std::nullopt, false, "0.00", false)},
                        {SourceCell("A3", SourceCellValue::text("S\xC3\xB8r"), std::nullopt, false, std::nullopt, true),
                         SourceCell("B3", SourceCellValue::number("2.5"), "B2*2", true, "0.00", true)}},
                       {"Hidden rows are included."}, false);
}

TEST(SourceTable, RoundTripsAndReportsCachedFormulaValues) {
    const SourceTable table = sampleTable();
    EXPECT_EQ(decode<SourceTable>(encode(table)), table);
    EXPECT_TRUE(table.usesCachedFormulaValues());

    SourceTable empty("a.xlsx", "", "S", "A1", {"x"}, {}, {}, false);
    EXPECT_FALSE(empty.usesCachedFormulaValues());
    empty.headerUsesCachedFormulaValues = true;
    EXPECT_TRUE(empty.usesCachedFormulaValues());

    expectDecodeFailures<SourceTable>({
        {R"({"sourceName":"a","sourceSHA256":"b","sheetName":"c","selectedRange":"A1","columns":["x"],"rows":[[{"address":"A1"}]],"warnings":[],"headerUsesCachedFormulaValues":false})",
         Case::keyNotFound, "rows[0][0]"},
        {R"({"sourceName":"a","sourceSHA256":"b","sheetName":"c","selectedRange":"A1","columns":["x"],"rows":[],"headerUsesCachedFormulaValues":false})",
         Case::keyNotFound, ""},
        {R"({"sourceName":"a","sourceSHA256":"b","sheetName":"c","selectedRange":"A1","columns":[1],"rows":[],"warnings":[],"headerUsesCachedFormulaValues":false})",
         Case::typeMismatch, "columns[0]"},
    });
}

TEST(SourceTable, ComparesTextsUnderCanonicalEquivalence) {
    SourceTable composed = sampleTable();
    SourceTable decomposed = sampleTable();
    composed.sheetName = "\xC3\x85rsdata";
    decomposed.sheetName = "A\xCC\x8Arsdata";
    composed.rows[0][0].value = SourceCellValue::text("\xC3\xA5");
    decomposed.rows[0][0].value = SourceCellValue::text("a\xCC\x8A");
    EXPECT_EQ(composed, decomposed);
    decomposed.rows[1][1].hidden = false;
    EXPECT_NE(composed, decomposed);
}

TEST(TableSelection, EveryFlagIsRequired) {
    const TableSelection selection("Data", "A1:D20", true, false, true);
    EXPECT_EQ(encode(selection),
              R"({"allowCachedFormulaValues":true,"firstRowIsHeader":true,"includeHiddenRows":false,"range":"A1:D20","sheetName":"Data"})");
    EXPECT_EQ(decode<TableSelection>(encode(selection)), selection);
    expectDecodeFailures<TableSelection>({
        {R"({"sheetName":"S","range":"A1","includeHiddenRows":false,"allowCachedFormulaValues":false})",
         Case::keyNotFound, ""},
        {R"({"sheetName":"S","range":"A1","firstRowIsHeader":true,"allowCachedFormulaValues":false})",
         Case::keyNotFound, ""},
        {R"({"sheetName":"S","range":"A1","firstRowIsHeader":true,"includeHiddenRows":false})", Case::keyNotFound,
         ""},
        {R"({"sheetName":"S","range":"A1","firstRowIsHeader":null,"includeHiddenRows":false,"allowCachedFormulaValues":false})",
         Case::valueNotFound, "firstRowIsHeader"},
    });
}

TEST(ChartSelection, IndexesAreWholeNumbers) {
    const ChartSelection chart(0, 2, "Revenue by region");
    EXPECT_EQ(encode(chart), R"({"categoryColumn":0,"title":"Revenue by region","valueColumn":2})");
    EXPECT_EQ(decode<ChartSelection>(R"({"categoryColumn":0,"valueColumn":2.0,"title":"Revenue by region"})"), chart);
    EXPECT_EQ(decode<ChartSelection>(R"({"categoryColumn":-1,"valueColumn":9,"title":""})"), ChartSelection(-1, 9, ""));
    expectDecodeFailures<ChartSelection>({
        {R"({"categoryColumn":0.5,"valueColumn":1,"title":""})", Case::dataCorrupted, "categoryColumn"},
        {R"({"categoryColumn":"0","valueColumn":1,"title":""})", Case::typeMismatch, "categoryColumn"},
        {R"({"categoryColumn":0,"valueColumn":true,"title":""})", Case::typeMismatch, "valueColumn"},
        {R"({"categoryColumn":0,"valueColumn":1})", Case::keyNotFound, ""},
    });
}

} // namespace
} // namespace vesk::documents
