// The research presentation deck: admission by renderer version, chart
// parts numbered by chart index (version 3) or binding part number
// (version 4), and each slide's source note as the name of its p:cSld.

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Pptx/DocumentAuthorPptx.h"
#include "DocumentRuntime/Pptx/DocumentAuthorResearch.h"
#include "DocumentRuntime/Research/ResearchChartAuthor.h"
#include "DocumentRuntime/Research/ResearchText.h"

#include <algorithm>

namespace vesk::documents::DocumentAuthor {

namespace {

using Slide = ResearchPresentation::Slide;
using Override = std::pair<std::string, std::string>;

constexpr std::string_view kChartContentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

void admit(const ResearchPresentation& presentation, int version) {
    if (version < 1 || version > 4) throw DocumentError::unsupported("presentation renderer version");
    const auto& slides = presentation.slides;
    const bool chartIndex = std::any_of(slides.begin(), slides.end(), [](const Slide& s) { return s.chartIndex.has_value(); });
    const bool chartReference =
        std::any_of(slides.begin(), slides.end(), [](const Slide& s) { return s.chartReference.has_value(); });
    if (version != 3 && (presentation.dataset || chartIndex)) {
        throw DocumentError::unsupported("chart datasets require presentation renderer 3");
    }
    if (version != 4 && (presentation.datasets || chartReference)) {
        throw DocumentError::unsupported("multiple dataset charts require presentation renderer 4");
    }
}

/// One chart to draw on a slide.
struct SlideChart {
    const ResearchSpreadsheet* content = nullptr;
    const ResearchSpreadsheet::Chart* chart = nullptr;
    const ResearchSpreadsheet::Cells* cells = nullptr;
    int partNumber = 0;
};

/// "Source IDs: a, b" and the records' metadata lines, or nothing when the
/// slide has no sources to show.
std::optional<std::string> sourceNote(const ResearchPresentation& presentation, const Slide& slide,
                                      const std::optional<ResearchSourceScope>& scope) {
    std::vector<ResearchSourceScope::Record> records;
    if (scope) records = presentation.sourceRecords(slide, *scope);
    const std::vector<std::string> ids = slide.sourceIDs.value_or(std::vector<std::string>{});
    if (records.empty() && ids.empty()) return std::nullopt;
    std::string note = "Source IDs: " + researchtext::joined(ids, ", ");
    for (const auto& record : records) note += "\n" + record.metadata();
    return note;
}

void addChartParts(BoundedZIP::Parts& parts, std::vector<Override>& overrides, const SlideChart& drawn, bool zeroBaseline) {
    const std::string n = std::to_string(drawn.partNumber);
    const std::string chartPart = "ppt/charts/chart" + n + ".xml";
    parts[chartPart] = OOXML::data(ResearchChartAuthor::xml(*drawn.content, *drawn.chart, *drawn.cells, true,
                                                            ResearchChartAuthor::positionMap(*drawn.chart), zeroBaseline));
    parts["ppt/charts/_rels/chart" + n + ".xml.rels"] =
        OOXML::relationships({{"rId1", "package", "../embeddings/chart-data" + n + ".xlsx"}});
    parts["ppt/embeddings/chart-data" + n + ".xlsx"] =
        ResearchChartAuthor::workbook(*drawn.content, *drawn.chart, *drawn.cells);
    const bool listed = std::any_of(overrides.begin(), overrides.end(), [&](const Override& o) { return o.first == chartPart; });
    if (!listed) overrides.emplace_back(chartPart, kChartContentType);
}

void addFixedParts(BoundedZIP::Parts& parts) {
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "ppt/presentation.xml"}});
    parts["ppt/slideMasters/slideMaster1.xml"] = OOXML::data(masterXML());
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = OOXML::relationships(
        {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "theme", "../theme/theme1.xml"}});
    parts["ppt/slideLayouts/slideLayout1.xml"] = OOXML::data(layoutXML());
    parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
        OOXML::relationships({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
    parts["ppt/theme/theme1.xml"] = OOXML::data(themeXML());
}

} // namespace

crypto::Bytes pptx(const ResearchPresentation& presentation, int rendererVersion,
                   const std::optional<ResearchSourceScope>& sourceScope) {
    admit(presentation, rendererVersion);
    std::vector<ResearchPresentation::ResolvedChartBinding> bindings;
    ResearchSpreadsheet::Cells datasetCells;
    if (rendererVersion == 4) {
        bindings = presentation.resolvedChartBindings();
    } else if (presentation.dataset) {
        datasetCells = presentation.dataset->resolvedCells();
    }
    const bool zeroBaseline = sourceScope.has_value();

    BoundedZIP::Parts parts;
    addFixedParts(parts);
    std::vector<Override> overrides = {
        {"ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
        {"ppt/slideMasters/slideMaster1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
        {"ppt/slideLayouts/slideLayout1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
        {"ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
    };
    std::vector<OOXML::Relationship> presentationRelationships = {{"rId1", "slideMaster", "slideMasters/slideMaster1.xml"}};
    bool workbookDefault = false;

    for (std::size_t i = 0; i < presentation.slides.size(); ++i) {
        const Slide& slide = presentation.slides[i];
        const std::string n = std::to_string(i + 1);
        workbookDefault = workbookDefault || slide.chartIndex || slide.chartReference;
        std::vector<OOXML::Relationship> slideRelationships = {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}};
        std::optional<SlideChart> drawn;
        std::string xml;
        if (rendererVersion == 1) {
            xml = legacyResearchSlide(slide, i, presentation);
        } else if (slide.chartReference) {
            const auto binding = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) {
                return b.reference == *slide.chartReference;
            });
            if (binding == bindings.end()) {
                throw DocumentError::validationFailed("The chart's exact dataset binding is missing.");
            }
            xml = researchChartSlide(slide, i, presentation);
            drawn = SlideChart{&binding->dataset,
                               &binding->dataset.charts[static_cast<std::size_t>(slide.chartReference->chartIndex)],
                               &binding->cells, binding->partNumber};
        } else if (slide.chartIndex && presentation.dataset) {
            const auto& charts = presentation.dataset->charts;
            if (*slide.chartIndex < 0 || *slide.chartIndex >= static_cast<std::int64_t>(charts.size())) {
                throw DocumentError::validationFailed("Unknown presentation dataset or chart reference.");
            }
            xml = researchChartSlide(slide, i, presentation);
            drawn = SlideChart{&*presentation.dataset, &charts[static_cast<std::size_t>(*slide.chartIndex)],
                               &datasetCells, static_cast<int>(*slide.chartIndex + 1)};
        } else {
            xml = researchSlide(slide, i, presentation);
        }
        if (drawn) {
            addChartParts(parts, overrides, *drawn, zeroBaseline);
            slideRelationships.push_back({"rId2", "chart", "../charts/chart" + std::to_string(drawn->partNumber) + ".xml"});
        }
        if (const auto note = sourceNote(presentation, slide, sourceScope)) {
            const std::size_t tag = xml.find("<p:cSld>");
            if (tag != std::string::npos) xml.replace(tag, 8, "<p:cSld name=\"" + OOXML::escaped(*note) + "\">");
        }
        parts["ppt/slides/slide" + n + ".xml"] = OOXML::data(xml);
        parts["ppt/slides/_rels/slide" + n + ".xml.rels"] = OOXML::relationships(slideRelationships);
        presentationRelationships.push_back({"rId" + std::to_string(i + 2), "slide", "slides/slide" + n + ".xml"});
        overrides.emplace_back("ppt/slides/slide" + n + ".xml",
                               "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
    }

    parts["ppt/presentation.xml"] = OOXML::data(presentationXML(presentation.slides.size()));
    parts["ppt/_rels/presentation.xml.rels"] = OOXML::relationships(presentationRelationships);
    parts["[Content_Types].xml"] = contentTypes(overrides, workbookDefault);
    return BoundedZIP::write(parts);
}

} // namespace vesk::documents::DocumentAuthor
