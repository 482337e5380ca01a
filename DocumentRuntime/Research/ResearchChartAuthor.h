#pragma once

// The native chart of a research dataset: the DrawingML chart part, whose
// series refer to a sheet named Data and cache every label and value; the
// small workbook embedded beside it in a PPTX or DOCX package; and the
// checks that prove, after a package was written, that a chart and its
// workbook say exactly what the dataset says. Missing values stay gaps.
//
// Callers pass the verifiers the same resolved cells and zero-baseline flag
// they passed to `xml`. Every function is pure.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Research/ResearchSpreadsheet.h"

#include <cstdint>
#include <map>
#include <string>

namespace vesk::documents::ResearchChartAuthor {

/// Dataset column index to sheet column index.
using ColumnMap = std::map<std::int64_t, std::int64_t>;

/// The category column at 0 and the value columns at 1, 2, ... in order:
/// the layout of the embedded workbook.
ColumnMap positionMap(const ResearchSpreadsheet::Chart& chart);

/// The chart part's XML, without the XML declaration. With `embedded` the
/// part declares the relationships prefix and ends with the external data
/// element of relationship "rId1". With `zeroBaseline`, a bar chart whose
/// values all share a sign pins its value axis at zero.
std::string xml(const ResearchSpreadsheet& content, const ResearchSpreadsheet::Chart& chart,
                const ResearchSpreadsheet::Cells& cells, bool embedded, const ColumnMap& columnMap, bool zeroBaseline);

/// The five-part workbook holding the chart's columns on a sheet named
/// Data. Throws what BoundedZIP::write throws.
crypto::Bytes workbook(const ResearchSpreadsheet& content, const ResearchSpreadsheet::Chart& chart,
                       const ResearchSpreadsheet::Cells& cells);

/// Proves a chart part and its embedded workbook. Throws
/// DocumentError::validationFailed naming the first difference, or the
/// error of the engine operation that refused the bytes.
void verifyChartData(crypto::ByteView chartData, crypto::ByteView workbookData, const ResearchSpreadsheet& content,
                     const ResearchSpreadsheet::Chart& chart, const ResearchSpreadsheet::Cells& cells,
                     bool zeroBaseline);

/// Proves that slide `slideNumber` of a presentation is bound as "rId2" to
/// chart `chartNumber`, that chart to its workbook as "rId1", and then the
/// chart data.
void verifyPresentationChart(const BoundedZIP::Parts& parts, int slideNumber, int chartNumber,
                             const ResearchSpreadsheet& content, const ResearchSpreadsheet::Chart& chart,
                             const ResearchSpreadsheet::Cells& cells, bool zeroBaseline);

} // namespace vesk::documents::ResearchChartAuthor
