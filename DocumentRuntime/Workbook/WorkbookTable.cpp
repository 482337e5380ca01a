// Table extraction and the conversion of one cell into a typed value.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"
#include "DocumentWorkerProtocol/Tables/DocumentNumberFormat.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace vesk::documents {

namespace {

constexpr std::array<std::string_view, 12> kDateFormats{
    "m/d/yy",   "d-mmm-yy", "d-mmm",    "mmm-yy",   "m/d/yy h:mm", "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss",
    "dd/mm/yyyy", "dd.mm.yyyy", "dd/mm/yy", "dd.mm.yy", "yyyy/mm/dd"};
constexpr std::array<std::string_view, 7> kTimeFormats{"h:mm am/pm", "h:mm:ss am/pm", "h:mm", "h:mm:ss",
                                                       "hh:mm",      "hh:mm:ss",      "mm:ss"};

bool inList(std::string_view code, const auto& list) {
    const std::string lower = text::lowercased(code);
    for (std::string_view entry : list) {
        if (entry == lower) return true;
    }
    return false;
}

/// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(long long days) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<long long>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

bool isLeap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(long long year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

/// A real calendar date written yyyy-MM-dd at the start of `text` (years 1
/// to 9999, as the POSIX pattern renders them).
bool datePrefix(std::string_view text) {
    unsigned year = 0, month = 0, day = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day)) return false;
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

/// A full internet date-time: date "T" hh:mm:ss, optional fraction, then
/// "Z" or ±hh:mm.
bool isInternetDateTime(std::string_view text) {
    if (!datePrefix(text) || text.size() < 20 || (text[10] != 'T' && text[10] != 't')) return false;
    unsigned hour = 0, minute = 0, second = 0;
    if (!digitsAt(text, 11, 2, hour) || text[13] != ':' || !digitsAt(text, 14, 2, minute) || text[16] != ':' ||
        !digitsAt(text, 17, 2, second)) {
        return false;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    std::size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        const std::size_t start = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return false;
    }
    std::string_view zone = text.substr(i);
    if (zone == "Z" || zone == "z") return true;
    unsigned zoneHour = 0, zoneMinute = 0;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2, zoneHour) &&
           zone[3] == ':' && digitsAt(zone, 4, 2, zoneMinute) && zoneHour <= 23 && zoneMinute <= 59;
}

bool hasOverlap(int lowA, int highA, int lowB, int highB) { return lowA <= highB && lowB <= highA; }

} // namespace

bool WorkbookReader::isDateFormat(std::string_view code) { return inList(code, kDateFormats); }
bool WorkbookReader::isTimeFormat(std::string_view code) { return inList(code, kTimeFormats); }
bool WorkbookReader::validNumber(std::string_view text) { return numbertext::validNumber(text); }
bool WorkbookReader::isoDateOnly(std::string_view text) { return text.size() == 10 && datePrefix(text); }

std::string WorkbookReader::excelDate(std::string_view text, const std::string& address,
                                      const std::string& format) const {
    const auto serial = numbertext::decimalValue(text);
    if (!serial || !(*serial >= 0 && *serial <= 2'958'465) || (!uses1904Dates_ && std::floor(*serial) == 60)) {
        throw DocumentError::unsupported("Excel date at " + address);
    }
    const long long baseDays = uses1904Dates_ ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 31);
    const double offset = (!uses1904Dates_ && *serial >= 61) ? *serial - 1 : *serial;
    // Whole seconds: a fraction of a second is dropped, never rounded up.
    const auto seconds = static_cast<long long>(std::floor(offset * 86'400.0));
    const long long days = baseDays + seconds / 86'400;
    const long long secondOfDay = seconds % 86'400;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", secondOfDay / 3600, secondOfDay / 60 % 60,
                  secondOfDay % 60);
    if (isTimeFormat(format)) {
        if (*serial >= 1) throw DocumentError::unsupported("time value spans multiple days at " + address);
        return clock;
    }
    const Civil civil = civilFromDays(days);
    char date[32];
    std::snprintf(date, sizeof date, "%04lld-%02u-%02u", civil.year, civil.month, civil.day);
    if (*serial != std::floor(*serial)) return std::string(date) + " " + clock;
    return date;
}

SourceCell WorkbookReader::cell(const ParsedSheet& worksheet, const ParsedSheet::Cell* node, CellAddress address,
                                bool hidden, bool allowCache, bool acceptEmptyFormula) const {
    const std::string name = address.name();
    if (!node) return SourceCell(name, SourceCellValue::missing(), std::nullopt, false, std::nullopt, hidden);

    std::optional<std::string> formula;
    const bool saved = node->value.present();
    if (node->formula.present()) {
        formula = std::string(worksheet.view(node->formula));
        if (node->formulaKind.present() && worksheet.view(node->formulaKind) != "normal") {
            throw DocumentError::unsupported("shared or array formula at " + name);
        }
        if (!allowCache || !saved) throw DocumentError::formulaValueUnavailable(name);
        if (node->value.length == 0 && !acceptEmptyFormula) throw DocumentError::formulaValueUnavailable(name);
    }
    const std::string savedText(worksheet.view(node->value));
    const std::string type(node->type.present() ? worksheet.view(node->type) : std::string_view("n"));

    std::optional<std::string> numberFormat;
    if (node->style.present()) {
        const auto index = numbertext::decimalInteger(worksheet.view(node->style));
        if (!index || *index < 0 || *index >= static_cast<long long>(styles_.size())) {
            throw DocumentError::invalidArchive("cell style index");
        }
        numberFormat = styles_[static_cast<std::size_t>(*index)];
    }

    SourceCellValue value;
    if (type == "s") {
        const auto index = numbertext::decimalInteger(savedText);
        if (!index || *index < 0 || *index >= static_cast<long long>(sharedStrings_.size())) {
            throw DocumentError::invalidArchive("shared string index");
        }
        value = SourceCellValue::text(sharedStrings_[static_cast<std::size_t>(*index)]);
    } else if (type == "inlineStr") {
        value = SourceCellValue::text(std::string(worksheet.view(node->inlineString)));
    } else if (type == "str") {
        value = SourceCellValue::text(savedText);
    } else if (type == "b") {
        if (savedText == "1") {
            value = SourceCellValue::boolean(true);
        } else if (savedText == "0") {
            value = SourceCellValue::boolean(false);
        } else {
            throw DocumentError::invalidArchive("boolean value");
        }
    } else if (type == "e") {
        value = SourceCellValue::error(savedText);
    } else if (type == "d") {
        if (!isInternetDateTime(savedText) && !isoDateOnly(savedText)) throw DocumentError::invalidArchive("ISO date");
        value = SourceCellValue::date(savedText);
    } else if (type == "n" || type.empty()) {
        if (savedText.empty()) {
            value = SourceCellValue::missing();
        } else {
            if (!validNumber(savedText)) throw DocumentError::invalidArchive("numeric cell");
            if (numberFormat && *numberFormat != "General" && *numberFormat != "@") {
                if (isDateFormat(*numberFormat) || isTimeFormat(*numberFormat)) {
                    value = SourceCellValue::date(excelDate(savedText, name, *numberFormat));
                } else if (DocumentNumberFormat::numeric(*numberFormat)) {
                    value = SourceCellValue::number(savedText);
                } else {
                    throw DocumentError::unsupported("number format at " + name);
                }
            } else {
                value = SourceCellValue::number(savedText);
            }
        }
    } else {
        throw DocumentError::unsupported("cell type " + type);
    }

    const std::string display = value.displayText();
    if (display.size() > kMaximumCellTextCharacters && text::characterCount(display) > kMaximumCellTextCharacters) {
        throw DocumentError::resourceLimit("selected cell text");
    }
    const bool hasFormula = formula.has_value();
    return SourceCell(name, std::move(value), std::move(formula), hasFormula, std::move(numberFormat), hidden);
}

SourceTable WorkbookReader::table(const TableSelection& selection,
                                  const std::unordered_set<CellAddress>& acceptedEmptyFormulaCells) const {
    const auto sheet = std::find_if(sheets_.begin(), sheets_.end(),
                                    [&](const Sheet& s) { return s.name == selection.sheetName; });
    if (sheet == sheets_.end() || sheet->hidden) {
        throw DocumentError::invalidSelection("unknown or hidden worksheet");
    }
    const CellRange range = CellRange::parse(selection.range);
    const int columnCount = range.last.column - range.first.column + 1;
    const int rowCount = range.last.row - range.first.row + 1;
    const int dataRows = rowCount - (selection.firstRowIsHeader ? 1 : 0);
    if (columnCount > kMaximumSelectedColumns || dataRows < 1 || dataRows > kMaximumDataRows) {
        throw DocumentError::resourceLimit("select at most eight columns and 200 data rows");
    }

    const std::shared_ptr<const ParsedSheet> read = parsed(*sheet);
    const ParsedSheet& worksheet = *read;
    for (const CellRange& merged : worksheet.mergedRanges) {
        if (hasOverlap(merged.first.column, merged.last.column, range.first.column, range.last.column) &&
            hasOverlap(merged.first.row, merged.last.row, range.first.row, range.last.row)) {
            throw DocumentError::unsupported("merged cells in the selected table");
        }
    }
    for (const auto& [low, high] : worksheet.hiddenColumns) {
        if (hasOverlap(low, high, range.first.column, range.last.column)) {
            throw DocumentError::invalidSelection("the selection includes hidden columns");
        }
    }

    // The cells of the range, row by row; nullptr where none is populated.
    std::vector<const ParsedSheet::Cell*> grid(static_cast<std::size_t>(columnCount) * static_cast<std::size_t>(rowCount));
    for (const ParsedSheet::Cell& found : worksheet.cells) {
        const CellAddress& at = found.address;
        if (at.row < range.first.row || at.row > range.last.row || at.column < range.first.column ||
            at.column > range.last.column) {
            continue;
        }
        grid[static_cast<std::size_t>(at.row - range.first.row) * static_cast<std::size_t>(columnCount) +
             static_cast<std::size_t>(at.column - range.first.column)] = &found;
    }

    std::vector<std::vector<SourceCell>> rows;
    for (int row = range.first.row; row <= range.last.row; ++row) {
        checkCancellation();
        const bool rowHidden = worksheet.hiddenRows.contains(row);
        if (rowHidden && !selection.includeHiddenRows) continue;
        std::vector<SourceCell> built;
        built.reserve(static_cast<std::size_t>(columnCount));
        for (int column = range.first.column; column <= range.last.column; ++column) {
            const CellAddress address(column, row);
            const ParsedSheet::Cell* found =
                grid[static_cast<std::size_t>(row - range.first.row) * static_cast<std::size_t>(columnCount) +
                     static_cast<std::size_t>(column - range.first.column)];
            built.push_back(cell(worksheet, found, address, rowHidden, selection.allowCachedFormulaValues,
                                 acceptedEmptyFormulaCells.contains(address)));
        }
        rows.push_back(std::move(built));
    }
    if (rows.empty()) throw DocumentError::invalidSelection("no visible rows");

    std::vector<std::string> columns;
    bool headerUsesCache = false;
    if (selection.firstRowIsHeader) {
        if (worksheet.hiddenRows.contains(range.first.row) && !selection.includeHiddenRows) {
            throw DocumentError::invalidSelection("header row is hidden");
        }
        const std::vector<SourceCell> header = std::move(rows.front());
        rows.erase(rows.begin());
        for (const SourceCell& cell : header) {
            headerUsesCache = headerUsesCache || cell.usesCachedFormulaValue;
            std::string name = cell.displayText();
            if (text::isBlank(name) || text::characterCount(name) > kMaximumHeaderCharacters) {
                throw DocumentError::invalidSelection("headers must be nonempty and at most 120 characters");
            }
            columns.push_back(std::move(name));
        }
    } else {
        for (int column = range.first.column; column <= range.last.column; ++column) {
            columns.push_back("Column " + columnLetters(column));
        }
    }
    if (rows.empty()) throw DocumentError::invalidSelection("no data rows");

    std::vector<std::string> warnings{"Source is the saved file snapshot."};
    bool usesCache = headerUsesCache;
    for (const auto& row : rows) {
        for (const SourceCell& cell : row) usesCache = usesCache || cell.usesCachedFormulaValue;
    }
    if (usesCache) warnings.emplace_back("Formula results are saved cached values; their freshness is unknown.");
    if (worksheet.hasAutoFilter) {
        warnings.emplace_back("Filter visibility follows saved row visibility; filter predicates are not recalculated.");
    }
    if (!worksheet.hiddenRows.empty() && !selection.includeHiddenRows) {
        warnings.emplace_back("Hidden rows are excluded.");
    }
    return SourceTable(sourceName_, sourceSHA256_, sheet->name, range.first.name() + ":" + range.last.name(),
                       std::move(columns), std::move(rows), std::move(warnings), headerUsesCache);
}

} // namespace vesk::documents
