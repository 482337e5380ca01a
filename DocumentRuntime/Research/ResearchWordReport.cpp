#include "DocumentRuntime/Research/ResearchWordReport.h"

#include "Base/Json/FieldCoding.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchURL.h"

#include <algorithm>
#include <array>
#include <set>

namespace vesk::documents {

namespace {

using Dataset = ResearchPresentation::Dataset;
using ChartReference = ResearchPresentation::ChartReference;
using Strings = std::vector<std::string>;

constexpr const char* kSchema = "Use the bounded Word report schema without paths, XML or effects.";
constexpr const char* kCoverage = "Word tables and charts must use every declared canonical dataset and no other data.";
constexpr const char* kChart = "The requested Word chart must exist in its shared dataset, with at most forty categories.";
constexpr const char* kCitation = "Word citations must be actual returned research URLs.";
constexpr const char* kIdentities = "Word source identities need the trusted host scope.";
constexpr const char* kTextURL = "Every report URL must have a validated citation.";
constexpr std::array<std::string_view, 5> kKeys{"text", "sources", "sourceIDs", "tableDatasetIDs", "chartReferences"};

[[noreturn]] void refuse(const char* message) { throw DocumentError::validationFailed(message); }

template <class T>
bool distinct(const std::vector<T>& items) {
    return std::set<T>(items.begin(), items.end()).size() == items.size();
}

void checkSchema(const json::Value& root) {
    if (!root.is_object()) refuse(kSchema);
    for (const auto& [key, value] : root.items()) {
        if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) refuse(kSchema);
    }
    const auto text = root.find("text");
    const auto sources = root.find("sources");
    if (text == root.end() || !text->is_string() || sources == root.end() || !sources->is_array() ||
        !std::all_of(sources->begin(), sources->end(), [](const json::Value& v) { return v.is_string(); })) {
        refuse(kSchema);
    }
}

void checkCoverage(const ResearchWordReport& report, const std::vector<Dataset>& datasets, bool requiresChart) {
    const Strings tables = report.tableDatasetIDs.value_or(Strings{});
    const auto charts = report.chartReferences.value_or(std::vector<ChartReference>{});
    std::set<std::string> declared;
    for (const Dataset& d : datasets) declared.insert(d.id);
    if (datasets.size() > 4 || declared.size() != datasets.size()) refuse(kCoverage);
    if (tables.size() > 4 || !distinct(tables)) refuse(kCoverage);
    if (charts.size() > 4 || !distinct(charts)) refuse(kCoverage);
    std::set<std::string> used(tables.begin(), tables.end());
    std::set<std::string> charted;
    for (const ChartReference& reference : charts) charted.insert(reference.datasetID);
    used.insert(charted.begin(), charted.end());
    if (used != declared) refuse(kCoverage);
    if (requiresChart && (datasets.empty() || charted != declared)) refuse(kCoverage);
}

void checkContent(const ResearchWordReport& report) {
    if (text::isBlank(report.text) || text::characterCount(report.text) > 60'000 || report.text.size() > 180'000 ||
        report.sources.size() > 100 || !distinct(report.sources) ||
        (report.sourceIDs && report.sourceIDs->size() > 8) || researchtext::hasControlCharacter(report.text)) {
        throw DocumentError::resourceLimit("Word report content");
    }
}

/// A URL written in the text, without the punctuation that ends a
/// sentence around it.
std::string trimmedLink(std::string link) {
    constexpr std::string_view kPunctuation = ".,;:!";
    const std::size_t first = link.find_first_not_of(kPunctuation);
    if (first == std::string::npos) return {};
    const std::size_t last = link.find_last_not_of(kPunctuation);
    return link.substr(first, last - first + 1);
}

void checkTextLinks(const ResearchWordReport& report) {
    const Regex links(R"(https?://[^\s<>"\])]+)", RegexOptions::caseInsensitive);
    for (const RegexMatch& match : links.allMatches(report.text)) {
        const std::string link = trimmedLink(match.text());
        if (std::find(report.sources.begin(), report.sources.end(), link) == report.sources.end()) refuse(kTextURL);
    }
}

} // namespace

ResearchWordReport ResearchWordReport::decode(std::string_view answer, const Strings& allowedSources,
                                              const std::optional<ResearchSourceScope>& sourceScope,
                                              const std::vector<Dataset>& datasets, bool requiresChart) {
    if (answer.size() > 200'000) refuse(kSchema);
    const json::Value root = json::parse(answer);
    checkSchema(root);
    ResearchWordReport report = json::decode<ResearchWordReport>(root);
    report.validate(allowedSources, sourceScope, datasets, requiresChart);
    return report;
}

void ResearchWordReport::validate(const Strings& allowedSources, const std::optional<ResearchSourceScope>& sourceScope,
                                  const std::vector<Dataset>& datasets, bool requiresChart) const {
    checkCoverage(*this, datasets, requiresChart);
    for (const Dataset& d : datasets) d.content.validate(false, allowedSources, sourceScope);
    for (const ChartReference& reference : chartReferences.value_or(std::vector<ChartReference>{})) {
        const auto dataset = std::find_if(datasets.begin(), datasets.end(),
                                          [&](const Dataset& d) { return d.id == reference.datasetID; });
        if (dataset == datasets.end() || reference.chartIndex < 0 ||
            reference.chartIndex >= static_cast<std::int64_t>(dataset->content.charts.size()) ||
            dataset->content.rows.size() > 40) {
            refuse(kChart);
        }
    }
    checkContent(*this);
    for (const std::string& source : sources) {
        if (source.size() > 2048 || !ResearchURL::isWebSource(source, true) ||
            std::find(allowedSources.begin(), allowedSources.end(), source) == allowedSources.end()) {
            refuse(kCitation);
        }
    }
    if (sourceScope) {
        sourceScope->validate(sourceIDs, sources, false);
    } else if (sourceIDs && !sourceIDs->empty()) {
        refuse(kIdentities);
    }
    checkTextLinks(*this);
}

std::string ResearchWordReport::encoded() const {
    json::Value value;
    to_json(value, *this);
    return json::write(value, json::WriteOptions::canonical());
}

void to_json(nlohmann::json& j, const ResearchWordReport& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, ResearchWordReport& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
