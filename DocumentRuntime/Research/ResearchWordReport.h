#pragma once

// The Word report a model writes for a research task: plain text, the URLs
// it cites, optional trusted source identifiers, and which of the task's
// declared datasets become Word tables and native charts. Decoding accepts
// only the strict schema and every content, citation and dataset rule;
// `encoded()` is its canonical JSON. A plain value with no state.

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "DocumentRuntime/Research/ResearchPresentation.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

struct ResearchWordReport {
    std::string text;
    std::vector<std::string> sources;
    std::optional<std::vector<std::string>> sourceIDs;
    std::optional<std::vector<std::string>> tableDatasetIDs;
    std::optional<std::vector<ResearchPresentation::ChartReference>> chartReferences;

    bool operator==(const ResearchWordReport&) const = default;
    static constexpr auto fields();

    /// Refuses more than 200,000 bytes or any key outside the schema, reads
    /// the report (the JSON reader's errors pass unchanged) and validates.
    static ResearchWordReport decode(std::string_view answer, const std::vector<std::string>& allowedSources,
                                     const std::optional<ResearchSourceScope>& sourceScope,
                                     const std::vector<ResearchPresentation::Dataset>& datasets, bool requiresChart);

    /// Dataset coverage, each dataset, chart references, content limits,
    /// citations, source identities and the URLs in the text, in that
    /// order; the first failure throws.
    void validate(const std::vector<std::string>& allowedSources, const std::optional<ResearchSourceScope>& sourceScope,
                  const std::vector<ResearchPresentation::Dataset>& datasets, bool requiresChart) const;

    /// Compact JSON with sorted keys and "/" escaped.
    std::string encoded() const;
};

constexpr auto ResearchWordReport::fields() {
    return json::fieldList(json::field("text", &ResearchWordReport::text),
                           json::field("sources", &ResearchWordReport::sources),
                           json::field("sourceIDs", &ResearchWordReport::sourceIDs),
                           json::field("tableDatasetIDs", &ResearchWordReport::tableDatasetIDs),
                           json::field("chartReferences", &ResearchWordReport::chartReferences));
}

void to_json(nlohmann::json& j, const ResearchWordReport& value);
void from_json(const nlohmann::json& j, ResearchWordReport& value);

} // namespace vesk::documents
