#pragma once

// The one entry to the document engine: inspect a workbook, extract a table,
// create a Word or PowerPoint document from a table, validate a generated
// package. Stateless; every operation returns a record or throws
// DocumentError, and the errors of the layers below pass through unchanged.

#include "Base/Crypto/Bytes.h"
#include "DocumentWorkerProtocol/Records/DocumentFormat.h"
#include "DocumentWorkerProtocol/Records/DocumentValidation.h"
#include "DocumentWorkerProtocol/Records/GeneratedDocument.h"
#include "DocumentWorkerProtocol/Records/WorkbookInspection.h"
#include "DocumentWorkerProtocol/Tables/ChartSelection.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"
#include "DocumentWorkerProtocol/Tables/TableSelection.h"

#include <optional>
#include <string_view>

namespace vesk::documents::DocumentEngine {

WorkbookInspection inspectXLSX(crypto::ByteView data, std::string_view sourceName);
SourceTable extractTable(crypto::ByteView data, std::string_view sourceName, const TableSelection& selection);

/// Checks the table and title, writes the package and validates it against
/// the table before returning it.
GeneratedDocument createDOCX(const SourceTable& table, std::string_view title);
GeneratedDocument createPPTX(const SourceTable& table, std::string_view title,
                             const std::optional<ChartSelection>& chart);

/// Whether `data` is a package this engine writes and, with an expected
/// table, whether it shows exactly that table.
DocumentValidation validate(crypto::ByteView data, DocumentFormat format,
                            const std::optional<SourceTable>& expectedTable,
                            const std::optional<ChartSelection>& expectedChart);

/// The bounds of a table and title given to the creating operations.
void validateInput(const SourceTable& table, std::string_view title);
/// The bounds of a chart request over `table`.
void validateChart(const ChartSelection& chart, const SourceTable& table);

} // namespace vesk::documents::DocumentEngine
