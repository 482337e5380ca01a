#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"

namespace vesk::documents::DocumentAuthor {

crypto::Bytes contentTypes(const std::vector<std::pair<std::string, std::string>>& overrides, bool embeddedWorkbook) {
    std::string xml = "<Types xmlns=\"" + std::string(OOXMLNamespaces::kContentTypes) + "\">";
    xml += R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
    xml += R"(<Default Extension="xml" ContentType="application/xml"/>)";
    if (embeddedWorkbook) {
        xml += R"(<Default Extension="xlsx" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"/>)";
    }
    for (const auto& [part, type] : overrides) {
        xml += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
    }
    return OOXML::data(xml + "</Types>");
}

std::string wordRow(const std::vector<std::string>& cells, int width, bool header) {
    std::string xml = "<w:tr><w:trPr><w:cantSplit/>";
    if (header) xml += "<w:tblHeader/>";
    xml += "</w:trPr>";
    const std::string widthText = std::to_string(width);
    for (const std::string& cell : cells) {
        xml += "<w:tc><w:tcPr><w:tcW w:w=\"" + widthText + "\" w:type=\"dxa\"/>";
        if (header) xml += "<w:shd w:fill=\"EDEFF2\"/>";
        xml += "</w:tcPr><w:p><w:r><w:rPr><w:sz w:val=\"22\"/>";
        if (header) xml += "<w:b/>";
        xml += "</w:rPr><w:t xml:space=\"preserve\">" + OOXML::escaped(cell) + "</w:t></w:r></w:p></w:tc>";
    }
    return xml + "</w:tr>";
}

crypto::Bytes docx(const SourceTable& table, std::string_view title) {
    const int width = 9360 / static_cast<int>(table.columns.size());
    std::string rows = wordRow(table.columns, width, true);
    for (const auto& row : table.rows) {
        std::vector<std::string> texts;
        texts.reserve(row.size());
        for (const SourceCell& cell : row) texts.push_back(cell.displayText());
        rows += wordRow(texts, width, false);
    }
    const std::string source = "Source: " + table.sourceName + " \u00B7 " + table.sheetName + "!" +
                               table.selectedRange + " \u00B7 saved snapshot";

    std::string xml = "<w:document xmlns:w=\"" + std::string(OOXMLNamespaces::kWordprocessingML) + "\"><w:body>\n";
    xml += "<w:p><w:pPr><w:spacing w:after=\"240\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"36\"/></w:rPr>"
           "<w:t xml:space=\"preserve\">" +
           OOXML::escaped(title) + "</w:t></w:r></w:p>\n";
    xml += "<w:p><w:r><w:rPr><w:sz w:val=\"18\"/><w:color w:val=\"666666\"/></w:rPr><w:t>" + OOXML::escaped(source) +
           "</w:t></w:r></w:p>\n";
    xml += "<w:tbl><w:tblPr><w:tblW w:w=\"9360\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblBorders>"
           "<w:top w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/><w:left w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/>"
           "<w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/><w:right w:val=\"single\" w:sz=\"4\" w:color=\"CCCCCC\"/>"
           "<w:insideH w:val=\"single\" w:sz=\"4\" w:color=\"DDDDDD\"/><w:insideV w:val=\"single\" w:sz=\"4\" w:color=\"DDDDDD\"/>"
           "</w:tblBorders><w:tblCellMar><w:top w:w=\"100\" w:type=\"dxa\"/><w:left w:w=\"100\" w:type=\"dxa\"/>"
           "<w:bottom w:w=\"100\" w:type=\"dxa\"/><w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
    for (std::size_t i = 0; i < table.columns.size(); ++i) xml += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
    xml += "</w:tblGrid>" + rows + "</w:tbl>\n";
    if (table.usesCachedFormulaValues()) {
        xml += "<w:p><w:r><w:t>Formula results reproduce saved values; they have not been recalculated.</w:t></w:r></w:p>";
    }
    xml += "\n<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1080\" w:right=\"1440\" w:bottom=\"1080\" "
           "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>\n</w:body></w:document>";

    BoundedZIP::Parts parts;
    parts["[Content_Types].xml"] = contentTypes(
        {{"word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}},
        false);
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "word/document.xml"}});
    parts["word/document.xml"] = OOXML::data(xml);
    return BoundedZIP::write(parts);
}

} // namespace vesk::documents::DocumentAuthor
