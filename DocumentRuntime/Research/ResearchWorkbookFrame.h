#pragma once

// The package frame both research workbook paths share: the package and
// workbook relationships and the content-types part of a workbook whose
// sheet N is "xl/worksheets/sheetN.xml", related as "rIdN".

#include "DocumentRuntime/Archive/BoundedZIP.h"

#include <string>
#include <utility>
#include <vector>

namespace vesk::documents::ResearchWorkbook {

/// One content-type override: part name (without the leading "/") and type.
using Override = std::pair<std::string, std::string>;

inline constexpr std::string_view kWorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

/// The part name of sheet `number` (from 1).
std::string sheetPart(std::size_t number);

/// Adds "_rels/.rels" and "xl/_rels/workbook.xml.rels" (the sheets, then the
/// styles part when `withStyles`) to `parts`.
void addRelationships(BoundedZIP::Parts& parts, std::size_t sheetCount, bool withStyles);

/// The content types: the rels and xml defaults, the workbook, `before`
/// (parts listed between the workbook and the sheets), every sheet, then
/// `after`.
crypto::Bytes contentTypes(std::size_t sheetCount, const std::vector<Override>& before,
                           const std::vector<Override>& after);

} // namespace vesk::documents::ResearchWorkbook
