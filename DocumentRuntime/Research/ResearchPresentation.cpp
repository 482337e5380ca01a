#include "DocumentRuntime/Research/ResearchPresentation.h"

#include "Base/Json/FieldCoding.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchURL.h"

#include <algorithm>
#include <set>

namespace vesk::documents {

namespace {

using Slide = ResearchPresentation::Slide;
using Dataset = ResearchPresentation::Dataset;
using ChartReference = ResearchPresentation::ChartReference;
using Strings = std::vector<std::string>;

constexpr const char* kReplaceDataset = "The presentation cannot replace the shared source dataset.";
constexpr const char* kCollectionShape =
    "A collection presentation needs unique, bounded dataset identities and explicit chart references.";
constexpr const char* kOutsideScope = "The presentation references a dataset outside its declared result scope.";
constexpr const char* kCanonicalChanged = "Model content cannot add or change canonical dataset records.";
constexpr const char* kDeckFrame = "Use a short title, a report and 3\u201316 slides.";
constexpr const char* kDatasets = "Use at most four unique canonical datasets and four chart references.";
constexpr const char* kSlideText = "Each slide needs a short heading and 1\u20134 concise points.";
constexpr const char* kOneBinding = "Use one explicit chart binding per slide.";
constexpr const char* kSourceIDsNeedScope = "Source IDs require the trusted local/public provenance scope.";
constexpr const char* kCollectionChart =
    "A chart slide needs its exact canonical dataset and chart, at most 40 periods and one insight.";
constexpr const char* kSingleChart =
    "A chart slide needs an attached dataset, a valid chart, at most 40 periods and one concise insight.";
constexpr const char* kSlideSources = "Slide sources must be returned research URLs.";
constexpr const char* kUnknownChart = "Unknown presentation dataset or chart reference.";

[[noreturn]] void refuse(const char* message) { throw DocumentError::validationFailed(message); }

/// Not blank, at most `max` characters, no control character.
bool valid(std::string_view text, std::size_t max) {
    return !text::isBlank(text) && text::characterCount(text) <= max && !researchtext::hasControlCharacter(text);
}

template <class T>
bool distinct(const std::vector<T>& items) {
    return std::set<T>(items.begin(), items.end()).size() == items.size();
}

bool contains(const Strings& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

const Dataset* findDataset(const std::optional<std::vector<Dataset>>& datasets, const std::string& id) {
    if (!datasets) return nullptr;
    const auto found = std::find_if(datasets->begin(), datasets->end(), [&](const Dataset& d) { return d.id == id; });
    return found == datasets->end() ? nullptr : &*found;
}

/// Whether any row's label in the chart's category column passes 60
/// characters.
bool longCategoryLabel(const ResearchSpreadsheet& content, const ResearchSpreadsheet::Chart& chart) {
    return std::any_of(content.rows.begin(), content.rows.end(), [&](const ResearchSpreadsheet::Row& row) {
        const auto category = static_cast<std::size_t>(chart.categoryColumn);
        return category < row.cells.size() && text::characterCount(row.cells[category].displayText()) > 60;
    });
}

bool chartInRange(const ResearchSpreadsheet& content, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(content.charts.size());
}

void checkSlideText(const Slide& slide) {
    const Strings ids = slide.sourceIDs.value_or(Strings{});
    const bool pointsValid =
        std::all_of(slide.body.begin(), slide.body.end(), [](const std::string& point) { return valid(point, 160); });
    const bool idsValid =
        std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return researchtext::validIdentifier(id); });
    if (!valid(slide.title, 80) || slide.body.empty() || slide.body.size() > 4 || !pointsValid ||
        slide.sources.size() > 3 || ids.size() > 3 || !idsValid) {
        refuse(kSlideText);
    }
}

void checkSlideSources(const Slide& slide, const std::optional<Strings>& allowedSources) {
    for (const std::string& url : slide.sources) {
        if (text::characterCount(url) > 2000 || !ResearchURL::isWebSource(url) ||
            (allowedSources && !contains(*allowedSources, url))) {
            refuse(kSlideSources);
        }
    }
}

template <class J, class Record>
void encodeRecord(J& j, const Record& record) {
    json::encodeFields(j, record);
}

} // namespace

ResearchPresentation ResearchPresentation::decode(std::string_view content,
                                                  const std::optional<Strings>& allowedSources,
                                                  const std::optional<ResearchSpreadsheet>& dataset,
                                                  const std::optional<ResearchSourceScope>& sourceScope) {
    if (content.size() > 340'000) throw DocumentError::resourceLimit("presentation content");
    ResearchPresentation deck = json::decode<ResearchPresentation>(json::parse(content));
    if (dataset) deck = deck.attachingDataset(*dataset);
    deck.validate(allowedSources, sourceScope);
    return deck;
}

ResearchPresentation ResearchPresentation::decode(std::string_view content,
                                                  const std::optional<Strings>& allowedSources,
                                                  const std::vector<Dataset>& datasets,
                                                  const Strings& allowedDatasetIDs,
                                                  const std::optional<ResearchSourceScope>& sourceScope) {
    if (content.size() > 400'000) throw DocumentError::resourceLimit("presentation collection content");
    ResearchPresentation deck = json::decode<ResearchPresentation>(json::parse(content));
    deck = deck.attachingDatasets(datasets, allowedDatasetIDs);
    deck.validate(allowedSources, sourceScope);
    return deck;
}

ResearchPresentation ResearchPresentation::attachingDataset(const ResearchSpreadsheet& shared) const {
    if (dataset && *dataset != shared) refuse(kReplaceDataset);
    ResearchPresentation copy = *this;
    copy.dataset = shared;
    return copy;
}

ResearchPresentation ResearchPresentation::attachingDatasets(const std::vector<Dataset>& canonical,
                                                             const Strings& allowedDatasetIDs) const {
    Strings canonicalIDs;
    for (const Dataset& d : canonical) canonicalIDs.push_back(d.id);
    const bool anyChartIndex =
        std::any_of(slides.begin(), slides.end(), [](const Slide& slide) { return slide.chartIndex.has_value(); });
    if (dataset || anyChartIndex || canonical.size() > 4 || allowedDatasetIDs.size() > 4 ||
        !distinct(allowedDatasetIDs) || !distinct(canonicalIDs) ||
        !std::all_of(canonicalIDs.begin(), canonicalIDs.end(),
                     [](const std::string& id) { return researchtext::validIdentifier(id); })) {
        refuse(kCollectionShape);
    }
    for (const std::string& id : allowedDatasetIDs) {
        if (!contains(canonicalIDs, id)) refuse(kOutsideScope);
    }
    for (const Slide& slide : slides) {
        if (slide.chartReference && !contains(allowedDatasetIDs, slide.chartReference->datasetID)) refuse(kOutsideScope);
    }
    if (datasets) {
        Strings written;
        for (const Dataset& d : *datasets) written.push_back(d.id);
        if (datasets->size() > 4 || !distinct(written)) refuse(kCanonicalChanged);
        for (const Dataset& d : *datasets) {
            const auto match = std::find_if(canonical.begin(), canonical.end(),
                                            [&](const Dataset& c) { return c.id == d.id; });
            if (!contains(allowedDatasetIDs, d.id) || match == canonical.end() || match->content != d.content) {
                refuse(kCanonicalChanged);
            }
        }
    }
    Strings sorted = allowedDatasetIDs;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Dataset> bound;
    for (const std::string& id : sorted) {
        const auto match = std::find_if(canonical.begin(), canonical.end(), [&](const Dataset& c) { return c.id == id; });
        if (match == canonical.end()) refuse("A canonical dataset is missing.");
        bound.push_back(*match);
    }
    ResearchPresentation copy = *this;
    copy.datasets = std::move(bound);
    return copy;
}

void ResearchPresentation::validate(const std::optional<Strings>& allowedSources,
                                    const std::optional<ResearchSourceScope>& sourceScope) const {
    if (!valid(title, 80) || !valid(report, 30'000) || slides.size() < 3 || slides.size() > 16) refuse(kDeckFrame);

    const bool collection = !dataset && datasets;
    if (dataset) {
        dataset->validate(false, allowedSources, sourceScope);
        if (datasets) refuse(kDatasets);
    } else if (datasets) {
        Strings ids;
        for (const Dataset& d : *datasets) ids.push_back(d.id);
        std::set<ChartReference> references;
        for (const Slide& slide : slides) {
            if (slide.chartReference) references.insert(*slide.chartReference);
        }
        if (datasets->size() > 4 || !distinct(ids) || references.size() > 4 ||
            !std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return researchtext::validIdentifier(id); })) {
            refuse(kDatasets);
        }
        for (const Dataset& d : *datasets) d.content.validate(false, allowedSources, sourceScope);
    }

    for (std::size_t position = 0; position < slides.size(); ++position) {
        const Slide& slide = slides[position];
        checkSlideText(slide);
        if (slide.chartIndex && slide.chartReference) refuse(kOneBinding);
        if (sourceScope) {
            sourceScope->validate(slide.sourceIDs, slide.sources, false);
        } else if (allowedSources && slide.sourceIDs && !slide.sourceIDs->empty()) {
            refuse(kSourceIDsNeedScope);
        }
        if (slide.chartReference) {
            const Dataset* bound = collection ? findDataset(datasets, slide.chartReference->datasetID) : nullptr;
            if (position == 0 || !bound || !chartInRange(bound->content, slide.chartReference->chartIndex) ||
                bound->content.rows.size() > 40 || slide.body.size() != 1 ||
                longCategoryLabel(bound->content,
                                  bound->content.charts[static_cast<std::size_t>(slide.chartReference->chartIndex)])) {
                refuse(kCollectionChart);
            }
        }
        if (slide.chartIndex) {
            if (position == 0 || !dataset || !chartInRange(*dataset, *slide.chartIndex) || dataset->rows.size() > 40 ||
                slide.body.size() > 1 ||
                longCategoryLabel(*dataset, dataset->charts[static_cast<std::size_t>(*slide.chartIndex)])) {
                refuse(kSingleChart);
            }
        }
        checkSlideSources(slide, allowedSources);
    }
}

std::vector<ResearchPresentation::ResolvedChartBinding> ResearchPresentation::resolvedChartBindings() const {
    std::set<ChartReference> references;
    for (const Slide& slide : slides) {
        if (slide.chartReference) references.insert(*slide.chartReference);
    }
    if (references.size() > 4) throw DocumentError::resourceLimit("presentation chart pairs");
    std::vector<ResolvedChartBinding> bindings;
    int partNumber = 0;
    for (const ChartReference& reference : references) {
        const Dataset* bound = findDataset(datasets, reference.datasetID);
        if (!bound || !chartInRange(bound->content, reference.chartIndex)) refuse(kUnknownChart);
        bindings.push_back({reference, ++partNumber, bound->content, bound->content.resolvedCells()});
    }
    return bindings;
}

std::vector<ResearchSourceScope::Record> ResearchPresentation::sourceRecords(const Slide& slide,
                                                                             const ResearchSourceScope& scope) const {
    const ResearchSpreadsheet* bound = nullptr;
    if (slide.chartReference) {
        if (const Dataset* d = findDataset(datasets, slide.chartReference->datasetID)) bound = &d->content;
    } else if (slide.chartIndex && dataset) {
        bound = &*dataset;
    }
    Strings ids = slide.sourceIDs.value_or(Strings{});
    Strings urls = slide.sources;
    if (bound) {
        for (const ResearchSpreadsheet::Row& row : bound->rows) {
            const Strings rowIDs = row.sourceIDs.value_or(Strings{});
            ids.insert(ids.end(), rowIDs.begin(), rowIDs.end());
            urls.insert(urls.end(), row.sources.begin(), row.sources.end());
        }
    }
    return scope.selectedRecords(ids, urls);
}

std::vector<std::string> ResearchPresentation::referencedChartDatasetIDs() const {
    std::set<std::string> ids;
    for (const Slide& slide : slides) {
        if (slide.chartReference) ids.insert(slide.chartReference->datasetID);
    }
    return {ids.begin(), ids.end()};
}

std::string ResearchPresentation::encoded() const {
    json::OrderedValue value;
    to_json(value, *this);
    return json::write(value, json::WriteOptions::inOrder());
}

void to_json(nlohmann::json& j, const ChartReference& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const ChartReference& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, ChartReference& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const Dataset& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const Dataset& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, Dataset& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const Slide& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const Slide& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, Slide& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const ResearchPresentation& value) { encodeRecord(j, value); }
void to_json(nlohmann::ordered_json& j, const ResearchPresentation& value) { encodeRecord(j, value); }
void from_json(const nlohmann::json& j, ResearchPresentation& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
