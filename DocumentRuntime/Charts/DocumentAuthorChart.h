#pragma once

// The native column chart of a table presentation: the chart part, whose
// caches hold the table's values, and the one-sheet workbook embedded beside
// it ("ChartData": categories in A, values in B, headers in row 1) that its
// formula references point into, so the chart stays editable.

#include "Base/Crypto/Bytes.h"
#include "DocumentWorkerProtocol/Tables/ChartSelection.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"

#include <string>

namespace vesk::documents::DocumentAuthor {

/// The chart part's XML (without the XML declaration). Expects a request the
/// engine's chart check accepted: both columns inside every row and at least
/// one body row. Category texts are the cells' display texts; values are
/// the stored numbers, never formatted; the number format of the first
/// value cell ("General" when none) goes only into the format codes.
std::string chartXML(const SourceTable& table, const ChartSelection& chart);

/// The embedded workbook's package bytes. Same expectations; throws only
/// what BoundedZIP::write throws.
crypto::Bytes chartWorkbook(const SourceTable& table, const ChartSelection& chart);

} // namespace vesk::documents::DocumentAuthor
