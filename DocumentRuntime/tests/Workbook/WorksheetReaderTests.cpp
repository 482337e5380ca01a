// The worksheet and shared-string readers take what they need from the
// parse's events. They must read every part exactly as a reader walking the
// part's whole element tree does: the same cells, and the same refusal, met
// in the same order. Each case is read both ways; the tree walk is the
// reference.

#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"
#include "DocumentRuntime/Workbook/WorksheetReader.h"
#include "DocumentRuntime/tests/WorkbookTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk::documents {
namespace {

// ---- The reference: the whole tree, walked ----

std::string flattened(const XMLNode& node) {
    std::string out;
    for (const XMLNode& child : node.children) {
        if (child.name == "t") {
            out += child.content();
        } else if (child.name == "r") {
            for (const XMLNode* t : child.all("t")) out += t->content();
        }
    }
    return out;
}

bool trueFlag(const XMLNode& node, std::string_view name) {
    const auto value = node.attribute(name);
    return value && (*value == "1" || *value == "true");
}

std::string field(const char* label, bool present, std::string_view value) {
    return present ? std::string(" ") + label + "=[" + std::string(value) + "]" : std::string();
}

struct Summary {
    std::map<CellAddress, std::string> cells;
    std::set<int> hiddenRows;
    std::vector<std::pair<int, int>> hiddenColumns;
    bool autoFilter = false;
    std::vector<CellRange> merged;

    std::string text() const {
        std::string out;
        for (const auto& [address, cell] : cells) out += address.name() + cell + "\n";
        for (int row : hiddenRows) out += "hidden row " + std::to_string(row) + "\n";
        for (const auto& [low, high] : hiddenColumns) {
            out += "hidden columns " + std::to_string(low) + "-" + std::to_string(high) + "\n";
        }
        for (const CellRange& range : merged) out += "merged " + range.first.name() + ":" + range.last.name() + "\n";
        return out + (autoFilter ? "auto filter\n" : "");
    }
};

Summary treeWalk(const std::string& xml) {
    const XMLNode root = OOXML::xml(std::string_view(xml));
    if (root.name != "worksheet") throw DocumentError::unsupported("worksheet type");
    Summary summary;
    std::set<long long> seenRows;
    if (const XMLNode* data = root.child("sheetData")) {
        for (const XMLNode& row : data->children) {
            if (row.name != "row") continue;
            const auto rowText = row.attribute("r");
            const auto number = rowText ? numbertext::decimalInteger(*rowText) : std::nullopt;
            if (!number || *number < 1 || *number > CellAddress::kMaximumRow || !seenRows.insert(*number).second) {
                throw DocumentError::invalidArchive("worksheet row identity");
            }
            if (trueFlag(row, "hidden")) summary.hiddenRows.insert(static_cast<int>(*number));
            for (const XMLNode& cell : row.children) {
                if (cell.name != "c") continue;
                const auto reference = cell.attribute("r");
                if (!reference) throw DocumentError::invalidArchive("cell without address");
                const CellAddress address = CellAddress::parse(*reference);
                if (address.row != *number || summary.cells.contains(address)) {
                    throw DocumentError::invalidArchive("duplicate cell or mismatched row");
                }
                const XMLNode* f = cell.child("f");
                const XMLNode* v = cell.child("v");
                const XMLNode* is = cell.child("is");
                const auto type = cell.attribute("t");
                const auto style = cell.attribute("s");
                const auto kind = f ? f->attribute("t") : std::nullopt;
                summary.cells[address] =
                    field("t", type.has_value(), type.value_or("")) + field("s", style.has_value(), style.value_or("")) +
                    field("f", f, f ? f->content() : "") + field("ft", kind.has_value(), kind.value_or("")) +
                    field("v", v, v ? v->content() : "") + field("is", is, is ? flattened(*is) : "");
                if (summary.cells.size() > WorkbookReader::kMaximumPopulatedCells) {
                    throw DocumentError::resourceLimit("populated cell count");
                }
            }
        }
    }
    if (const XMLNode* columns = root.child("cols")) {
        for (const XMLNode* column : columns->all("col")) {
            if (!trueFlag(*column, "hidden")) continue;
            const auto low = numbertext::decimalInteger(column->attribute("min").value_or("x"));
            const auto high = numbertext::decimalInteger(column->attribute("max").value_or("x"));
            if (!low || !high || *low < 1 || *high < *low || *high > CellAddress::kMaximumColumn) {
                throw DocumentError::invalidArchive("column bounds");
            }
            summary.hiddenColumns.emplace_back(static_cast<int>(*low), static_cast<int>(*high));
        }
    }
    if (const XMLNode* merges = root.child("mergeCells")) {
        for (const XMLNode* merge : merges->all("mergeCell")) {
            summary.merged.push_back(CellRange::parse(merge->attribute("ref").value_or("")));
        }
    }
    summary.autoFilter = root.child("autoFilter") != nullptr;
    return summary;
}

// ---- The reader under test ----

Summary streamed(const std::string& xml) {
    WorksheetReader reader;
    OOXML::parse(std::string_view(xml), reader);
    const ParsedWorksheet sheet = std::move(reader).finish();
    Summary summary;
    for (const ParsedWorksheet::Cell& cell : sheet.cells) {
        summary.cells[cell.address] =
            field("t", cell.type.present(), sheet.view(cell.type)) +
            field("s", cell.style.present(), sheet.view(cell.style)) +
            field("f", cell.formula.present(), sheet.view(cell.formula)) +
            field("ft", cell.formulaKind.present(), sheet.view(cell.formulaKind)) +
            field("v", cell.value.present(), sheet.view(cell.value)) +
            field("is", cell.inlineString.present(), sheet.view(cell.inlineString));
    }
    summary.hiddenRows = sheet.hiddenRows;
    summary.hiddenColumns = sheet.hiddenColumns;
    summary.autoFilter = sheet.hasAutoFilter;
    summary.merged = sheet.mergedRanges;
    return summary;
}

template <typename Read>
std::string outcome(Read read, const std::string& xml) {
    try {
        return read(xml).text();
    } catch (const DocumentError& error) {
        return "refused: " + error.code() + " " + error.what();
    }
}

std::string sheet(const std::string& inside) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + inside + "</worksheet>";
}

std::string cells(int count) {
    std::string rows;
    for (int i = 1; i <= count; ++i) rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"/></row>";
    return rows;
}

TEST(WorksheetReader, ReadsEveryWorksheetAsTheTreeWalkDoes) {
    const std::vector<std::string> cases = {
        // Cells of every kind, as spreadsheet programs write them.
        sheet(R"(<sheetData><row r="1"><c r="A1" t="s" s="2"><v>0</v></c><c r="B1"><f>A1*2</f><v>4</v></c>)"
              R"(<c r="C1" t="inlineStr"><is><t>x &amp; y</t></is></c><c r="D1" s="1"/><c r="E1" t="b"><v>1</v></c>)"
              R"(<c r="F1"><f t="shared" ref="F1:F2" si="0">A1</f><v></v></c></row></sheetData>)"),
        // Prefixed names, lower-case addresses, rows and cells out of order.
        R"(<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="3"><x:c r="b3"><x:v>2</x:v></x:c><x:c r="A3"/></x:row>)"
        R"(<x:row r="1" hidden="true"><x:c r="A1"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
        // Content of nested elements, repeated children, rich text runs.
        sheet(R"(<sheetData><row r="1"><c r="A1"><v>1<x>2</x>3</v><v>9</v><f>a</f><f>b</f></c>)"
              R"(<c r="B1" t="inlineStr"><is><t>a</t><r><rPr><b/></rPr><t>b</t><t>c</t></r><rPh><t>no</t></rPh>)"
              R"(<t>d<x>e</x>f</t></is><is><t>second</t></is></c><c r="C1" t="inlineStr"><is/></c></row></sheetData>)"),
        // Pretty-printed, with text between the elements.
        sheet("\n  <sheetData>\n    <row r=\"1\">\n      <c r=\"A1\">\n        <v> 1 </v>\n      </c>\n    </row>\n"
              "  </sheetData>\n"),
        // What lies outside the first sheetData, or outside rows, is not read.
        sheet(R"(<c r="Z9"/><sheetData><c r="A1"/><x><row r="1"/></x><row r="2"><x><c r="A2"/></x></row></sheetData>)"
              R"(<sheetData><row r="x"/><row r="1"><c r="A1"/></row></sheetData>)"),
        // Hidden rows and columns, merged areas, the filter.
        sheet(R"(<cols><col min="2" max="3" hidden="1"/><col min="9" max="1" hidden="0"/><col min="5" max="5"/></cols>)"
              R"(<sheetData><row r="1" hidden="1"/><row r="2" hidden="0"/><row r="3" hidden="TRUE"/></sheetData>)"
              R"(<autoFilter ref="A1:B2"/><mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="C3"/></mergeCells>)"
              R"(<cols><col min="0" max="0" hidden="1"/></cols>)"),
        sheet(""),
        sheet("<sheetData/>"),
        // Refusals, one at a time.
        sheet(R"(<sheetData><row><c r="A1"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="0"/></sheetData>)"),
        sheet(R"(<sheetData><row r="1048577"/></sheetData>)"),
        sheet(R"(<sheetData><row r="1048576"><c r="A1048576"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="+1"/><row r="1"/></sheetData>)"),
        sheet(R"(<sheetData><row r="2"/><row r="02"/></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="A"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="1A"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="$A$1"/><c r="XFE1"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="A2"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="B1"/><c r="A1"/><c r="b1"/></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="A1"/></row><row r="2"><c r="A1"/></row></sheetData>)"),
        sheet(R"(<cols><col min="3" max="2" hidden="true"/></cols><sheetData/>)"),
        sheet(R"(<cols><col min="1" max="16385" hidden="1"/></cols>)"),
        sheet(R"(<cols><col min="a" max="2" hidden="1"/></cols>)"),
        sheet(R"(<mergeCells><mergeCell ref="B2:A1"/></mergeCells>)"),
        sheet(R"(<mergeCells><mergeCell/></mergeCells>)"),
        // The order of refusals: rows before columns before merged areas,
        // wherever each stands in the part.
        sheet(R"(<mergeCells><mergeCell ref="A1:"/></mergeCells><cols><col min="2" max="1" hidden="1"/></cols>)"
              R"(<sheetData><row r="1"><c r="A2"/></row></sheetData>)"),
        sheet(R"(<mergeCells><mergeCell ref="A1::B2"/></mergeCells><cols><col min="2" max="1" hidden="1"/></cols>)"),
        sheet(R"(<sheetData><row r="1"><c r="A9"/></row><row r="1"/></sheetData>)"),
        // Not a worksheet: refused before anything inside is looked at.
        R"(<chartsheet><sheetData><row r="0"/></sheetData></chartsheet>)",
        // Markup the plain tokenizer hands to Expat after reading most of the
        // part: the reader starts over and keeps nothing of the first pass.
        sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v><![CDATA[2]]></v></c></row></sheetData>)"),
        sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><!-- saved by hand -->)"),
        // The cell limit: reached, passed, and passed before a later refusal.
        sheet("<sheetData>" + cells(50'000) + "</sheetData>"),
        sheet("<sheetData>" + cells(50'001) + "</sheetData>"),
        sheet("<sheetData>" + cells(50'001) + "<row r=\"1\"/></sheetData>"),
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml.substr(0, 300));
        EXPECT_EQ(outcome(streamed, xml), outcome(treeWalk, xml));
    }
}

/// The package check's reading of relationships starts over with the parse:
/// a part Expat finishes is read once, not twice (which would repeat its
/// identifiers).
TEST(WorksheetReader, PackageChecksStartOverWithTheParse) {
    testing::TestWorkbook workbook;
    workbook.sheetData = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)";
    workbook.sharedStrings = "<si><t>kept</t></si><!-- once -->";
    BoundedZIP::Parts parts = BoundedZIP::read(workbook.bytes());
    const std::string relationships(parts.at("_rels/.rels").begin(), parts.at("_rels/.rels").end());
    parts["_rels/.rels"] = testing::partBytes(relationships + "<!-- once -->");
    const WorkbookReader reader(BoundedZIP::write(parts), "book.xlsx");
    EXPECT_EQ(reader.sharedStrings(), std::vector<std::string>{"kept"});
    EXPECT_EQ(reader.table(TableSelection("Data", "A1", false, false, false)).rows[0][0].value,
              SourceCellValue::text("kept"));
}

/// The shared strings and the styles a whole workbook gives, read both ways.
TEST(WorksheetReader, ReadsSharedStringsAndStylesAsTheTreeWalkDoes) {
    const std::vector<std::string> items = {
        "<si><t>plain</t></si>",
        "<si><t xml:space=\"preserve\"> spaced </t></si>",
        "<si><r><t>ri</t></r><r><rPr/><t>ch</t><t>!</t></r><rPh><t>no</t></rPh><phoneticPr/></si>",
        "<si><t>a<x>b</x>c</t><t>d</t></si>",
        "<si/>",
        "<x:si xmlns:x=\"urn:x\"><x:t>prefixed</x:t></x:si>",
        "<other><t>not an item</t></other>",
    };
    std::string all;
    for (const std::string& item : items) all += item;
    testing::TestWorkbook workbook;
    workbook.sharedStrings = all;
    workbook.styles = testing::stylesPart({"0", "", "14", "164", "999", "x"},
                                          R"(<numFmt numFmtId="164" formatCode="0.0%"/>)");
    const WorkbookReader reader(workbook.bytes(), "book.xlsx");

    const XMLNode root = OOXML::xml(std::string_view(
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + all + "</sst>"));
    std::vector<std::string> expected;
    for (const XMLNode* item : root.all("si")) expected.push_back(flattened(*item));
    EXPECT_EQ(reader.sharedStrings(), expected);
    EXPECT_EQ(reader.styles(), (std::vector<std::optional<std::string>>{
                                   "General", "General", "m/d/yy", "0.0%", "unsupported-format-999", std::nullopt}));
}

TEST(WorksheetReader, RefusesSharedStringsPastTheLimitAsBefore) {
    std::string items;
    for (int i = 0; i < 50'001; ++i) items += "<si/>";
    testing::TestWorkbook workbook;
    workbook.sharedStrings = items;
    try {
        WorkbookReader(workbook.bytes(), "book.xlsx");
        ADD_FAILURE() << "accepted 50,001 shared strings";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error, DocumentError::resourceLimit("shared strings"));
    }
    workbook.sharedStrings = items.substr(5);
    EXPECT_EQ(WorkbookReader(workbook.bytes(), "book.xlsx").sharedStrings().size(), 50'000u);
}

} // namespace
} // namespace vesk::documents

namespace vesk::documents {
namespace {

/// Readers sharing a budget keep what fits, give up the sheet that does not,
/// and hand back all they took when they give up or start over.
TEST(WorksheetReader, KeepsWithinItsBudgetAndGivesBackWhatItTook) {
    const std::string small = sheet("<sheetData>" + cells(10) + "</sheetData>");
    const std::string large = sheet("<sheetData>" + cells(2'000) + "</sheetData>");
    WorksheetReader::Budget budget{64 * 1024};

    WorksheetReader first(small.size(), &budget);
    OOXML::parse(std::string_view(small), first);
    EXPECT_FALSE(first.abandoned());
    const std::size_t afterFirst = budget.bytesLeft;
    EXPECT_LT(afterFirst, 64u * 1024u);

    WorksheetReader second(large.size(), &budget);
    OOXML::parse(std::string_view(large), second);
    EXPECT_TRUE(second.abandoned());
    EXPECT_EQ(budget.bytesLeft, afterFirst);

    EXPECT_EQ(std::move(first).finish().cells.size(), 10u);

    WorksheetReader third(small.size(), &budget);
    OOXML::parse(std::string_view(small), third);
    third.restart();
    EXPECT_EQ(budget.bytesLeft, afterFirst);
    OOXML::parse(std::string_view(small), third);
    EXPECT_EQ(std::move(third).finish().cells.size(), 10u);
}

} // namespace
} // namespace vesk::documents
