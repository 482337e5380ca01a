#pragma once

// The slide deck a model writes at the end of a research task, before it
// becomes a PowerPoint file. Decoding binds the deck's charts to the
// canonical datasets the task computed itself and refuses anything too
// long, malformed, unsourced or trying to alter those datasets.
//
// Two forms: the single-dataset form (one shared `dataset`, chart slides
// name a chart by `chartIndex`) and the collection form (up to four
// canonical `datasets`, chart slides name a dataset and chart by
// `chartReference`). All operations are pure functions of their inputs.

#include "Base/Crypto/Bytes.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"
#include "DocumentRuntime/Research/ResearchSpreadsheet.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

struct ResearchPresentation {
    struct ChartReference {
        std::string datasetID;
        std::int64_t chartIndex;

        // Spelled out rather than defaulted over a member initialiser: clang
        // otherwise judges the record not default-constructible inside the
        // enclosing class, and JSON decoding of it fails to compile there.
        ChartReference() : chartIndex(0) {}
        ChartReference(std::string datasetID, std::int64_t chartIndex)
            : datasetID(std::move(datasetID)), chartIndex(chartIndex) {}

        /// By dataset identifier (code-point order), then chart index.
        friend auto operator<=>(const ChartReference&, const ChartReference&) = default;
        friend bool operator==(const ChartReference&, const ChartReference&) = default;
        static constexpr auto fields();
    };

    struct Dataset {
        std::string id;
        ResearchSpreadsheet content;

        bool operator==(const Dataset&) const = default;
        static constexpr auto fields();
    };

    struct Slide {
        std::string title;
        std::vector<std::string> body;
        std::vector<std::string> sources;
        std::optional<std::vector<std::string>> sourceIDs;
        std::optional<std::int64_t> chartIndex;
        std::optional<ChartReference> chartReference;

        bool operator==(const Slide&) const = default;
        static constexpr auto fields();
    };

    /// A chart of the collection form with its package part number (its
    /// position in ascending reference order, from 1) and resolved data.
    struct ResolvedChartBinding {
        ChartReference reference;
        int partNumber = 0;
        ResearchSpreadsheet dataset;
        ResearchSpreadsheet::Cells cells;
    };

    std::string title;
    std::string report;
    std::vector<Slide> slides;
    std::optional<ResearchSpreadsheet> dataset;
    std::optional<std::vector<Dataset>> datasets;

    bool operator==(const ResearchPresentation&) const = default;
    static constexpr auto fields();

    /// Single-dataset form: refuses more than 340,000 bytes
    /// (resourceLimit "presentation content"), parses, attaches `dataset`
    /// when given and validates.
    static ResearchPresentation decode(std::string_view content,
                                       const std::optional<std::vector<std::string>>& allowedSources,
                                       const std::optional<ResearchSpreadsheet>& dataset,
                                       const std::optional<ResearchSourceScope>& sourceScope);

    /// Collection form: refuses more than 400,000 bytes (resourceLimit
    /// "presentation collection content"), parses, attaches the canonical
    /// datasets and validates.
    static ResearchPresentation decode(std::string_view content,
                                       const std::optional<std::vector<std::string>>& allowedSources,
                                       const std::vector<Dataset>& datasets,
                                       const std::vector<std::string>& allowedDatasetIDs,
                                       const std::optional<ResearchSourceScope>& sourceScope);

    /// A copy bound to `shared` as its dataset; refuses replacing a
    /// different one.
    ResearchPresentation attachingDataset(const ResearchSpreadsheet& shared) const;

    /// A copy whose `datasets` are the allowed canonical records, sorted by
    /// identifier; model-written datasets must equal them.
    ResearchPresentation attachingDatasets(const std::vector<Dataset>& canonical,
                                           const std::vector<std::string>& allowedDatasetIDs) const;

    /// Every deck and slide rule, in order; the first failure throws.
    void validate(const std::optional<std::vector<std::string>>& allowedSources,
                  const std::optional<ResearchSourceScope>& sourceScope) const;

    /// The collection form's chart bindings in package order.
    std::vector<ResolvedChartBinding> resolvedChartBindings() const;

    /// The records a slide cites, directly or through its chart's dataset.
    std::vector<ResearchSourceScope::Record> sourceRecords(const Slide& slide, const ResearchSourceScope& scope) const;

    /// The distinct dataset identifiers of the slides' chart references,
    /// ascending.
    std::vector<std::string> referencedChartDatasetIDs() const;

    /// Compact JSON, keys in field order.
    std::string encoded() const;

    /// The PowerPoint package of a deck: validated, rendered by the
    /// engine's deck author, opened again and proved to hold every slide
    /// text, cited source identity, trusted source metadata and native
    /// chart. Nothing partly checked is returned.
    static crypto::Bytes make(const ResearchPresentation& presentation, int rendererVersion,
                              const std::optional<ResearchSourceScope>& sourceScope);
};

constexpr auto ResearchPresentation::ChartReference::fields() {
    return json::fieldList(json::field("datasetID", &ChartReference::datasetID),
                           json::field("chartIndex", &ChartReference::chartIndex));
}

constexpr auto ResearchPresentation::Dataset::fields() {
    return json::fieldList(json::field("id", &Dataset::id), json::field("content", &Dataset::content));
}

constexpr auto ResearchPresentation::Slide::fields() {
    return json::fieldList(json::field("title", &Slide::title), json::field("body", &Slide::body),
                           json::field("sources", &Slide::sources), json::field("sourceIDs", &Slide::sourceIDs),
                           json::field("chartIndex", &Slide::chartIndex),
                           json::field("chartReference", &Slide::chartReference));
}

constexpr auto ResearchPresentation::fields() {
    return json::fieldList(json::field("title", &ResearchPresentation::title),
                           json::field("report", &ResearchPresentation::report),
                           json::field("slides", &ResearchPresentation::slides),
                           json::field("dataset", &ResearchPresentation::dataset),
                           json::field("datasets", &ResearchPresentation::datasets));
}

// JSON forms: field names as keys in field order, optionals left out when
// absent and read as absent when missing or null, unknown keys ignored.
void to_json(nlohmann::json& j, const ResearchPresentation::ChartReference& value);
void to_json(nlohmann::ordered_json& j, const ResearchPresentation::ChartReference& value);
void from_json(const nlohmann::json& j, ResearchPresentation::ChartReference& value);
void to_json(nlohmann::json& j, const ResearchPresentation::Dataset& value);
void to_json(nlohmann::ordered_json& j, const ResearchPresentation::Dataset& value);
void from_json(const nlohmann::json& j, ResearchPresentation::Dataset& value);
void to_json(nlohmann::json& j, const ResearchPresentation::Slide& value);
void to_json(nlohmann::ordered_json& j, const ResearchPresentation::Slide& value);
void from_json(const nlohmann::json& j, ResearchPresentation::Slide& value);
void to_json(nlohmann::json& j, const ResearchPresentation& value);
void to_json(nlohmann::ordered_json& j, const ResearchPresentation& value);
void from_json(const nlohmann::json& j, ResearchPresentation& value);

} // namespace vesk::documents
