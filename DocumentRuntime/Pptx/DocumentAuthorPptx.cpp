#include "DocumentRuntime/Pptx/DocumentAuthorPptx.h"

#include "Base/Text/Unicode.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Charts/DocumentAuthorChart.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"

#include <cmath>

namespace vesk::documents::DocumentAuthor {

namespace {

constexpr std::string_view kMiddleDot = " \u00B7 ";
constexpr std::string_view kTableNamespace = "http://schemas.openxmlformats.org/drawingml/2006/table";
constexpr double kEMUPerPoint = 12700.0;
/// Titles must fit two lines of 28-point text in the title box.
constexpr double kTitleWidthPoints = 864.0;
constexpr double kTitleFontSize = 28.0;
constexpr int kTitleLines = 2;

constexpr std::string_view kPresentationContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
constexpr std::string_view kSlideContentType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

/// The namespace declarations of every presentation, slide, master and
/// layout root, in this order and nothing else.
std::string presentationNamespaces() {
    return " xmlns:a=\"" + std::string(OOXMLNamespaces::kDrawingML) + "\" xmlns:r=\"" +
           std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "\" xmlns:p=\"" +
           std::string(OOXMLNamespaces::kPresentationML) + "\"";
}

std::string colour(std::string_view value) { return "<a:srgbClr val=\"" + std::string(value) + "\"/>"; }

std::string solidFill(std::string_view value) { return "<a:solidFill>" + colour(value) + "</a:solidFill>"; }

/// The run properties of all text: 202124 in Arial.
std::string textStyle() { return solidFill("202124") + "<a:latin typeface=\"Arial\"/>"; }

bool isWide(char32_t scalar) {
    return scalar >= 0x300 || scalar == U'W' || scalar == U'M' || scalar == U'@' || scalar == U'%';
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

/// The body-row fill: the header is row 0, odd rows white, even rows grey.
std::string_view rowFill(std::size_t row) {
    if (row == 0) return "EDEFF2";
    return row % 2 == 1 ? "FFFFFF" : "F7F8FA";
}

std::string tableCell(std::string_view text, bool header, std::string_view fill) {
    std::string xml = "<a:tc><a:txBody><a:bodyPr wrap=\"square\"/><a:lstStyle/><a:p><a:pPr/><a:r>";
    xml += "<a:rPr lang=\"en-US\" sz=\"1400\" b=\"";
    xml += header ? "1" : "0";
    xml += "\">" + textStyle() + "</a:rPr><a:t>" + OOXML::escaped(text) + "</a:t></a:r>";
    xml += "<a:endParaRPr lang=\"en-US\"/></a:p></a:txBody>";
    xml += "<a:tcPr marL=\"91440\" marR=\"91440\" marT=\"45720\" marB=\"45720\">" + solidFill(fill) + "</a:tcPr></a:tc>";
    return xml;
}

void checkTitle(std::string_view title, std::string_view message) {
    if (estimatedLines(title, kTitleWidthPoints, kTitleFontSize) > kTitleLines) {
        throw DocumentError::unsupported(std::string(message));
    }
}

} // namespace

int estimatedLines(std::string_view text, double widthPoints, double fontSize) {
    int lines = 0;
    double width = 0;
    const auto closeLine = [&] {
        lines += std::max(1, static_cast<int>(std::ceil(width / widthPoints)));
        width = 0;
    };
    std::size_t offset = 0;
    while (offset < text.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(text, offset);
        offset += decoded.length;
        if (isLineBreak(decoded.scalar)) {
            // Carriage return and line feed together are one line break.
            if (decoded.scalar == U'\r' && offset < text.size() && text[offset] == '\n') ++offset;
            closeLine();
            continue;
        }
        width += isWide(decoded.scalar) ? fontSize : 0.65 * fontSize;
    }
    closeLine();
    return lines;
}

std::int64_t rowHeight(const std::vector<std::string>& cells) {
    const auto columns = static_cast<std::int64_t>(std::max<std::size_t>(cells.size(), 1));
    const double widthPoints = static_cast<double>(kContentWidth / columns - 182880) / kEMUPerPoint;
    int lines = 1;
    for (const std::string& cell : cells) lines = std::max(lines, estimatedLines(cell, widthPoints, 14));
    const auto height = static_cast<std::int64_t>((lines * 18.9 + 7.2) * kEMUPerPoint);
    return std::max(height, kMinimumRowHeight);
}

std::vector<TablePage> tablePages(const SourceTable& table) {
    const std::int64_t headerHeight = rowHeight(table.columns);
    std::vector<TablePage> pages;
    TablePage open{table.columns};
    std::int64_t openHeight = headerHeight;
    for (const auto& row : table.rows) {
        std::vector<std::string> texts;
        texts.reserve(row.size());
        for (const SourceCell& cell : row) texts.push_back(cell.displayText());
        const std::int64_t height = rowHeight(texts);
        if (headerHeight + height > kUsableTableHeight) {
            throw DocumentError::unsupported(
                "presentation cells need too much vertical space; use Word or fewer columns");
        }
        if (openHeight + height <= kUsableTableHeight) {
            open.push_back(std::move(texts));
            openHeight += height;
        } else {
            pages.push_back(std::move(open));
            open = TablePage{table.columns, std::move(texts)};
            openHeight = headerHeight + height;
        }
    }
    if (open.size() > 1) pages.push_back(std::move(open));
    if (pages.size() > kMaximumTableSlides) {
        throw DocumentError::resourceLimit("presentation exceeds 20 table slides");
    }
    return pages;
}

std::string presentationTable(const TablePage& page) {
    const std::size_t columns = page.empty() ? 1 : std::max<std::size_t>(page.front().size(), 1);
    const std::string columnWidth = std::to_string(kContentWidth / static_cast<std::int64_t>(columns));
    std::int64_t total = 0;
    std::string rows;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::int64_t height = rowHeight(page[i]);
        total += height;
        rows += "<a:tr h=\"" + std::to_string(height) + "\">";
        for (const std::string& cell : page[i]) rows += tableCell(cell, i == 0, rowFill(i));
        rows += "</a:tr>";
    }
    std::string xml = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Source table\"/>"
                      "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>";
    xml += "<p:xfrm><a:off x=\"609600\" y=\"1371600\"/><a:ext cx=\"10972800\" cy=\"" + std::to_string(total) +
           "\"/></p:xfrm>";
    xml += "<a:graphic><a:graphicData uri=\"" + std::string(kTableNamespace) +
           "\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"/><a:tblGrid>";
    for (std::size_t c = 0; c < columns; ++c) xml += "<a:gridCol w=\"" + columnWidth + "\"/>";
    xml += "</a:tblGrid>" + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    return xml;
}

std::string textBox(int id, std::int64_t y, std::int64_t cy, int size, std::string_view text) {
    const std::string number = std::to_string(id);
    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + number + "\" name=\"Text " + number +
                      "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>";
    xml += "<p:spPr><a:xfrm><a:off x=\"609600\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"10972800\" cy=\"" +
           std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>";
    xml += "<p:txBody><a:bodyPr wrap=\"square\"/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"" +
           std::to_string(size) + "\">" + textStyle() + "</a:rPr><a:t>" + OOXML::escaped(text) +
           "</a:t></a:r></a:p></p:txBody></p:sp>";
    return xml;
}

std::string groupHeader() {
    return "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
           "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
}

std::string slideXML(std::string_view title, std::string_view content, std::string_view footer) {
    std::string xml = "<p:sld" + presentationNamespaces() + "><p:cSld><p:bg><p:bgPr>" + solidFill("FFFFFF") +
                      "<a:effectLst/></p:bgPr></p:bg><p:spTree>" + groupHeader();
    xml += textBox(2, 300000, 900000, 2800, title);
    xml += content;
    xml += textBox(4, 6200000, 540000, 1000, footer);
    xml += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    return xml;
}

std::string masterXML() {
    return "<p:sldMaster" + presentationNamespaces() + "><p:cSld><p:spTree>" + groupHeader() +
           "</p:spTree></p:cSld>"
           "<p:clrMap accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
           "accent5=\"accent5\" accent6=\"accent6\" bg1=\"lt1\" bg2=\"lt2\" folHlink=\"folHlink\" hlink=\"hlink\" "
           "tx1=\"dk1\" tx2=\"dk2\"/>"
           "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
           "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles></p:sldMaster>";
}

std::string layoutXML() {
    return "<p:sldLayout" + presentationNamespaces() + " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>" +
           groupHeader() + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

std::string themeXML() {
    static constexpr std::pair<std::string_view, std::string_view> kScheme[] = {
        {"dk1", "202124"},     {"lt1", "FFFFFF"},     {"dk2", "334E68"},     {"lt2", "F1F3F5"},
        {"accent1", "334E68"}, {"accent2", "627D98"}, {"accent3", "829AB1"}, {"accent4", "9FB3C8"},
        {"accent5", "BCCCDC"}, {"accent6", "D9E2EC"}, {"hlink", "1A73E8"},   {"folHlink", "681DA8"},
    };
    std::string xml = "<a:theme xmlns:a=\"" + std::string(OOXMLNamespaces::kDrawingML) +
                      "\" name=\"Tavren\"><a:themeElements><a:clrScheme name=\"Tavren\">";
    for (const auto& [slot, value] : kScheme) {
        xml += "<a:" + std::string(slot) + ">" + colour(value) + "</a:" + std::string(slot) + ">";
    }
    const std::string font = "<a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
    xml += "</a:clrScheme><a:fontScheme name=\"Tavren\"><a:majorFont>" + font + "</a:majorFont><a:minorFont>" + font +
           "</a:minorFont></a:fontScheme>";
    const std::string schemeFill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    const std::string line = "<a:ln w=\"9525\">" + schemeFill + "<a:prstDash val=\"solid\"/></a:ln>";
    const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
    xml += "<a:fmtScheme name=\"Tavren\"><a:fillStyleLst>" + schemeFill + schemeFill + schemeFill +
           "</a:fillStyleLst><a:lnStyleLst>" + line + line + line + "</a:lnStyleLst><a:effectStyleLst>" + effect +
           effect + effect + "</a:effectStyleLst><a:bgFillStyleLst>" + schemeFill + schemeFill + schemeFill +
           "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
    return xml;
}

std::string presentationXML(std::size_t slides) {
    std::string xml = "<p:presentation" + presentationNamespaces() +
                      "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                      "<p:sldIdLst>";
    for (std::size_t i = 0; i < slides; ++i) {
        xml += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 2) + "\"/>";
    }
    xml += "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
           "</p:presentation>";
    return xml;
}

std::string chartFrame() {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Editable column chart\"/>"
           "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
           "<p:xfrm><a:off x=\"609600\" y=\"1371600\"/><a:ext cx=\"10972800\" cy=\"4572000\"/></p:xfrm>"
           "<a:graphic><a:graphicData uri=\"" +
           std::string(OOXMLNamespaces::kDrawingMLChart) + "\"><c:chart xmlns:c=\"" +
           std::string(OOXMLNamespaces::kDrawingMLChart) +
           "\" r:id=\"rId2\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

crypto::Bytes pptx(const SourceTable& table, std::string_view title, const std::optional<ChartSelection>& chart) {
    BoundedZIP::Parts parts;
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "ppt/presentation.xml"}});
    parts["ppt/slideMasters/slideMaster1.xml"] = OOXML::data(masterXML());
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = OOXML::relationships(
        {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "theme", "../theme/theme1.xml"}});
    parts["ppt/slideLayouts/slideLayout1.xml"] = OOXML::data(layoutXML());
    parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
        OOXML::relationships({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
    parts["ppt/theme/theme1.xml"] = OOXML::data(themeXML());

    std::vector<std::pair<std::string, std::string>> overrides = {
        {"ppt/presentation.xml", std::string(kPresentationContentType)},
        {"ppt/slideMasters/slideMaster1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
        {"ppt/slideLayouts/slideLayout1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
        {"ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
    };

    std::string footer =
        table.sourceName + std::string(kMiddleDot) + table.sheetName + "!" + table.selectedRange + " \u00B7 saved snapshot";
    if (table.usesCachedFormulaValues()) footer += " \u00B7 cached formula results";

    const std::vector<TablePage> pages = tablePages(table);
    std::vector<std::string> slides;
    for (std::size_t n = 1; n <= pages.size(); ++n) {
        std::string slideTitle(title);
        if (pages.size() >= 2) {
            slideTitle += std::string(kMiddleDot) + std::to_string(n) + "/" + std::to_string(pages.size());
        }
        checkTitle(slideTitle, "presentation title is too long for two lines");
        slides.push_back(slideXML(slideTitle, presentationTable(pages[n - 1]), footer));
    }

    if (chart) {
        const std::string_view chartTitle = chart->title.empty() ? title : std::string_view(chart->title);
        checkTitle(chartTitle, "chart title is too long for two lines");
        slides.push_back(slideXML(chartTitle, chartFrame(), footer));
        parts["ppt/charts/chart1.xml"] = OOXML::data(chartXML(table, *chart));
        parts["ppt/charts/_rels/chart1.xml.rels"] =
            OOXML::relationships({{"rId1", "package", "../embeddings/chart-data.xlsx"}});
        parts["ppt/embeddings/chart-data.xlsx"] = chartWorkbook(table, *chart);
        overrides.emplace_back("ppt/charts/chart1.xml", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
    }

    std::vector<OOXML::Relationship> presentationRelationships = {
        {"rId1", "slideMaster", "slideMasters/slideMaster1.xml"}};
    for (std::size_t n = 1; n <= slides.size(); ++n) {
        const std::string slideName = "slide" + std::to_string(n) + ".xml";
        std::vector<OOXML::Relationship> slideRelationships = {
            {"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}};
        if (chart && n == slides.size()) slideRelationships.push_back({"rId2", "chart", "../charts/chart1.xml"});
        parts["ppt/slides/" + slideName] = OOXML::data(slides[n - 1]);
        parts["ppt/slides/_rels/" + slideName + ".rels"] = OOXML::relationships(slideRelationships);
        presentationRelationships.push_back({"rId" + std::to_string(n + 1), "slide", "slides/" + slideName});
        overrides.emplace_back("ppt/slides/" + slideName, std::string(kSlideContentType));
    }

    parts["ppt/presentation.xml"] = OOXML::data(presentationXML(slides.size()));
    parts["ppt/_rels/presentation.xml.rels"] = OOXML::relationships(presentationRelationships);
    parts["[Content_Types].xml"] = contentTypes(overrides, chart.has_value());
    return BoundedZIP::write(parts);
}

} // namespace vesk::documents::DocumentAuthor
