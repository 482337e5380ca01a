#pragma once

// Research output as XLSX packages. `make(title:content:sources:sourceScope:)`
// writes the workbook of a research spreadsheet: an Overview sheet with
// native charts when there are charts, a Data sheet laid out as an Excel
// table with live formulas and cached values, a Report sheet and a Sources
// sheet; it reads the finished package back and compares every written cell
// before it returns. The older path writes a plain workbook from the first
// table found in a saved report text.
//
// Pure functions: they return bytes or throw DocumentError, and touch no
// file.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"
#include "DocumentRuntime/Research/ResearchSpreadsheet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents::ResearchWorkbook {

/// The research workbook of `content`. `sources` are further URLs listed
/// only in the Sources sheet of a workbook without a source scope. Throws
/// the content's validation and calculation errors, BoundedZIP's and the
/// workbook reader's errors, and validationFailed ("source provenance
/// readback", "spreadsheet readback", "formula readback", "numeric
/// readback", "blank readback", "text readback") when the package does not
/// read back as written.
crypto::Bytes make(std::string_view title, const ResearchSpreadsheet& content, const std::vector<std::string>& sources,
                   const std::optional<ResearchSourceScope>& sourceScope);

/// The plain Data/Report/Sources workbook of the first table in a saved
/// report. Throws resourceLimit("research report") past 60,000 characters
/// or 100 sources, validationFailed when the report holds no table, and
/// BoundedZIP's errors.
crypto::Bytes make(std::string_view title, std::string_view report, const std::vector<std::string>& sources);

/// Whether the report text holds a table the older path can use.
bool hasTable(std::string_view report);

/// The first table of a report text: fenced semicolon- or tab-separated
/// blocks first, then pipe tables. Rows of fields, the header first.
std::optional<std::vector<std::vector<std::string>>> firstTable(std::string_view report);

/// The fields of one delimited line: double quotes group (two inside quotes
/// give one), every field trimmed, a trailing separator gives an empty last
/// field.
std::vector<std::string> delimited(std::string_view line, char separator);

/// The sheet column letter of a zero-based index (0 is A, 23 is X).
std::string letter(std::size_t index);

} // namespace vesk::documents::ResearchWorkbook
