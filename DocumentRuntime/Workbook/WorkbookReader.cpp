#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Normalization.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Package/OOXMLNamespaces.h"
#include "DocumentRuntime/Workbook/NumberText.h"

#include <algorithm>
#include <limits>

namespace vesk::documents {

namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelationshipsPart = "xl/_rels/workbook.xml.rels";

bool isTrueFlag(const XMLNode& node, std::string_view attribute) {
    const auto value = node.attribute(attribute);
    return value && (*value == "1" || *value == "true");
}

/// The last path component of `name`, read as a file path. A name that is
/// empty or made only of separators stays as it is once the separators are
/// dropped (so it becomes the empty text).
std::string lastPathComponent(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return std::string(name);
}

/// What construction needs of the workbook part, taken out of its tree.
struct WorkbookEntries {
    struct SheetEntry {
        std::optional<std::string> name;
        std::optional<std::string> id;
        std::optional<std::string> state;
    };
    bool transitional = false;
    bool uses1904Dates = false;
    std::string calculationMode = "auto";
    std::vector<SheetEntry> sheets;
};

std::optional<std::string> copied(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

WorkbookEntries workbookEntries(crypto::ByteView bytes) {
    const XMLNode workbook = OOXML::xml(bytes);
    WorkbookEntries out;
    out.transitional = workbook.name == "workbook" && workbook.attribute("xmlns") == OOXMLNamespaces::kSpreadsheetML;
    if (const XMLNode* properties = workbook.child("workbookPr")) {
        out.uses1904Dates = isTrueFlag(*properties, "date1904");
    }
    if (const XMLNode* calculation = workbook.child("calcPr")) {
        if (auto mode = calculation->attribute("calcMode")) out.calculationMode = std::string(*mode);
    }
    if (const XMLNode* sheetList = workbook.child("sheets")) {
        for (const XMLNode* entry : sheetList->all("sheet")) {
            out.sheets.push_back({copied(entry->attribute("name")), copied(entry->attribute("r:id")),
                                  copied(entry->attribute("state"))});
        }
    }
    return out;
}

/// Relationship identifiers to targets, for every relationship with both.
std::map<std::string, std::string, std::less<>> relationshipTargets(crypto::ByteView bytes) {
    const XMLNode relationships = OOXML::xml(bytes);
    std::map<std::string, std::string, std::less<>> targets;
    for (const XMLNode* relationship : relationships.all("Relationship")) {
        auto id = relationship->attribute("Id");
        auto target = relationship->attribute("Target");
        if (id && target) targets.emplace(std::string(*id), std::string(*target));
    }
    return targets;
}

} // namespace

const std::map<int, std::string>& WorkbookReader::builtinFormats() {
    static const std::map<int, std::string> formats{
        {0, "General"},   {1, "0"},          {2, "0.00"},          {3, "#,##0"},         {4, "#,##0.00"},
        {9, "0%"},        {10, "0.00%"},     {14, "m/d/yy"},       {15, "d-mmm-yy"},     {16, "d-mmm"},
        {17, "mmm-yy"},   {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"},        {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"}, {45, "mm:ss"},  {46, "[h]:mm:ss"},    {47, "mmss.0"},       {49, "@"},
    };
    return formats;
}

std::string WorkbookReader::stringValue(const XMLNode& node) {
    std::string out;
    for (const XMLNode& child : node.children) {
        if (child.name == "t") {
            out += child.content();
        } else if (child.name == "r") {
            for (const XMLNode* t : child.all("t")) out += t->content();
        }
    }
    return out;
}

WorkbookReader::WorkbookReader(crypto::ByteView data, std::string_view sourceName) {
    if (sourceName.size() > kMaximumSourceNameBytes) throw DocumentError::resourceLimit("source name");
    sourceName_ = lastPathComponent(sourceName);
    sourceSHA256_ = OOXML::hash(data);
    parts_ = OOXML::package(data, false, false);

    const auto workbookPart = parts_.find(kWorkbookPart);
    const auto relationshipsPart = parts_.find(kWorkbookRelationshipsPart);
    if (workbookPart == parts_.end() || relationshipsPart == parts_.end()) {
        throw DocumentError::unsupported("XLSX workbook structure");
    }
    // One parsed part at a time: a tree can take many times its part's
    // bytes, so what is needed of each is taken out and the tree dropped
    // before the next part is parsed.
    const WorkbookEntries workbook = workbookEntries(workbookPart->second);
    const auto targets = relationshipTargets(relationshipsPart->second);

    if (!workbook.transitional) throw DocumentError::unsupported("only Transitional XLSX is supported");
    uses1904Dates_ = workbook.uses1904Dates;
    calculationMode_ = workbook.calculationMode;

    std::set<std::string> seenNames;
    for (const auto& entry : workbook.sheets) {
        if (!entry.name || text::characterCount(*entry.name) > kMaximumSheetNameCharacters || !entry.id) {
            throw DocumentError::invalidArchive("worksheet identity");
        }
        const std::string folded = text::normalized(text::lowercased(*entry.name));
        const auto target = targets.find(*entry.id);
        if (!seenNames.insert(folded).second || target == targets.end()) {
            throw DocumentError::invalidArchive("worksheet identity");
        }
        Sheet sheet;
        sheet.name = *entry.name;
        sheet.hidden = entry.state && *entry.state != "visible";
        sheet.path = OOXML::resolve(target->second, kWorkbookRelationshipsPart);
        sheets_.push_back(std::move(sheet));
    }
    if (sheets_.empty() || sheets_.size() > kMaximumSheets) throw DocumentError::resourceLimit("worksheet count");
    // A worksheet part belongs to one sheet: sheets sharing a part would
    // have inspection parse that part once per sheet.
    std::set<std::string_view> seenPaths;
    for (const Sheet& sheet : sheets_) {
        if (!seenPaths.insert(sheet.path).second) throw DocumentError::invalidArchive("worksheet identity");
    }

    if (const auto strings = parts_.find("xl/sharedStrings.xml"); strings != parts_.end()) {
        const XMLNode root = OOXML::xml(strings->second);
        const auto items = root.all("si");
        if (items.size() > kMaximumSharedStrings) throw DocumentError::resourceLimit("shared strings");
        sharedStrings_.reserve(items.size());
        for (const XMLNode* item : items) {
            std::string value = stringValue(*item);
            if (value.size() > kMaximumSharedStringCharacters &&
                text::characterCount(value) > kMaximumSharedStringCharacters) {
                throw DocumentError::resourceLimit("shared strings");
            }
            sharedStrings_.push_back(std::move(value));
        }
    }

    if (const auto stylesPart = parts_.find("xl/styles.xml"); stylesPart != parts_.end()) {
        const XMLNode root = OOXML::xml(stylesPart->second);
        std::map<long long, std::string> custom;
        if (const XMLNode* formats = root.child("numFmts")) {
            for (const XMLNode* format : formats->all("numFmt")) {
                const auto idText = format->attribute("numFmtId");
                const auto code = format->attribute("formatCode");
                const auto id = idText ? numbertext::decimalInteger(*idText) : std::nullopt;
                if (!id || !code || text::characterCount(*code) > kMaximumFormatCodeCharacters ||
                    !custom.emplace(*id, std::string(*code)).second) {
                    throw DocumentError::invalidArchive("number format");
                }
            }
        }
        if (const XMLNode* cellFormats = root.child("cellXfs")) {
            for (const XMLNode* xf : cellFormats->all("xf")) {
                const std::string idText(xf->attribute("numFmtId").value_or("0"));
                const auto id = numbertext::decimalInteger(idText);
                if (!id) {
                    styles_.emplace_back(std::nullopt);
                } else if (auto found = custom.find(*id); found != custom.end()) {
                    styles_.emplace_back(found->second);
                } else if (*id >= std::numeric_limits<int>::min() && *id <= std::numeric_limits<int>::max() &&
                           builtinFormats().contains(static_cast<int>(*id))) {
                    styles_.emplace_back(builtinFormats().at(static_cast<int>(*id)));
                } else {
                    styles_.emplace_back("unsupported-format-" + std::to_string(*id));
                }
            }
        }
    }
}

WorkbookReader::ParsedSheet WorkbookReader::parsed(const Sheet& sheet) const {
    const auto part = parts_.find(sheet.path);
    if (part == parts_.end()) throw DocumentError::invalidArchive("missing worksheet");
    XMLNode root = OOXML::xml(part->second);
    if (root.name != "worksheet") throw DocumentError::unsupported("worksheet type");

    ParsedSheet result;
    std::set<long long> seenRows;
    if (XMLNode* data = const_cast<XMLNode*>(root.child("sheetData"))) {
        for (XMLNode& row : data->children) {
            if (row.name != "row") continue;
            const auto rowText = row.attribute("r");
            const auto number = rowText ? numbertext::decimalInteger(*rowText) : std::nullopt;
            if (!number || *number < 1 || *number > CellAddress::kMaximumRow || !seenRows.insert(*number).second) {
                throw DocumentError::invalidArchive("worksheet row identity");
            }
            if (isTrueFlag(row, "hidden")) result.hiddenRows.insert(static_cast<int>(*number));
            for (XMLNode& cell : row.children) {
                if (cell.name != "c") continue;
                const auto reference = cell.attribute("r");
                if (!reference) throw DocumentError::invalidArchive("cell without address");
                const CellAddress address = CellAddress::parse(*reference);
                if (address.row != *number || result.cells.contains(address)) {
                    throw DocumentError::invalidArchive("duplicate cell or mismatched row");
                }
                // The tree is ours and dropped after this parse: move rather than copy.
                result.cells.emplace(address, std::move(cell));
                if (result.cells.size() > kMaximumPopulatedCells) {
                    throw DocumentError::resourceLimit("populated cell count");
                }
            }
        }
    }
    if (const XMLNode* columns = root.child("cols")) {
        for (const XMLNode* column : columns->all("col")) {
            if (!isTrueFlag(*column, "hidden")) continue;
            const auto minText = column->attribute("min");
            const auto maxText = column->attribute("max");
            const auto low = minText ? numbertext::decimalInteger(*minText) : std::nullopt;
            const auto high = maxText ? numbertext::decimalInteger(*maxText) : std::nullopt;
            if (!low || !high || *low < 1 || *high < *low || *high > CellAddress::kMaximumColumn) {
                throw DocumentError::invalidArchive("column bounds");
            }
            result.hiddenColumns.emplace_back(static_cast<int>(*low), static_cast<int>(*high));
        }
    }
    if (const XMLNode* merges = root.child("mergeCells")) {
        for (const XMLNode* merge : merges->all("mergeCell")) {
            result.mergedRanges.push_back(CellRange::parse(merge->attribute("ref").value_or("")));
        }
    }
    result.hasAutoFilter = root.child("autoFilter") != nullptr;
    return result;
}

WorkbookInspection WorkbookReader::inspection() const {
    WorkbookInspection inspection;
    inspection.sourceName = sourceName_;
    inspection.sourceSHA256 = sourceSHA256_;
    for (const Sheet& sheet : sheets_) {
        const ParsedSheet parsedSheet = parsed(sheet);
        WorksheetInspection summary;
        summary.name = sheet.name;
        summary.hidden = sheet.hidden;
        if (!parsedSheet.cells.empty()) {
            int minColumn = CellAddress::kMaximumColumn, minRow = CellAddress::kMaximumRow, maxColumn = 1, maxRow = 1;
            for (const auto& [address, node] : parsedSheet.cells) {
                minColumn = std::min(minColumn, address.column);
                minRow = std::min(minRow, address.row);
                maxColumn = std::max(maxColumn, address.column);
                maxRow = std::max(maxRow, address.row);
                if (node.child("f")) {
                    ++summary.formulaCellCount;
                    const XMLNode* value = node.child("v");
                    if (!value || value->content().empty()) ++summary.formulasMissingCache;
                }
            }
            summary.populatedRange =
                CellAddress(minColumn, minRow).name() + ":" + CellAddress(maxColumn, maxRow).name();
        }
        summary.populatedCellCount = static_cast<std::int64_t>(parsedSheet.cells.size());
        summary.hasHiddenRowsOrColumns = !parsedSheet.hiddenRows.empty() || !parsedSheet.hiddenColumns.empty();
        summary.hasAutoFilter = parsedSheet.hasAutoFilter;
        inspection.sheets.push_back(std::move(summary));
    }
    inspection.dateSystem = uses1904Dates_ ? "1904" : "1900";
    inspection.calculationMode = calculationMode_;
    inspection.warnings = {"Reads the saved file snapshot. Unsaved Office edits are not included.",
                           "Formula caches are never treated as freshly recalculated values."};
    return inspection;
}

} // namespace vesk::documents
