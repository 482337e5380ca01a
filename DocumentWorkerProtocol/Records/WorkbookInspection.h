#pragma once

#include "Base/Json/Fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// What one worksheet holds, so a person can choose a range before any
/// table is read.
struct WorksheetInspection {
    std::string name;
    /// The workbook gives the sheet any state other than visible.
    bool hidden = false;
    /// The smallest range covering every stored cell, always written
    /// "first:last" (also for one cell); absent when the sheet stores none.
    std::optional<std::string> populatedRange;
    std::int64_t populatedCellCount = 0;
    std::int64_t formulaCellCount = 0;
    /// Formula cells whose saved result is absent or empty.
    std::int64_t formulasMissingCache = 0;
    bool hasHiddenRowsOrColumns = false;
    bool hasAutoFilter = false;

    WorksheetInspection() = default;
    WorksheetInspection(std::string name, bool hidden, std::optional<std::string> populatedRange,
                        std::int64_t populatedCellCount, std::int64_t formulaCellCount,
                        std::int64_t formulasMissingCache, bool hasHiddenRowsOrColumns, bool hasAutoFilter);

    friend bool operator==(const WorksheetInspection& a, const WorksheetInspection& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto WorksheetInspection::fields() {
    return json::fieldList(json::field("name", &WorksheetInspection::name),
                           json::field("hidden", &WorksheetInspection::hidden),
                           json::field("populatedRange", &WorksheetInspection::populatedRange),
                           json::field("populatedCellCount", &WorksheetInspection::populatedCellCount),
                           json::field("formulaCellCount", &WorksheetInspection::formulaCellCount),
                           json::field("formulasMissingCache", &WorksheetInspection::formulasMissingCache),
                           json::field("hasHiddenRowsOrColumns", &WorksheetInspection::hasHiddenRowsOrColumns),
                           json::field("hasAutoFilter", &WorksheetInspection::hasAutoFilter));
}

/// What a workbook holds.
struct WorkbookInspection {
    /// The workbook's file name (last path component of the given name).
    std::string sourceName;
    /// SHA-256 of the workbook's bytes, 64 lower-case hexadecimal digits.
    std::string sourceSHA256;
    /// Every worksheet in workbook order, hidden ones included.
    std::vector<WorksheetInspection> sheets;
    /// "1900" or "1904".
    std::string dateSystem;
    /// The calculation mode as the workbook writes it; "auto" when it states none.
    std::string calculationMode;
    std::vector<std::string> warnings;

    WorkbookInspection() = default;
    WorkbookInspection(std::string sourceName, std::string sourceSHA256, std::vector<WorksheetInspection> sheets,
                       std::string dateSystem, std::string calculationMode, std::vector<std::string> warnings);

    friend bool operator==(const WorkbookInspection& a, const WorkbookInspection& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto WorkbookInspection::fields() {
    return json::fieldList(json::field("sourceName", &WorkbookInspection::sourceName),
                           json::field("sourceSHA256", &WorkbookInspection::sourceSHA256),
                           json::field("sheets", &WorkbookInspection::sheets),
                           json::field("dateSystem", &WorkbookInspection::dateSystem),
                           json::field("calculationMode", &WorkbookInspection::calculationMode),
                           json::field("warnings", &WorkbookInspection::warnings));
}

// JSON forms: members named after the fields; `populatedRange` is left out
// when absent and read as absent when missing or null; all others required.
void to_json(nlohmann::json& j, const WorksheetInspection& value);
void from_json(const nlohmann::json& j, WorksheetInspection& value);
void to_json(nlohmann::json& j, const WorkbookInspection& value);
void from_json(const nlohmann::json& j, WorkbookInspection& value);

} // namespace vesk::documents
