#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Research/ResearchChartAuthor.h"
#include "DocumentRuntime/Research/ResearchPackage.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchWordData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::documents::ResearchWordDataAuthor {

namespace {

using Dataset = ResearchPresentation::Dataset;
using ChartReference = ResearchPresentation::ChartReference;
using Cell = ResearchSpreadsheet::Cell;

const Dataset* find(const std::vector<Dataset>& datasets, const std::string& id) {
    const auto found = std::find_if(datasets.begin(), datasets.end(), [&](const Dataset& d) { return d.id == id; });
    return found == datasets.end() ? nullptr : &*found;
}

std::string cellText(const Cell& cell, bool percent) {
    if (cell.isText()) return cell.string();
    if (cell.isNumber()) return tableNumberText(cell.value(), percent);
    return {};
}

std::string tableRow(const std::vector<std::string>& texts, const std::string& width, bool header) {
    std::string xml = header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
    for (const std::string& text : texts) {
        xml += "<w:tc><w:tcPr><w:tcW w:w=\"" + width + "\" w:type=\"dxa\"/></w:tcPr><w:p><w:r>"
               "<w:t xml:space=\"preserve\">" + OOXML::escaped(text) + "</w:t></w:r></w:p></w:tc>";
    }
    return xml + "</w:tr>";
}

/// The table of one dataset, its cell texts appended to `texts`.
std::string table(const ResearchSpreadsheet& content, std::vector<std::string>& texts) {
    const ResearchSpreadsheet::Cells cells = content.resolvedCells();
    const std::size_t columns = content.columns.size();
    const std::string width = std::to_string(columns <= 25 ? 9000 / static_cast<int>(columns) : 360);
    std::vector<std::string> header;
    for (const auto& column : content.columns) header.push_back(column.heading());
    texts.insert(texts.end(), header.begin(), header.end());
    std::string xml = "<w:tbl><w:tblPr><w:tblW w:w=\"9000\" w:type=\"dxa\"/><w:tblBorders>"
                      "<w:top w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
                      "<w:insideH w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < columns; ++c) xml += "<w:gridCol w:w=\"" + width + "\"/>";
    xml += "</w:tblGrid>" + tableRow(header, width, true);
    for (const auto& row : cells) {
        std::vector<std::string> rowTexts;
        for (std::size_t c = 0; c < columns; ++c) rowTexts.push_back(cellText(row[c], content.columns[c].isPercent()));
        texts.insert(texts.end(), rowTexts.begin(), rowTexts.end());
        xml += tableRow(rowTexts, width, false);
    }
    return xml + "</w:tbl><w:p/>";
}

std::string chartParagraph(std::size_t number, const std::string& title) {
    const std::string n = std::to_string(number);
    const std::string chart(OOXMLNamespaces::kDrawingMLChart);
    return "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
           "<wp:extent cx=\"5715000\" cy=\"3429000\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
           "<wp:docPr id=\"" + n + "\" name=\"Chart " + n + "\" descr=\"" + OOXML::escaped(title) +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData uri=\"" + chart + "\"><c:chart r:id=\"rIdChart" + n +
           "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

crypto::Bytes workbookRelationships(const std::string& n) {
    return OOXML::relationships({{"rId1", "package", "../embeddings/chart-data" + n + ".xlsx"}});
}

[[noreturn]] void changed() { throw DocumentError::validationFailed("Word chart reference changed during delivery."); }

} // namespace

std::string tableNumberText(double value, bool percent) {
    char buffer[64];
    if (percent) {
        std::snprintf(buffer, sizeof buffer, "%.2f%%", value * 100);
        return buffer;
    }
    if (std::isfinite(value) && value == std::trunc(value)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    return researchtext::decimalText(value);
}

Supplement make(const ResearchWordReport& content, const std::vector<Dataset>& datasets, bool zeroBaseline) {
    Supplement supplement;
    for (const std::string& id : content.tableDatasetIDs.value_or(std::vector<std::string>{})) {
        const Dataset* dataset = find(datasets, id);
        if (!dataset) throw DocumentError::validationFailed("Missing Word table dataset.");
        supplement.bodyXML += table(dataset->content, supplement.tableTexts);
    }
    const auto references = content.chartReferences.value_or(std::vector<ChartReference>{});
    std::vector<OOXML::Relationship> documentRelationships;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const Dataset* dataset = find(datasets, references[i].datasetID);
        if (!dataset || references[i].chartIndex < 0 ||
            references[i].chartIndex >= static_cast<std::int64_t>(dataset->content.charts.size())) {
            throw DocumentError::validationFailed("Missing Word chart dataset.");
        }
        const auto& chart = dataset->content.charts[static_cast<std::size_t>(references[i].chartIndex)];
        const ResearchSpreadsheet::Cells cells = dataset->content.resolvedCells();
        const std::string n = std::to_string(i + 1);
        supplement.packageParts["word/charts/chart" + n + ".xml"] = OOXML::data(ResearchChartAuthor::xml(
            dataset->content, chart, cells, true, ResearchChartAuthor::positionMap(chart), zeroBaseline));
        supplement.packageParts["word/embeddings/chart-data" + n + ".xlsx"] =
            ResearchChartAuthor::workbook(dataset->content, chart, cells);
        supplement.packageParts["word/charts/_rels/chart" + n + ".xml.rels"] = workbookRelationships(n);
        documentRelationships.push_back({"rIdChart" + n, "chart", "charts/chart" + n + ".xml"});
        supplement.contentTypes += "<Override PartName=\"/word/charts/chart" + n +
                                   ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";
        supplement.bodyXML += chartParagraph(i + 1, chart.title);
    }
    if (!references.empty()) {
        supplement.packageParts["word/_rels/document.xml.rels"] = OOXML::relationships(documentRelationships);
        supplement.contentTypes +=
            "<Default Extension=\"xlsx\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>";
    }
    return supplement;
}

void verify(const BoundedZIP::Parts& parts, const ResearchWordReport& content, const std::vector<Dataset>& datasets,
            bool zeroBaseline) {
    const auto references = content.chartReferences.value_or(std::vector<ChartReference>{});
    if (references.empty()) return;
    if (parts.empty() || !parts.contains("word/document.xml") || !parts.contains("word/_rels/document.xml.rels")) {
        throw DocumentError::validationFailed("Missing Word chart relationships.");
    }
    const XMLNode document = OOXML::xml(parts.at("word/document.xml"));
    const XMLNode relationships = OOXML::xml(parts.at("word/_rels/document.xml.rels"));
    const auto charts = researchpackage::descendants(document, "chart");
    const auto links = relationships.all("Relationship");
    if (charts.size() != references.size() || links.size() != references.size()) {
        throw DocumentError::validationFailed("Word chart count did not survive readback.");
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string chartPart = "word/charts/chart" + n + ".xml";
        const std::string workbookPart = "word/embeddings/chart-data" + n + ".xlsx";
        const std::string chartLinks = "word/charts/_rels/chart" + n + ".xml.rels";
        const bool linked = std::any_of(links.begin(), links.end(), [&](const XMLNode* link) {
            return link->attribute("Id") == "rIdChart" + n && link->attribute("Target") == "charts/chart" + n + ".xml";
        });
        const Dataset* dataset = find(datasets, references[i].datasetID);
        const bool chartKnown = dataset && references[i].chartIndex >= 0 &&
                                references[i].chartIndex < static_cast<std::int64_t>(dataset->content.charts.size());
        if (charts[i]->attribute("r:id") != "rIdChart" + n || !linked || !chartKnown || !parts.contains(chartPart) ||
            !parts.contains(workbookPart) || !parts.contains(chartLinks) ||
            parts.at(chartLinks) != workbookRelationships(n)) {
            changed();
        }
        const auto& chart = dataset->content.charts[static_cast<std::size_t>(references[i].chartIndex)];
        ResearchChartAuthor::verifyChartData(parts.at(chartPart), parts.at(workbookPart), dataset->content, chart,
                                             dataset->content.resolvedCells(), zeroBaseline);
    }
}

} // namespace vesk::documents::ResearchWordDataAuthor
