#include "DocumentRuntime/Engine/DocumentEngine.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/Cells/CellRange.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Docx/DocumentAuthorDocx.h"
#include "DocumentRuntime/Pptx/DocumentAuthorPptx.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"
#include "DocumentWorkerProtocol/Tables/DocumentNumberFormat.h"

#include <set>

namespace vesk::documents::DocumentEngine {

namespace {

std::size_t length(std::string_view text) { return text::characterCount(text); }

/// Cheap bound first: a text of at most `limit` bytes has at most `limit`
/// characters.
bool longerThan(std::string_view text, std::size_t limit) { return text.size() > limit && length(text) > limit; }

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

WorkbookInspection inspectXLSX(crypto::ByteView data, std::string_view sourceName) {
    return WorkbookReader(data, sourceName).inspection();
}

SourceTable extractTable(crypto::ByteView data, std::string_view sourceName, const TableSelection& selection) {
    return WorkbookReader(data, sourceName).table(selection, {});
}

void validateInput(const SourceTable& table, std::string_view title) {
    const auto bounds = [] { return DocumentError::invalidSelection("table, title, or source bounds"); };
    if (text::isBlank(title) || longerThan(title, 160)) throw bounds();
    if (table.columns.empty() || table.columns.size() > 8 || table.rows.empty() || table.rows.size() > 200) {
        throw bounds();
    }
    for (const std::string& column : table.columns) {
        if (column.empty() || longerThan(column, 120)) throw bounds();
    }
    for (const auto& row : table.rows) {
        if (row.size() != table.columns.size()) throw bounds();
    }
    if (longerThan(table.sourceName, 512) || table.sourceName.find_first_of("/\\") != std::string::npos) {
        throw bounds();
    }
    if (!isLowerHexDigest(table.sourceSHA256)) throw bounds();
    if (longerThan(table.sheetName, 64)) throw bounds();
    if (table.warnings.size() > 16) throw bounds();
    for (const std::string& warning : table.warnings) {
        if (longerThan(warning, 500)) throw bounds();
    }

    const CellRange range = CellRange::parse(table.selectedRange);
    std::set<CellAddress> seen;
    for (const auto& row : table.rows) {
        for (const SourceCell& cell : row) {
            const CellAddress address = CellAddress::parse(cell.address);
            const bool inside = address.row >= range.first.row && address.row <= range.last.row &&
                                address.column >= range.first.column && address.column <= range.last.column;
            if (!inside || !seen.insert(address).second || longerThan(cell.value.displayText(), 2'000) ||
                (cell.formula && longerThan(*cell.formula, 8'192)) ||
                (cell.numberFormat && longerThan(*cell.numberFormat, 256))) {
                throw DocumentError::invalidSelection("cell lineage or bounds");
            }
            if (cell.value.kind() == SourceCellValue::Kind::number) {
                bool acceptable = WorkbookReader::validNumber(cell.value.payload());
                if (acceptable && cell.numberFormat && *cell.numberFormat != "General" && *cell.numberFormat != "@") {
                    acceptable = DocumentNumberFormat::numeric(*cell.numberFormat).has_value() ||
                                 WorkbookReader::isDateFormat(*cell.numberFormat) ||
                                 WorkbookReader::isTimeFormat(*cell.numberFormat);
                }
                if (!acceptable) throw DocumentError::invalidSelection("numeric value or unsupported format");
            }
            if (cell.formula && !cell.usesCachedFormulaValue) throw DocumentError::formulaValueUnavailable(cell.address);
        }
    }
}

void validateChart(const ChartSelection& chart, const SourceTable& table) {
    const auto columns = static_cast<std::int64_t>(table.columns.size());
    if (chart.categoryColumn < 0 || chart.categoryColumn >= columns || chart.valueColumn < 0 ||
        chart.valueColumn >= columns || chart.categoryColumn == chart.valueColumn || table.rows.size() > 30 ||
        longerThan(chart.title, 160)) {
        throw DocumentError::invalidSelection("chart needs two different columns and at most 30 rows");
    }
    const auto category = static_cast<std::size_t>(chart.categoryColumn);
    const auto value = static_cast<std::size_t>(chart.valueColumn);
    std::set<std::string> formats;
    for (const auto& row : table.rows) {
        // A row too short for either column is refused like a missing value:
        // on the validate path this check runs before the table's own bounds.
        const auto missing = [] {
            return DocumentError::invalidSelection(
                "chart categories and numeric values must be present; missing values are not zero");
        };
        if (row.size() <= category || row.size() <= value) throw missing();
        const std::string categoryText = row[category].displayText();
        if (categoryText.empty() || longerThan(categoryText, 60)) throw missing();
        const SourceCell& cell = row[value];
        if (cell.value.kind() != SourceCellValue::Kind::number || !WorkbookReader::validNumber(cell.value.payload())) {
            throw missing();
        }
        formats.insert(cell.numberFormat.value_or("General"));
    }
    if (formats.size() != 1) throw DocumentError::invalidSelection("chart values have mixed formats or units");
}

GeneratedDocument createDOCX(const SourceTable& table, std::string_view title) {
    validateInput(table, title);
    crypto::Bytes bytes = DocumentAuthor::docx(table, title);
    DocumentValidation validation = validate(bytes, DocumentFormat::docx, table, std::nullopt);
    return GeneratedDocument(std::move(bytes), DocumentFormat::docx, table.sourceSHA256, std::move(validation));
}

GeneratedDocument createPPTX(const SourceTable& table, std::string_view title,
                             const std::optional<ChartSelection>& chart) {
    validateInput(table, title);
    const auto tooLong = [] {
        return DocumentError::unsupported("long slide cells; use a Word table or a smaller presentation selection");
    };
    for (const std::string& column : table.columns) {
        if (longerThan(column, 60)) throw tooLong();
    }
    for (const auto& row : table.rows) {
        for (const SourceCell& cell : row) {
            if (longerThan(cell.displayText(), 80)) throw tooLong();
        }
    }
    if (chart) validateChart(*chart, table);
    crypto::Bytes bytes = DocumentAuthor::pptx(table, title, chart);
    DocumentValidation validation = validate(bytes, DocumentFormat::pptx, table, chart);
    return GeneratedDocument(std::move(bytes), DocumentFormat::pptx, table.sourceSHA256, std::move(validation));
}

} // namespace vesk::documents::DocumentEngine
