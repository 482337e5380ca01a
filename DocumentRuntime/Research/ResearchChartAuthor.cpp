#include "DocumentRuntime/Research/ResearchChartAuthor.h"

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"
#include "DocumentRuntime/Research/ResearchPackage.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include <algorithm>
#include <set>

namespace vesk::documents::ResearchChartAuthor {

namespace {

using Chart = ResearchSpreadsheet::Chart;
using Cell = ResearchSpreadsheet::Cell;
using Cells = ResearchSpreadsheet::Cells;

constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>";

const std::set<std::string> kWorkbookParts{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                           "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"};

[[noreturn]] void refuse(const char* message) { throw DocumentError::validationFailed(message); }

/// The one-letter name of a zero-based sheet column (0 to 25).
std::string letter(std::int64_t index) { return std::string(1, static_cast<char>('A' + index)); }

/// Element text: control characters dropped, then escaped.
std::string text(std::string_view value) { return OOXML::escaped(value); }

std::string val(std::string_view element, std::string_view value) {
    return "<" + std::string(element) + " val=\"" + std::string(value) + "\"/>";
}

std::string sheetLetter(std::int64_t column, const ColumnMap& columnMap) {
    const auto mapped = columnMap.find(column);
    return letter(mapped == columnMap.end() ? column : mapped->second);
}

std::string numberFormat(const ResearchSpreadsheet& content, const Chart& chart) {
    const bool percent = std::all_of(chart.valueColumns.begin(), chart.valueColumns.end(), [&](std::int64_t v) {
        return content.columns[static_cast<std::size_t>(v)].isPercent();
    });
    return percent ? "0.00%" : "#,##0.##";
}

std::string reference(std::string_view columnLetter, std::size_t rows) {
    const std::string last = std::to_string(rows + 1);
    return "'Data'!$" + std::string(columnLetter) + "$2:$" + std::string(columnLetter) + "$" + last;
}

std::string series(const ResearchSpreadsheet& content, const Chart& chart, const Cells& cells, std::size_t position,
                   const ColumnMap& columnMap, const std::string& format) {
    const auto v = static_cast<std::size_t>(chart.valueColumns[position]);
    const auto category = static_cast<std::size_t>(chart.categoryColumn);
    const std::string count = std::to_string(cells.size());
    const std::string index = std::to_string(position);
    std::string xml = "<c:ser>" + val("c:idx", index) + val("c:order", index) + "<c:tx><c:v>" +
                      text(content.columns[v].heading()) + "</c:v></c:tx>";
    xml += "<c:cat><c:strRef><c:f>" + text(reference(sheetLetter(chart.categoryColumn, columnMap), cells.size())) +
           "</c:f><c:strCache>" + val("c:ptCount", count);
    for (std::size_t r = 0; r < cells.size(); ++r) {
        xml += "<c:pt idx=\"" + std::to_string(r) + "\"><c:v>" + text(cells[r][category].displayText()) +
               "</c:v></c:pt>";
    }
    xml += "</c:strCache></c:strRef></c:cat>";
    xml += "<c:val><c:numRef><c:f>" + text(reference(sheetLetter(chart.valueColumns[position], columnMap), cells.size())) +
           "</c:f><c:numCache><c:formatCode>" + text(format) + "</c:formatCode>" + val("c:ptCount", count);
    for (std::size_t r = 0; r < cells.size(); ++r) {
        if (!cells[r][v].isNumber()) continue;
        xml += "<c:pt idx=\"" + std::to_string(r) + "\"><c:v>" + cells[r][v].displayText() + "</c:v></c:pt>";
    }
    return xml + "</c:numCache></c:numRef></c:val></c:ser>";
}

/// `<c:min val="0"/>`, `<c:max val="0"/>` or nothing.
std::string baseline(const Chart& chart, const Cells& cells, bool zeroBaseline) {
    if (!zeroBaseline || chart.kind != Chart::Kind::bar) return {};
    bool any = false, allNonNegative = true, allNonPositive = true;
    for (const auto& row : cells) {
        for (const std::int64_t v : chart.valueColumns) {
            const Cell& cell = row[static_cast<std::size_t>(v)];
            if (!cell.isNumber()) continue;
            any = true;
            allNonNegative = allNonNegative && cell.value() >= 0;
            allNonPositive = allNonPositive && cell.value() <= 0;
        }
    }
    if (!any) return {};
    if (allNonNegative) return val("c:min", "0");
    if (allNonPositive) return val("c:max", "0");
    return {};
}

std::string workbookCell(const std::string& address, const Cell& cell) {
    if (cell.isText()) return researchpackage::inlineStringCell(address, cell.string());
    if (cell.isNumber()) return "<c r=\"" + address + "\"><v>" + cell.displayText() + "</v></c>";
    return "<c r=\"" + address + "\"/>";
}

/// The category column, then the value columns.
std::vector<std::int64_t> listedColumns(const Chart& chart) {
    std::vector<std::int64_t> listed{chart.categoryColumn};
    listed.insert(listed.end(), chart.valueColumns.begin(), chart.valueColumns.end());
    return listed;
}

void verifyWorkbookValues(const SourceTable& table, const Cells& cells, const std::vector<std::int64_t>& listed) {
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t p = 0; p < listed.size(); ++p) {
            const Cell& expected = cells[r][static_cast<std::size_t>(listed[p])];
            const std::string shown = p < table.rows[r].size() ? table.rows[r][p].value.displayText() : std::string();
            if (expected.isText()) {
                if (researchtext::clean(expected.string()) != shown) refuse("Chart workbook category readback.");
            } else if (expected.isNumber()) {
                const auto read = numbertext::decimalValue(shown);
                if (!read || *read != expected.value()) refuse("Chart workbook numeric readback.");
            } else if (!shown.empty()) {
                refuse("Missing chart values became observations.");
            }
        }
    }
}

void verifyCaches(crypto::ByteView chartData, const Chart& chart, const Cells& cells) {
    const XMLNode root = OOXML::xml(chartData);
    const auto allSeries = researchpackage::descendants(root, "ser");
    if (allSeries.size() != chart.valueColumns.size()) refuse("Chart series count.");
    for (std::size_t i = 0; i < allSeries.size(); ++i) {
        const auto v = static_cast<std::size_t>(chart.valueColumns[i]);
        const auto caches = researchpackage::descendants(*allSeries[i], "numCache");
        const XMLNode* count = caches.empty() ? nullptr : caches.front()->child("ptCount");
        if (!count || count->attribute("val") != std::to_string(cells.size())) refuse("Chart cache count.");
        std::vector<std::size_t> expected;
        for (std::size_t r = 0; r < cells.size(); ++r) {
            if (cells[r][v].isNumber()) expected.push_back(r);
        }
        const auto points = caches.front()->all("pt");
        if (points.size() != expected.size()) refuse("Missing-point cache indexes.");
        for (std::size_t k = 0; k < points.size(); ++k) {
            const XMLNode* value = points[k]->child("v");
            const auto read = value ? numbertext::decimalValue(value->content()) : std::nullopt;
            if (points[k]->attribute("idx") != std::to_string(expected[k]) || !read ||
                *read != cells[expected[k]][v].value()) {
                refuse("Chart numeric cache readback.");
            }
        }
    }
}

} // namespace

ColumnMap positionMap(const Chart& chart) {
    ColumnMap map;
    const std::vector<std::int64_t> listed = listedColumns(chart);
    for (std::size_t i = 0; i < listed.size(); ++i) map[listed[i]] = static_cast<std::int64_t>(i);
    return map;
}

std::string xml(const ResearchSpreadsheet& content, const Chart& chart, const Cells& cells, bool embedded,
                const ColumnMap& columnMap, bool zeroBaseline) {
    const std::string format = numberFormat(content, chart);
    std::string out = "<c:chartSpace xmlns:c=\"" + std::string(OOXMLNamespaces::kDrawingMLChart) + "\" xmlns:a=\"" +
                      std::string(OOXMLNamespaces::kDrawingML) + "\"";
    if (embedded) out += " xmlns:r=\"" + std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "\"";
    out += "><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" +
           text(chart.title) + "</a:t></a:r></a:p></c:rich></c:tx>" + val("c:overlay", "0") +
           "</c:title><c:plotArea><c:layout/>";
    const bool bar = chart.kind == Chart::Kind::bar;
    out += bar ? "<c:barChart>" + val("c:barDir", "col") + val("c:grouping", "clustered")
               : "<c:lineChart>" + val("c:grouping", "standard");
    for (std::size_t i = 0; i < chart.valueColumns.size(); ++i) out += series(content, chart, cells, i, columnMap, format);
    out += val("c:axId", "100") + val("c:axId", "200") + (bar ? "</c:barChart>" : "</c:lineChart>");
    out += "<c:catAx>" + val("c:axId", "100") + "<c:scaling>" + val("c:orientation", "minMax") + "</c:scaling>" +
           val("c:axPos", "b") + val("c:tickLblPos", "nextTo") + val("c:crossAx", "200") +
           val("c:crosses", "autoZero") + "</c:catAx>";
    out += "<c:valAx>" + val("c:axId", "200") + "<c:scaling>" + val("c:orientation", "minMax") +
           baseline(chart, cells, zeroBaseline) + "</c:scaling>" + val("c:axPos", "l") +
           "<c:majorGridlines/><c:numFmt formatCode=\"" + text(format) + "\" sourceLinked=\"0\"/>" +
           val("c:tickLblPos", "nextTo") + val("c:crossAx", "100") + val("c:crosses", "autoZero") +
           val("c:crossBetween", "between") + "</c:valAx></c:plotArea>";
    out += "<c:legend>" + val("c:legendPos", "b") + val("c:overlay", "0") + "</c:legend>" + val("c:plotVisOnly", "1") +
           val("c:dispBlanksAs", "gap") + "</c:chart>";
    if (embedded) out += "<c:externalData r:id=\"rId1\">" + val("c:autoUpdate", "0") + "</c:externalData>";
    return out + "</c:chartSpace>";
}

crypto::Bytes workbook(const ResearchSpreadsheet& content, const Chart& chart, const Cells& cells) {
    const std::vector<std::int64_t> listed = listedColumns(chart);
    std::string rows = "<row r=\"1\">";
    for (std::size_t p = 0; p < listed.size(); ++p) {
        rows += researchpackage::inlineStringCell(letter(static_cast<std::int64_t>(p)) + "1",
                                                  content.columns[static_cast<std::size_t>(listed[p])].heading());
    }
    rows += "</row>";
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::string number = std::to_string(k + 2);
        rows += "<row r=\"" + number + "\">";
        for (std::size_t p = 0; p < listed.size(); ++p) {
            rows += workbookCell(letter(static_cast<std::int64_t>(p)) + number,
                                 cells[k][static_cast<std::size_t>(listed[p])]);
        }
        rows += "</row>";
    }
    const std::string main(OOXMLNamespaces::kSpreadsheetML);
    BoundedZIP::Parts parts;
    parts["[Content_Types].xml"] = OOXML::data(kContentTypes);
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "xl/workbook.xml"}});
    parts["xl/workbook.xml"] =
        OOXML::data("<workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                    std::string(OOXMLNamespaces::kOfficeDocumentRelationships) +
                    "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    parts["xl/_rels/workbook.xml.rels"] = OOXML::relationships({{"rId1", "worksheet", "worksheets/sheet1.xml"}});
    parts["xl/worksheets/sheet1.xml"] =
        OOXML::data("<worksheet xmlns=\"" + main + "\"><sheetData>" + rows + "</sheetData></worksheet>");
    return BoundedZIP::write(parts);
}

void verifyChartData(crypto::ByteView chartData, crypto::ByteView workbookData, const ResearchSpreadsheet& content,
                     const Chart& chart, const Cells& cells, bool zeroBaseline) {
    const crypto::Bytes expected = OOXML::data(xml(content, chart, cells, true, positionMap(chart), zeroBaseline));
    if (!std::equal(expected.begin(), expected.end(), chartData.begin(), chartData.end())) {
        refuse("Chart references, units or caches differ from the shared dataset.");
    }
    const BoundedZIP::Parts parts = OOXML::package(workbookData, false, false);
    GeneratedDocumentProfile::validate(parts);
    if (researchpackage::names(parts) != kWorkbookParts) refuse("Unexpected data in the chart workbook.");

    const std::vector<std::int64_t> listed = listedColumns(chart);
    const WorkbookReader reader(workbookData, "chart-data.xlsx");
    const std::string range =
        "A1:" + letter(static_cast<std::int64_t>(listed.size()) - 1) + std::to_string(cells.size() + 1);
    const SourceTable table = reader.table(TableSelection("Data", range, true, false, false), {});
    std::vector<std::string> headings;
    for (const std::int64_t column : listed) headings.push_back(content.columns[static_cast<std::size_t>(column)].heading());
    if (table.columns != headings || table.rows.size() != cells.size()) {
        refuse("Chart workbook headings or periods disagree.");
    }
    verifyWorkbookValues(table, cells, listed);
    verifyCaches(chartData, chart, cells);
}

void verifyPresentationChart(const BoundedZIP::Parts& parts, int slideNumber, int chartNumber,
                             const ResearchSpreadsheet& content, const Chart& chart, const Cells& cells,
                             bool zeroBaseline) {
    const std::string n = std::to_string(chartNumber);
    const std::string s = std::to_string(slideNumber);
    const std::string chartPart = "ppt/charts/chart" + n + ".xml";
    const std::string workbookPart = "ppt/embeddings/chart-data" + n + ".xlsx";
    const std::string slidePart = "ppt/slides/slide" + s + ".xml";
    const std::string slideRelationships = "ppt/slides/_rels/slide" + s + ".xml.rels";
    const std::string chartRelationships = "ppt/charts/_rels/chart" + n + ".xml.rels";
    for (const std::string& name : {chartPart, workbookPart, slidePart, slideRelationships, chartRelationships}) {
        if (!parts.contains(name)) refuse("Missing research chart or workbook.");
    }
    const XMLNode slide = OOXML::xml(parts.at(slidePart));
    const XMLNode slideLinks = OOXML::xml(parts.at(slideRelationships));
    const auto charts = researchpackage::descendants(slide, "chart");
    const auto links = slideLinks.all("Relationship");
    const auto bound = std::find_if(links.begin(), links.end(),
                                    [](const XMLNode* link) { return link->attribute("Id") == "rId2"; });
    if (charts.size() != 1 || charts.front()->attribute("r:id") != "rId2" || bound == links.end() ||
        (*bound)->attribute("Target") != "../charts/chart" + n + ".xml") {
        refuse("The slide is not bound to the requested native chart.");
    }
    const XMLNode chartLinks = OOXML::xml(parts.at(chartRelationships));
    const auto workbookLinks = chartLinks.all("Relationship");
    if (workbookLinks.size() != 1 || workbookLinks.front()->attribute("Id") != "rId1" ||
        workbookLinks.front()->attribute("Target") != "../embeddings/chart-data" + n + ".xlsx") {
        refuse("Unexpected chart workbook relationship.");
    }
    verifyChartData(parts.at(chartPart), parts.at(workbookPart), content, chart, cells, zeroBaseline);
}

} // namespace vesk::documents::ResearchChartAuthor
