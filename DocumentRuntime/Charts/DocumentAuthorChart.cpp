#include "DocumentRuntime/Charts/DocumentAuthorChart.h"

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"

namespace vesk::documents::DocumentAuthor {

namespace {

/// The texts of the chart, gathered once so the chart part and the workbook
/// cannot drift apart.
struct ChartData {
    std::string categoryHeader;
    std::string seriesName;
    std::vector<std::string> categories;
    std::vector<std::string> values;
    std::string formatCode;
};

ChartData chartData(const SourceTable& table, const ChartSelection& chart) {
    const auto category = static_cast<std::size_t>(chart.categoryColumn);
    const auto value = static_cast<std::size_t>(chart.valueColumn);
    ChartData data;
    data.categoryHeader = table.columns.at(category);
    data.seriesName = table.columns.at(value);
    for (const auto& row : table.rows) {
        data.categories.push_back(row.at(category).displayText());
        data.values.push_back(row.at(value).value.displayText());
    }
    data.formatCode = table.rows.empty() ? "General" : table.rows.front().at(value).numberFormat.value_or("General");
    return data;
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

std::string points(const std::vector<std::string>& texts) {
    std::string xml = "<c:ptCount val=\"" + std::to_string(texts.size()) + "\"/>";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        xml += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + OOXML::escaped(texts[i]) + "</c:v></c:pt>";
    }
    return xml;
}

std::string inlineCell(const std::string& reference, std::string_view text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + OOXML::escaped(text) +
           "</t></is></c>";
}

} // namespace

std::string chartXML(const SourceTable& table, const ChartSelection& chart) {
    const ChartData data = chartData(table, chart);
    const std::string last = std::to_string(data.categories.size() + 1);
    const std::string format = OOXML::escaped(data.formatCode);

    std::string xml = "<c:chartSpace" + attribute("xmlns:c", OOXMLNamespaces::kDrawingMLChart) +
                      attribute("xmlns:a", OOXMLNamespaces::kDrawingML) +
                      attribute("xmlns:r", OOXMLNamespaces::kOfficeDocumentRelationships) + ">";
    xml += "<c:date1904 val=\"0\"/><c:lang val=\"en-US\"/><c:chart><c:autoTitleDeleted val=\"1\"/>";
    xml += "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"
           "<c:varyColors val=\"0\"/>";
    xml += "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>";
    xml += "<c:tx><c:strRef><c:f>ChartData!$B$1</c:f><c:strCache>" + points({data.seriesName}) +
           "</c:strCache></c:strRef></c:tx>";
    xml += "<c:spPr><a:solidFill><a:srgbClr val=\"334E68\"/></a:solidFill><a:ln><a:noFill/></a:ln></c:spPr>";
    xml += "<c:cat><c:strRef><c:f>ChartData!$A$2:$A$" + last + "</c:f><c:strCache>" + points(data.categories) +
           "</c:strCache></c:strRef></c:cat>";
    xml += "<c:val><c:numRef><c:f>ChartData!$B$2:$B$" + last + "</c:f><c:numCache><c:formatCode>" + format +
           "</c:formatCode>" + points(data.values) + "</c:numCache></c:numRef></c:val>";
    xml += "</c:ser><c:gapWidth val=\"80\"/><c:axId val=\"100\"/><c:axId val=\"200\"/></c:barChart>";
    xml += "<c:catAx><c:axId val=\"100\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"b\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"200\"/><c:crosses val=\"autoZero\"/>"
           "<c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/></c:catAx>";
    xml += "<c:valAx><c:axId val=\"200\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"l\"/><c:majorGridlines/><c:numFmt formatCode=\"" +
           format +
           "\" sourceLinked=\"0\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"100\"/>"
           "<c:crosses val=\"autoZero\"/><c:crossBetween val=\"between\"/></c:valAx>";
    xml += "</c:plotArea><c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/><c:showDLblsOverMax val=\"0\"/>"
           "</c:chart>";
    xml += "<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>";
    return xml;
}

crypto::Bytes chartWorkbook(const SourceTable& table, const ChartSelection& chart) {
    const ChartData data = chartData(table, chart);
    std::string rows = "<row r=\"1\">" + inlineCell("A1", data.categoryHeader) + inlineCell("B1", data.seriesName) +
                       "</row>";
    for (std::size_t i = 0; i < data.categories.size(); ++i) {
        const std::string m = std::to_string(i + 2);
        rows += "<row r=\"" + m + "\">" + inlineCell("A" + m, data.categories[i]) + "<c r=\"B" + m + "\"><v>" +
                OOXML::escaped(data.values[i]) + "</v></c></row>";
    }

    BoundedZIP::Parts parts;
    parts["[Content_Types].xml"] = contentTypes(
        {{"xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
         {"xl/worksheets/sheet1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"}},
        false);
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "xl/workbook.xml"}});
    parts["xl/workbook.xml"] = OOXML::data(
        "<workbook" + attribute("xmlns", OOXMLNamespaces::kSpreadsheetML) +
        attribute("xmlns:r", OOXMLNamespaces::kOfficeDocumentRelationships) +
        "><sheets><sheet name=\"ChartData\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    parts["xl/_rels/workbook.xml.rels"] = OOXML::relationships({{"rId1", "worksheet", "worksheets/sheet1.xml"}});
    parts["xl/worksheets/sheet1.xml"] = OOXML::data("<worksheet" + attribute("xmlns", OOXMLNamespaces::kSpreadsheetML) +
                                                    "><sheetData>" + rows + "</sheetData></worksheet>");
    return BoundedZIP::write(parts);
}

} // namespace vesk::documents::DocumentAuthor
