// ResearchPresentation::make: the gate around the engine's deck author.
// The deck is validated first; the finished package is opened again and
// proved to hold every slide text, cited source identity, trusted source
// metadata and native chart, and no chart part nothing refers to.

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Pptx/DocumentAuthorResearch.h"
#include "DocumentRuntime/Profile/GeneratedDocumentProfile.h"
#include "DocumentRuntime/Research/ResearchChartAuthor.h"
#include "DocumentRuntime/Research/ResearchPackage.h"
#include "DocumentRuntime/Research/ResearchPresentation.h"

#include <algorithm>
#include <set>

namespace vesk::documents {

namespace {

using Slide = ResearchPresentation::Slide;

[[noreturn]] void refuse(const char* message) { throw DocumentError::validationFailed(message); }

bool holds(const std::string& text, std::string_view value) {
    return text.find(OOXML::escaped(value)) != std::string::npos;
}

void verifySlideTexts(const ResearchPresentation& presentation, const BoundedZIP::Parts& parts,
                      const std::optional<ResearchSourceScope>& scope) {
    for (std::size_t i = 0; i < presentation.slides.size(); ++i) {
        const Slide& slide = presentation.slides[i];
        const auto part = parts.find("ppt/slides/slide" + std::to_string(i + 1) + ".xml");
        if (part == parts.end()) refuse("A slide is missing.");
        const std::string text = researchpackage::text(part->second);
        if (!holds(text, slide.title) ||
            !std::all_of(slide.body.begin(), slide.body.end(), [&](const std::string& point) { return holds(text, point); })) {
            refuse("Slide content did not survive delivery.");
        }
        for (const std::string& id : slide.sourceIDs.value_or(std::vector<std::string>{})) {
            if (!holds(text, id)) refuse("Slide source identities did not survive delivery.");
        }
        if (!scope) continue;
        for (const auto& record : presentation.sourceRecords(slide, *scope)) {
            if (!holds(text, record.metadata())) {
                refuse("Trusted source coverage and observation time did not survive presentation delivery.");
            }
        }
    }
}

void verifyCollectionCharts(const ResearchPresentation& presentation, const BoundedZIP::Parts& parts, bool zeroBaseline) {
    const auto bindings = presentation.resolvedChartBindings();
    for (std::size_t i = 0; i < presentation.slides.size(); ++i) {
        const Slide& slide = presentation.slides[i];
        if (!slide.chartReference) continue;
        const auto binding = std::find_if(bindings.begin(), bindings.end(),
                                          [&](const auto& b) { return b.reference == *slide.chartReference; });
        if (binding == bindings.end()) refuse("A native chart binding is missing.");
        ResearchChartAuthor::verifyPresentationChart(
            parts, static_cast<int>(i + 1), binding->partNumber, binding->dataset,
            binding->dataset.charts[static_cast<std::size_t>(slide.chartReference->chartIndex)], binding->cells,
            zeroBaseline);
    }
    std::set<std::string> expected;
    for (const auto& binding : bindings) {
        const std::string n = std::to_string(binding.partNumber);
        expected.insert({"ppt/charts/chart" + n + ".xml", "ppt/charts/_rels/chart" + n + ".xml.rels",
                         "ppt/embeddings/chart-data" + n + ".xlsx"});
    }
    std::set<std::string> present;
    for (const auto& [name, bytes] : parts) {
        if (name.starts_with("ppt/charts/") || name.starts_with("ppt/embeddings/")) present.insert(name);
    }
    if (present != expected) refuse("Orphaned or unexpected research chart parts.");
}

void verifySingleDatasetCharts(const ResearchPresentation& presentation, const BoundedZIP::Parts& parts,
                               bool zeroBaseline) {
    const ResearchSpreadsheet& dataset = *presentation.dataset;
    const ResearchSpreadsheet::Cells cells = dataset.resolvedCells();
    for (std::size_t i = 0; i < presentation.slides.size(); ++i) {
        const Slide& slide = presentation.slides[i];
        if (!slide.chartIndex) continue;
        ResearchChartAuthor::verifyPresentationChart(parts, static_cast<int>(i + 1),
                                                     static_cast<int>(*slide.chartIndex + 1), dataset,
                                                     dataset.charts[static_cast<std::size_t>(*slide.chartIndex)], cells,
                                                     zeroBaseline);
    }
}

} // namespace

crypto::Bytes ResearchPresentation::make(const ResearchPresentation& presentation, int rendererVersion,
                                         const std::optional<ResearchSourceScope>& sourceScope) {
    presentation.validate(std::nullopt, sourceScope);
    crypto::Bytes bytes = DocumentAuthor::pptx(presentation, rendererVersion, sourceScope);
    const BoundedZIP::Parts parts = OOXML::package(bytes, false, rendererVersion > 2);
    GeneratedDocumentProfile::validate(parts);
    verifySlideTexts(presentation, parts, sourceScope);
    const bool zeroBaseline = sourceScope.has_value();
    if (rendererVersion == 4) {
        verifyCollectionCharts(presentation, parts, zeroBaseline);
    } else if (rendererVersion == 3 && presentation.dataset) {
        verifySingleDatasetCharts(presentation, parts, zeroBaseline);
    }
    return bytes;
}

} // namespace vesk::documents
