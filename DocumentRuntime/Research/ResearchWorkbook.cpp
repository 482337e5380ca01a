// The research workbook: sheets, styles, the Data table, charts, and the
// read-back that compares every written cell before the bytes are returned.

#include "DocumentRuntime/Research/ResearchWorkbook.h"

#include "Base/Text/Characters.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Cells/CellAddress.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Research/ResearchChartAuthor.h"
#include "DocumentRuntime/Research/ResearchPackage.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchWorkbookFrame.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_set>

namespace vesk::documents::ResearchWorkbook {

namespace {

using Cell = ResearchSpreadsheet::Cell;
using Column = ResearchSpreadsheet::Column;
using Resolved = ResearchSpreadsheet::ResolvedCalculation;
using Rows = std::vector<std::vector<Cell>>;

struct Sheet {
    std::string name;
    Rows rows;
};

constexpr std::string_view kOverview = "Overview";
constexpr std::string_view kData = "Data";
constexpr std::string_view kSources = "Sources";
constexpr std::array<int, 6> kScopedSourceWidths{46, 28, 28, 28, 54, 100};
constexpr std::size_t kWindowRows = 200;
constexpr std::size_t kWindowColumns = 8;
constexpr std::string_view kCalculationNote =
    "Formula caches were calculated locally from the frozen dataset. Excel recalculates after inputs change. Missing "
    "inputs and division by zero remain blank.";

/// What the writer needs beyond the sheets.
struct Plan {
    const ResearchSpreadsheet& content;
    bool scoped = false;
    bool percent = false;
    /// Output address name to calculation.
    std::map<std::string, Resolved> calculations;

    int percentStyle() const { return scoped ? 4 : 3; }
};

Cell text(std::string value) { return Cell::text(std::move(value)); }

std::string provenance(const ResearchSourceScope::Record& record) {
    using Kind = ResearchSourceScope::Record::Kind;
    if (!record.provenanceURL) return "No URL";
    if (record.kind == Kind::localSnapshot) return "Provenance only; no fetch permission: " + *record.provenanceURL;
    return *record.provenanceURL;
}

Sheet scopedSourcesSheet(const ResearchSpreadsheet& content, const ResearchSourceScope& scope) {
    std::vector<std::string> ids;
    std::vector<std::string> urls;
    for (const auto& row : content.rows) {
        const auto rowIDs = row.sourceIDs.value_or(std::vector<std::string>{});
        ids.insert(ids.end(), rowIDs.begin(), rowIDs.end());
        urls.insert(urls.end(), row.sources.begin(), row.sources.end());
    }
    Sheet sheet{std::string(kSources),
                {{text("Source ID"), text("Kind"), text("Source"), text("Observed UTC"), text("Coverage"),
                  text("URL / local provenance only")}}};
    for (const auto& record : scope.selectedRecords(ids, urls)) {
        sheet.rows.push_back({text(record.id), text(std::string(record.kindLabel())), text(record.label),
                              text(record.observedUTC()), text(record.coverage), text(provenance(record))});
    }
    return sheet;
}

Sheet plainSourcesSheet(const ResearchSpreadsheet& content, const std::vector<std::string>& sources) {
    std::set<std::string> distinct(sources.begin(), sources.end());
    for (const auto& row : content.rows) distinct.insert(row.sources.begin(), row.sources.end());
    Sheet sheet{std::string(kSources), {{text("Source URL")}}};
    for (const std::string& url : distinct) sheet.rows.push_back({text(url)});
    return sheet;
}

std::vector<Sheet> sheets(std::string_view title, const ResearchSpreadsheet& content, const Rows& cells,
                          const std::vector<std::string>& sources, const std::optional<ResearchSourceScope>& scope) {
    std::vector<Sheet> out;
    if (!content.charts.empty()) {
        out.push_back({std::string(kOverview),
                       {{text(std::string(title))}, {text("Data and sources are in the following sheets.")}}});
    }
    Sheet data{std::string(kData), {}};
    std::vector<Cell> header;
    for (const Column& column : content.columns) header.push_back(text(column.heading()));
    header.push_back(text("Sources"));
    data.rows.push_back(std::move(header));
    for (std::size_t r = 0; r < content.rows.size(); ++r) {
        std::vector<Cell> row = cells[r];
        row.push_back(text(content.rows[r].provenanceText()));
        data.rows.push_back(std::move(row));
    }
    out.push_back(std::move(data));
    Sheet report{"Report", {{text(std::string(title))}}};
    for (std::string& line : researchtext::newlineSeparatedLines(content.report)) report.rows.push_back({text(line)});
    if (content.calculations && !content.calculations->empty()) report.rows.push_back({text(std::string(kCalculationNote))});
    out.push_back(std::move(report));
    out.push_back(scope ? scopedSourcesSheet(content, *scope) : plainSourcesSheet(content, sources));
    return out;
}

std::string stylesXML(bool scoped, bool percent) {
    std::string xml = "<styleSheet xmlns=\"" + std::string(OOXMLNamespaces::kSpreadsheetML) + "\">";
    if (scoped) xml += "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>";
    xml += "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Aptos\"/></font>"
           "<font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/><name val=\"Aptos\"/></font></fonts>"
           "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill>"
           "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF334E68\"/><bgColor indexed=\"64\"/></patternFill>"
           "</fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    const int count = 3 + (scoped ? 1 : 0) + (percent ? 1 : 0);
    xml += "<cellXfs count=\"" + std::to_string(count) + "\">";
    xml += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
           "<alignment vertical=\"top\" wrapText=\"1\"/></xf>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
           "applyAlignment=\"1\"><alignment vertical=\"center\" wrapText=\"1\"/></xf>"
           "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
           "applyAlignment=\"1\"><alignment vertical=\"top\"/></xf>";
    if (scoped) {
        xml += "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
               "applyAlignment=\"1\"><alignment vertical=\"top\"/></xf>";
    }
    if (percent) {
        xml += "<xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    return xml + "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                 "</cellStyles></styleSheet>";
}

std::string workbookXML(const std::vector<Sheet>& sheets, bool calculated) {
    std::string xml = "<workbook xmlns=\"" + std::string(OOXMLNamespaces::kSpreadsheetML) + "\" xmlns:r=\"" +
                      std::string(OOXMLNamespaces::kOfficeDocumentRelationships) +
                      "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        xml += "<sheet name=\"" + OOXML::escaped(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    xml += "</sheets>";
    if (calculated) xml += "<calcPr calcMode=\"auto\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\"/>";
    return xml + "</workbook>";
}

std::string tableXML(const std::vector<Cell>& header, std::size_t dataRows) {
    const std::string ref = "A1:" + letter(header.size() - 1) + std::to_string(dataRows + 1);
    std::string xml = "<table xmlns=\"" + std::string(OOXMLNamespaces::kSpreadsheetML) +
                      "\" id=\"1\" name=\"ResearchData\" displayName=\"ResearchData\" ref=\"" + ref +
                      "\" totalsRowShown=\"0\"><autoFilter ref=\"" + ref + "\"/><tableColumns count=\"" +
                      std::to_string(header.size()) + "\">";
    for (std::size_t i = 0; i < header.size(); ++i) {
        xml += "<tableColumn id=\"" + std::to_string(i + 1) + "\" name=\"" + OOXML::escaped(header[i].string()) + "\"/>";
    }
    return xml + "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
                 "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
}

/// A cell outside the Data sheet's special cases.
std::string spreadsheetCell(const std::string& address, const Cell& cell, bool header) {
    if (cell.isText()) return researchpackage::inlineStringCell(address, cell.string(), header ? 1 : 0);
    if (cell.isNumber()) return "<c r=\"" + address + "\" s=\"2\"><v>" + cell.displayText() + "</v></c>";
    return "<c r=\"" + address + "\" s=\"0\"/>";
}


/// One cell of sheet `sheet` at zero-based (row, column).
std::string cellXML(const Plan& plan, const Sheet& sheet, std::size_t row, std::size_t column) {
    const Cell& cell = sheet.rows[row][column];
    const std::string address = letter(column) + std::to_string(row + 1);
    const bool dataColumn = sheet.name == kData && row > 0 && column < plan.content.columns.size();
    if (dataColumn) {
        const Column& definition = plan.content.columns[column];
        const std::string percentStyle = std::to_string(plan.percentStyle());
        if (const auto formula = plan.calculations.find(address); formula != plan.calculations.end()) {
            const Resolved& calculation = formula->second;
            std::string xml = "<c r=\"" + address + "\" s=\"" + (definition.isPercent() ? percentStyle : "2") + "\"";
            if (!calculation.value) xml += " t=\"str\"";
            return xml + "><f>" + OOXML::escaped(calculation.formula) + "</f><v>" +
                   (calculation.value ? researchtext::decimalText(*calculation.value) : "") + "</v></c>";
        }
        if (cell.isText() && definition.kind == Column::Kind::date) {
            return "<c r=\"" + address + "\"" + (plan.scoped ? " s=\"3\"" : "") + " t=\"d\"><v>" +
                   OOXML::escaped(cell.string()) + "</v></c>";
        }
        if (definition.isPercent() && cell.isBlank()) return "<c r=\"" + address + "\" s=\"" + percentStyle + "\"/>";
        if (definition.isPercent() && cell.isNumber()) {
            return "<c r=\"" + address + "\" s=\"" + percentStyle + "\"><v>" + cell.displayText() + "</v></c>";
        }
    }
    return spreadsheetCell(address, cell, row == 0);
}

std::vector<int> columnWidths(const Plan& plan, const Sheet& sheet) {
    if (sheet.name == kData) {
        std::vector<int> widths;
        for (const Column& column : plan.content.columns) widths.push_back(column.kind == Column::Kind::number ? 22 : 28);
        widths.push_back(48);
        return widths;
    }
    if (sheet.name == kSources && plan.scoped) return {kScopedSourceWidths.begin(), kScopedSourceWidths.end()};
    return {112};
}

/// The lines a scoped Sources row needs in the widest-wrapping cell.
int wrappedLines(const std::vector<Cell>& row, const std::vector<int>& widths) {
    int largest = 0;
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
        const double wrap = std::max(widths[c] - 2, 1);
        int lines = 0;
        for (const std::string& piece : researchtext::newlineSeparatedLines(row[c].displayText())) {
            lines += std::max(1, static_cast<int>(std::ceil(static_cast<double>(text::characterCount(piece)) / wrap)));
        }
        largest = std::max(largest, lines);
    }
    return largest;
}

int rowHeight(const Plan& plan, const Sheet& sheet, std::size_t row, const std::vector<int>& widths) {
    if (row == 0) return 32;
    if (sheet.name == kData) return 38;
    const std::vector<Cell>& cells = sheet.rows[row];
    if (sheet.name == kSources && plan.scoped) return std::clamp(16 * wrappedLines(cells, widths) + 12, 32, 409);
    if (cells.empty()) return 24;
    const std::size_t characters = text::characterCount(cells.front().displayText());
    if (characters >= 1000) return 180;
    return 24 + 16 * static_cast<int>(characters / 100);
}

std::string sheetXML(const Plan& plan, const Sheet& sheet) {
    std::string xml = "<worksheet xmlns=\"" + std::string(OOXMLNamespaces::kSpreadsheetML) + "\" xmlns:r=\"" +
                      std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "\"><sheetViews>";
    if (sheet.name == kData) {
        xml += "<sheetView workbookViewId=\"0\" showGridLines=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
               "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView>";
    } else {
        xml += "<sheetView workbookViewId=\"0\" showGridLines=\"0\"/>";
    }
    xml += "</sheetViews><sheetFormatPr defaultRowHeight=\"20\"/><cols>";
    const std::vector<int> widths = columnWidths(plan, sheet);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        xml += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + std::to_string(widths[i]) + "\" customWidth=\"1\"/>";
    }
    xml += "</cols><sheetData>";
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\" ht=\"" + std::to_string(rowHeight(plan, sheet, r, widths)) +
               "\" customHeight=\"1\">";
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) xml += cellXML(plan, sheet, r, c);
        xml += "</row>";
    }
    xml += "</sheetData>";
    if (sheet.name == kOverview) xml += "<drawing r:id=\"rIdDrawing\"/>";
    if (sheet.name == kData) xml += "<tableParts count=\"1\"><tablePart r:id=\"rIdTable\"/></tableParts>";
    return xml + "</worksheet>";
}

std::string drawingXML(std::size_t charts) {
    constexpr std::string_view kSpreadsheetDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
    std::string xml = "<xdr:wsDr xmlns:xdr=\"" + std::string(kSpreadsheetDrawing) + "\" xmlns:a=\"" +
                      std::string(OOXMLNamespaces::kDrawingML) + "\">";
    for (std::size_t k = 0; k < charts; ++k) {
        const std::string n = std::to_string(k + 1);
        xml += "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
               std::to_string(22 * k + 3) +
               "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"8382000\" cy=\"3810000\"/>"
               "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + n + "\" name=\"Chart " + n +
               "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"8382000\" cy=\"3810000\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"" +
               std::string(OOXMLNamespaces::kDrawingMLChart) + "\"><c:chart xmlns:c=\"" +
               std::string(OOXMLNamespaces::kDrawingMLChart) + "\" xmlns:r=\"" +
               std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "\" r:id=\"rId" + n +
               "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor>";
    }
    return xml + "</xdr:wsDr>";
}

BoundedZIP::Parts packageParts(const Plan& plan, const std::vector<Sheet>& sheets, const Rows& cells) {
    const ResearchSpreadsheet& content = plan.content;
    BoundedZIP::Parts parts;
    parts["xl/styles.xml"] = OOXML::data(stylesXML(plan.scoped, plan.percent));
    parts["xl/workbook.xml"] = OOXML::data(workbookXML(sheets, !plan.calculations.empty()));
    addRelationships(parts, sheets.size(), true);
    std::vector<Override> after;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& sheet = sheets[i];
        const std::string relationships = "xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels";
        parts[sheetPart(i + 1)] = OOXML::data(sheetXML(plan, sheet));
        if (sheet.name == kOverview) {
            parts[relationships] = OOXML::relationships({{"rIdDrawing", "drawing", "../drawings/drawing1.xml"}});
        } else if (sheet.name == kData) {
            parts[relationships] = OOXML::relationships({{"rIdTable", "table", "../tables/table1.xml"}});
            parts["xl/tables/table1.xml"] = OOXML::data(tableXML(sheet.rows.front(), sheet.rows.size() - 1));
        }
    }
    if (!content.charts.empty()) {
        parts["xl/drawings/drawing1.xml"] = OOXML::data(drawingXML(content.charts.size()));
        after.emplace_back("xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml");
        std::vector<OOXML::Relationship> charts;
        for (std::size_t k = 0; k < content.charts.size(); ++k) {
            const std::string n = std::to_string(k + 1);
            charts.push_back({"rId" + n, "chart", "../charts/chart" + n + ".xml"});
            parts["xl/charts/chart" + n + ".xml"] =
                OOXML::data(ResearchChartAuthor::xml(content, content.charts[k], cells, false, {}, plan.scoped));
            after.emplace_back("xl/charts/chart" + n + ".xml",
                               "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
        }
        parts["xl/drawings/_rels/drawing1.xml.rels"] = OOXML::relationships(charts);
    }
    parts["[Content_Types].xml"] = contentTypes(
        sheets.size(),
        {{"xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
         {"xl/tables/table1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"}},
        after);
    return parts;
}

/// The first rows of every window of up to `size` rows over `total` rows
/// (1-based, inclusive ranges).
std::vector<std::pair<std::size_t, std::size_t>> windows(std::size_t total, std::size_t size) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t first = 1; first <= total; first += size) out.emplace_back(first, std::min(total, first + size - 1));
    return out;
}

void verifySources(const WorkbookReader& reader, const Sheet& sheet) {
    for (const auto& [first, last] : windows(sheet.rows.size(), kWindowRows)) {
        const SourceTable table = reader.table(
            TableSelection(std::string(kSources), "A" + std::to_string(first) + ":F" + std::to_string(last), false,
                           false, false),
            {});
        if (table.rows.size() != last - first + 1) throw DocumentError::validationFailed("source provenance readback");
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const auto& written = sheet.rows[first - 1 + r];
            for (std::size_t c = 0; c < written.size(); ++c) {
                if (table.rows[r][c].value.displayText() != researchtext::clean(written[c].string())) {
                    throw DocumentError::validationFailed("source provenance readback");
                }
            }
        }
    }
}

void verifyCell(const Plan& plan, const SourceCell& read, const Cell& written) {
    const auto calculation = plan.calculations.find(read.address);
    const bool calculated = calculation != plan.calculations.end();
    if (read.formula.has_value() != calculated || (calculated && *read.formula != calculation->second.formula)) {
        throw DocumentError::validationFailed("formula readback");
    }
    const std::string shown = read.value.displayText();
    if (written.isNumber()) {
        const auto value = numbertext::decimalValue(shown);
        if (!value || *value != written.value()) throw DocumentError::validationFailed("numeric readback");
    } else if (written.isBlank()) {
        if (!shown.empty()) throw DocumentError::validationFailed("blank readback");
    } else if (shown != researchtext::clean(written.string())) {
        throw DocumentError::validationFailed("text readback");
    }
}

void verifyData(const Plan& plan, const WorkbookReader& reader, const Sheet& sheet) {
    std::unordered_set<CellAddress> acceptedEmpty;
    for (const auto& [address, calculation] : plan.calculations) {
        if (!calculation.value) acceptedEmpty.insert(CellAddress::parse(address));
    }
    const std::size_t columns = sheet.rows.front().size();
    for (const auto& [first, last] : windows(sheet.rows.size(), kWindowRows)) {
        for (std::size_t left = 0; left < columns; left += kWindowColumns) {
            const std::size_t right = std::min(columns, left + kWindowColumns) - 1;
            const std::string range =
                letter(left) + std::to_string(first) + ":" + letter(right) + std::to_string(last);
            const SourceTable table =
                reader.table(TableSelection(std::string(kData), range, false, false, !plan.calculations.empty()),
                             acceptedEmpty);
            if (table.rows.size() != last - first + 1) throw DocumentError::validationFailed("spreadsheet readback");
            for (std::size_t r = 0; r < table.rows.size(); ++r) {
                for (std::size_t c = 0; c + left <= right; ++c) {
                    verifyCell(plan, table.rows[r][c], sheet.rows[first - 1 + r][left + c]);
                }
            }
        }
    }
}

} // namespace

crypto::Bytes make(std::string_view title, const ResearchSpreadsheet& content, const std::vector<std::string>& sources,
                   const std::optional<ResearchSourceScope>& sourceScope) {
    content.validate(false, std::nullopt, sourceScope);
    const Rows cells = content.resolvedCells();
    Plan plan{content, sourceScope.has_value(), false, {}};
    plan.percent = std::any_of(content.columns.begin(), content.columns.end(),
                               [](const Column& column) { return column.isPercent(); });
    for (const Resolved& calculation : content.resolvedCalculations()) {
        const CellAddress output(static_cast<int>(calculation.column + 1), static_cast<int>(calculation.row + 2));
        plan.calculations.emplace(output.name(), calculation);
    }
    const std::vector<Sheet> workbookSheets = sheets(title, content, cells, sources, sourceScope);
    crypto::Bytes bytes = BoundedZIP::write(packageParts(plan, workbookSheets, cells));

    const WorkbookReader reader(bytes, "Result.xlsx");
    if (plan.scoped) verifySources(reader, workbookSheets.back());
    const auto data = std::find_if(workbookSheets.begin(), workbookSheets.end(),
                                   [](const Sheet& sheet) { return sheet.name == kData; });
    verifyData(plan, reader, *data);
    return bytes;
}

} // namespace vesk::documents::ResearchWorkbook
