#pragma once

#include "Base/Json/Fields.h"

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// The request for one column chart over a table. The indexes are not
/// checked here; the engine bounds them against the table it is given.
struct ChartSelection {
    /// Zero-based index into the table's columns of the category column.
    std::int64_t categoryColumn = 0;
    /// Zero-based index of the value column.
    std::int64_t valueColumn = 0;
    /// The chart's title; may be empty.
    std::string title;

    ChartSelection() = default;
    ChartSelection(std::int64_t categoryColumn, std::int64_t valueColumn, std::string title);

    friend bool operator==(const ChartSelection& a, const ChartSelection& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto ChartSelection::fields() {
    return json::fieldList(json::field("categoryColumn", &ChartSelection::categoryColumn),
                           json::field("valueColumn", &ChartSelection::valueColumn),
                           json::field("title", &ChartSelection::title));
}

// JSON form: members named after the fields, all required; the indexes are
// whole JSON numbers in range of a signed 64-bit integer.
void to_json(nlohmann::json& j, const ChartSelection& value);
void from_json(const nlohmann::json& j, ChartSelection& value);

} // namespace vesk::documents
