// The older research workbook path: the first table found in a saved report
// text, written as a plain Data/Report/Sources workbook without styles,
// charts or read-back.

#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Research/ResearchText.h"
#include "DocumentRuntime/Research/ResearchWorkbook.h"
#include "DocumentRuntime/Research/ResearchWorkbookFrame.h"

#include <algorithm>

namespace vesk::documents::ResearchWorkbook {

namespace {

using Table = std::vector<std::vector<std::string>>;

struct PlainSheet {
    std::string name;
    Table rows;
    bool numeric = false;
};

bool passesTableTest(const Table& rows) {
    if (rows.size() < 2 || rows.size() > 501) return false;
    const std::size_t width = rows.front().size();
    if (width < 2 || width > 24) return false;
    return std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
        return row.size() == width && std::all_of(row.begin(), row.end(), [](const std::string& field) {
                   return text::characterCount(field) <= 2000;
               });
    });
}

std::optional<Table> fencedTable(const std::vector<std::string>& lines) {
    bool open = false;
    Table rows;
    for (const std::string& line : lines) {
        if (text::trimmingWhitespace(line).starts_with("```")) {
            if (open && passesTableTest(rows)) return rows;
            open = !open;
            rows.clear();
            continue;
        }
        if (!open) continue;
        const char separator = line.find(';') != std::string::npos ? ';' : '\t';
        if (line.find(separator) != std::string::npos) rows.push_back(delimited(line, separator));
    }
    return std::nullopt;
}

std::optional<Table> pipeTable(std::vector<std::string> lines) {
    static const Regex kSeparatorCell("^:?-{3,}:?$");
    lines.emplace_back();
    Table rows;
    for (const std::string& line : lines) {
        const std::string trimmed = text::trimmingWhitespace(line);
        if (trimmed.starts_with('|') && trimmed.ends_with('|')) {
            const std::string inner = trimmed.size() >= 2 ? trimmed.substr(1, trimmed.size() - 2) : std::string();
            std::vector<std::string> parts;
            std::size_t start = 0;
            while (true) {
                const std::size_t bar = inner.find('|', start);
                parts.push_back(text::trimmingWhitespace(std::string_view(inner).substr(start, bar - start)));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            const bool separatorRow = std::all_of(parts.begin(), parts.end(),
                                                  [](const std::string& part) { return kSeparatorCell.matches(part); });
            if (!separatorRow) rows.push_back(std::move(parts));
            continue;
        }
        if (passesTableTest(rows)) return rows;
        rows.clear();
    }
    return std::nullopt;
}

/// A Data field that reads as a decimal number (a comma may stand for the
/// decimal point).
bool numericField(std::string_view field) {
    static const Regex kNumber("^-?(?:0|[1-9][0-9]{0,13})(?:[.,][0-9]{1,6})?$");
    return kNumber.matches(field);
}

std::string plainCell(const std::string& address, const std::string& value, bool numeric) {
    if (numeric && numericField(value)) {
        std::string number = value;
        std::replace(number.begin(), number.end(), ',', '.');
        return "<c r=\"" + address + "\"><v>" + number + "</v></c>";
    }
    return "<c r=\"" + address + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
           OOXML::escaped(text::prefix(researchtext::clean(value), 32'000)) + "</t></is></c>";
}

std::string plainSheetXML(const PlainSheet& sheet) {
    std::string xml = "<worksheet xmlns=\"" + std::string(OOXMLNamespaces::kSpreadsheetML) +
                      "\"><sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
                      "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews><cols><col min=\"1\" "
                      "max=\"24\" width=\"" +
                      std::string(sheet.numeric ? "28" : "100") + "\" customWidth=\"1\"/></cols><sheetData>";
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        xml += "<row r=\"" + number + "\">";
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
            xml += plainCell(letter(c) + number, sheet.rows[r][c], sheet.numeric && r > 0);
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

} // namespace

std::vector<std::string> delimited(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator && !quoted) {
            fields.push_back(text::trimmingWhitespace(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(text::trimmingWhitespace(field));
    return fields;
}

std::optional<Table> firstTable(std::string_view report) {
    const std::vector<std::string> lines = researchtext::newlineSeparatedLines(report);
    if (auto fenced = fencedTable(lines)) return fenced;
    return pipeTable(lines);
}

bool hasTable(std::string_view report) { return firstTable(report).has_value(); }

crypto::Bytes make(std::string_view title, std::string_view report, const std::vector<std::string>& sources) {
    if (text::characterCount(report) > 60'000 || sources.size() > 100) {
        throw DocumentError::resourceLimit("research report");
    }
    std::optional<Table> table = firstTable(report);
    if (!table) {
        throw DocumentError::validationFailed(
            "The saved report has no table. Continue the task to prepare spreadsheet data.");
    }
    std::vector<PlainSheet> sheets{{"Data", std::move(*table), true}, {"Report", {{std::string(title)}}, false},
                                   {"Sources", {{"Source URL"}}, false}};
    for (std::string& line : researchtext::newlineSeparatedLines(report)) sheets[1].rows.push_back({std::move(line)});
    for (const std::string& source : sources) sheets[2].rows.push_back({source});

    BoundedZIP::Parts parts;
    std::string workbook = "<workbook xmlns=\"" + std::string(OOXMLNamespaces::kSpreadsheetML) + "\" xmlns:r=\"" +
                           std::string(OOXMLNamespaces::kOfficeDocumentRelationships) + "\"><sheets>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        parts[sheetPart(i + 1)] = OOXML::data(plainSheetXML(sheets[i]));
    }
    parts["xl/workbook.xml"] = OOXML::data(workbook + "</sheets></workbook>");
    addRelationships(parts, sheets.size(), false);
    parts["[Content_Types].xml"] = contentTypes(sheets.size(), {}, {});
    return BoundedZIP::write(parts);
}

} // namespace vesk::documents::ResearchWorkbook
