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
constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";
constexpr std::string_view kStylesPart = "xl/styles.xml";

bool isTrueFlag(std::span<const XMLAttribute> attributes, std::string_view name) {
    const XMLAttribute* value = findAttribute(attributes, name);
    return value && (value->value == "1" || value->value == "true");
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

/// What construction needs of the workbook part, taken from its parse.
class WorkbookPartReader final : public XMLEventHandler {
public:
    struct SheetEntry {
        std::optional<std::string> name;
        std::optional<std::string> id;
        std::optional<std::string> state;
    };
    bool transitional = false;
    bool uses1904Dates = false;
    std::string calculationMode = "auto";
    std::vector<SheetEntry> sheets;

    void start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) override {
        const std::string_view local = localNameView(qualifiedName);
        if (depth_ == 0) {
            const XMLAttribute* space = findAttribute(attributes, "xmlns");
            transitional = local == "workbook" && space && space->value == OOXMLNamespaces::kSpreadsheetML;
        } else if (depth_ == 1) {
            // Only the first element of each name counts.
            if (local == "workbookPr" && !seenProperties_) {
                seenProperties_ = true;
                uses1904Dates = isTrueFlag(attributes, "date1904");
            } else if (local == "calcPr" && !seenCalculation_) {
                seenCalculation_ = true;
                if (const XMLAttribute* mode = findAttribute(attributes, "calcMode")) {
                    calculationMode = std::string(mode->value);
                }
            } else if (local == "sheets" && !seenSheets_) {
                seenSheets_ = true;
                inSheets_ = true;
            }
        } else if (depth_ == 2 && inSheets_ && local == "sheet") {
            sheets.push_back({copied(attributes, "name"), copied(attributes, "r:id"), copied(attributes, "state")});
        }
        ++depth_;
    }
    void end() override {
        if (--depth_ == 1) inSheets_ = false;
    }
    void characters(std::string_view) override {}
    void restart() override { *this = WorkbookPartReader(); }

private:
    static std::optional<std::string> copied(std::span<const XMLAttribute> attributes, std::string_view name) {
        const XMLAttribute* found = findAttribute(attributes, name);
        if (!found) return std::nullopt;
        return std::string(found->value);
    }

    std::size_t depth_ = 0;
    bool seenProperties_ = false, seenCalculation_ = false, seenSheets_ = false, inSheets_ = false;
};

/// Relationship identifiers to targets, for every relationship with both.
class RelationshipTargetsReader final : public XMLEventHandler {
public:
    std::map<std::string, std::string, std::less<>> targets;

    void start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) override {
        if (depth_++ != 1 || localNameView(qualifiedName) != "Relationship") return;
        const XMLAttribute* id = findAttribute(attributes, "Id");
        const XMLAttribute* target = findAttribute(attributes, "Target");
        if (id && target) targets.emplace(std::string(id->value), std::string(target->value));
    }
    void end() override { --depth_; }
    void characters(std::string_view) override {}
    void restart() override { *this = RelationshipTargetsReader(); }

private:
    std::size_t depth_ = 0;
};

/// The shared-string table: each `si` child of the root flattened to its
/// plain text (the content of its `t` children and of its runs' `t`
/// children, in order). Past the table's limit nothing more is kept.
class SharedStringsReader final : public XMLEventHandler {
public:
    std::vector<std::string> strings;
    bool tooMany = false;

    void start(std::string_view qualifiedName, std::span<const XMLAttribute>) override {
        if (content_.active()) {
            content_.start();
        } else {
            const std::string_view local = localNameView(qualifiedName);
            if (depth_ == 1 && local == "si") {
                if (strings.size() == WorkbookReader::kMaximumSharedStrings) tooMany = true;
                inItem_ = !tooMany;
                if (inItem_) strings.emplace_back();
            } else if (depth_ == 2 && inItem_ && local == "t") {
                content_.begin(strings.back());
            } else if (depth_ == 2 && inItem_ && local == "r") {
                inRun_ = true;
            } else if (depth_ == 3 && inRun_ && local == "t") {
                content_.begin(strings.back());
            }
        }
        ++depth_;
    }
    void end() override {
        --depth_;
        if (content_.active()) {
            content_.end();
        } else if (depth_ == 1) {
            inItem_ = false;
        } else if (depth_ == 2) {
            inRun_ = false;
        }
    }
    void characters(std::string_view text) override {
        if (content_.active()) content_.characters(text);
    }
    void restart() override { *this = SharedStringsReader(); }

private:
    std::size_t depth_ = 0;
    bool inItem_ = false, inRun_ = false;
    XMLContentText content_;
};

/// The number formats of the style sheet as written: the `numFmt` children
/// of the first `numFmts`, and the "numFmtId" of each `xf` child of the
/// first `cellXfs`. Checked and resolved by the reader.
class StylesReader final : public XMLEventHandler {
public:
    struct Format {
        std::optional<std::string> id;
        std::optional<std::string> code;
    };
    std::vector<Format> formats;
    std::vector<std::optional<std::string>> cellFormatIds;

    void start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) override {
        const std::string_view local = localNameView(qualifiedName);
        if (depth_ == 1 && local == "numFmts" && !seenFormats_) {
            seenFormats_ = true;
            section_ = Section::formats;
        } else if (depth_ == 1 && local == "cellXfs" && !seenCellFormats_) {
            seenCellFormats_ = true;
            section_ = Section::cellFormats;
        } else if (depth_ == 2 && section_ == Section::formats && local == "numFmt") {
            formats.push_back({copied(attributes, "numFmtId"), copied(attributes, "formatCode")});
        } else if (depth_ == 2 && section_ == Section::cellFormats && local == "xf") {
            cellFormatIds.push_back(copied(attributes, "numFmtId"));
        }
        ++depth_;
    }
    void end() override {
        if (--depth_ == 1) section_ = Section::none;
    }
    void characters(std::string_view) override {}
    void restart() override { *this = StylesReader(); }

private:
    enum class Section { none, formats, cellFormats };
    static std::optional<std::string> copied(std::span<const XMLAttribute> attributes, std::string_view name) {
        const XMLAttribute* found = findAttribute(attributes, name);
        if (!found) return std::nullopt;
        return std::string(found->value);
    }

    std::size_t depth_ = 0;
    bool seenFormats_ = false, seenCellFormats_ = false;
    Section section_ = Section::none;
};

/// What the worksheets read during construction may keep between them;
/// a sheet past it is parsed again when a request reads it.
constexpr std::size_t kKeptWorksheetBytes = 32 << 20;

/// The readers construction attaches to the package check's parses: one
/// per workbook-level part, and a worksheet reader for every other XML
/// part, since which parts are worksheets is known only once the workbook
/// has been read.
struct PartCapture {
    WorkbookPartReader workbook;
    RelationshipTargetsReader relationships;
    SharedStringsReader sharedStrings;
    StylesReader styles;
    std::set<std::string, std::less<>> captured;
    WorksheetReader::Budget budget{kKeptWorksheetBytes};
    std::map<std::string, WorksheetReader, std::less<>> worksheets;

    XMLEventHandler* readerFor(std::string_view name, crypto::ByteView content) {
        captured.emplace(name);
        if (name == kWorkbookPart) return &workbook;
        if (name == kWorkbookRelationshipsPart) return &relationships;
        if (name == kSharedStringsPart) return &sharedStrings;
        if (name == kStylesPart) return &styles;
        return &worksheets.try_emplace(std::string(name), content.size(), &budget).first->second;
    }

    /// Makes sure `reader` has seen the part `name`: parses it now when the
    /// package check did not hand it over.
    void read(const BoundedZIP::Parts& parts, std::string_view name, XMLEventHandler& reader) const {
        if (captured.contains(name)) return;
        reader.restart();
        OOXML::parse(parts.find(name)->second, reader);
    }
};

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

WorkbookReader::WorkbookReader(crypto::ByteView data, std::string_view sourceName) {
    if (sourceName.size() > kMaximumSourceNameBytes) throw DocumentError::resourceLimit("source name");
    sourceName_ = lastPathComponent(sourceName);
    sourceSHA256_ = OOXML::hash(data);
    PartCapture capture;
    parts_ = OOXML::package(data, false, false, [&](std::string_view name, crypto::ByteView content) { return capture.readerFor(name, content); });

    if (!parts_.contains(kWorkbookPart) || !parts_.contains(kWorkbookRelationshipsPart)) {
        throw DocumentError::unsupported("XLSX workbook structure");
    }
    capture.read(parts_, kWorkbookPart, capture.workbook);
    capture.read(parts_, kWorkbookRelationshipsPart, capture.relationships);
    const WorkbookPartReader& workbook = capture.workbook;
    const auto& targets = capture.relationships.targets;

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
    // have inspection read that part once per sheet.
    std::set<std::string_view> seenPaths;
    for (const Sheet& sheet : sheets_) {
        if (!seenPaths.insert(sheet.path).second) throw DocumentError::invalidArchive("worksheet identity");
    }

    if (parts_.contains(kSharedStringsPart)) {
        capture.read(parts_, kSharedStringsPart, capture.sharedStrings);
        if (capture.sharedStrings.tooMany) throw DocumentError::resourceLimit("shared strings");
        for (const std::string& value : capture.sharedStrings.strings) {
            if (value.size() > kMaximumSharedStringCharacters &&
                text::characterCount(value) > kMaximumSharedStringCharacters) {
                throw DocumentError::resourceLimit("shared strings");
            }
        }
        sharedStrings_ = std::move(capture.sharedStrings.strings);
    }

    if (parts_.contains(kStylesPart)) {
        capture.read(parts_, kStylesPart, capture.styles);
        std::map<long long, std::string> custom;
        for (const StylesReader::Format& format : capture.styles.formats) {
            const auto id = format.id ? numbertext::decimalInteger(*format.id) : std::nullopt;
            if (!id || !format.code || text::characterCount(*format.code) > kMaximumFormatCodeCharacters ||
                !custom.emplace(*id, *format.code).second) {
                throw DocumentError::invalidArchive("number format");
            }
        }
        for (const std::optional<std::string>& idText : capture.styles.cellFormatIds) {
            const auto id = numbertext::decimalInteger(idText.value_or("0"));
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

    // Keep what was read of the sheets' parts. A part that is also a
    // workbook-level part was read by that part's reader instead, and one
    // past the budget was given up: both are parsed again when their sheet
    // is read.
    for (const Sheet& sheet : sheets_) {
        const auto found = capture.worksheets.find(sheet.path);
        if (found == capture.worksheets.end() || found->second.abandoned()) continue;
        ReadWorksheet& kept = worksheets_[sheet.path];
        try {
            kept.sheet = std::make_shared<const ParsedSheet>(std::move(found->second).finish());
        } catch (const DocumentError& error) {
            kept.failure = error;
        }
    }
}

std::shared_ptr<const WorkbookReader::ParsedSheet> WorkbookReader::parsed(const Sheet& sheet) const {
    if (const auto kept = worksheets_.find(sheet.path); kept != worksheets_.end()) {
        if (kept->second.failure) throw *kept->second.failure;
        return kept->second.sheet;
    }
    const auto part = parts_.find(sheet.path);
    if (part == parts_.end()) throw DocumentError::invalidArchive("missing worksheet");
    WorksheetReader reader;
    OOXML::parse(part->second, reader);
    return std::make_shared<const ParsedSheet>(std::move(reader).finish());
}

WorkbookInspection WorkbookReader::inspection() const {
    WorkbookInspection inspection;
    inspection.sourceName = sourceName_;
    inspection.sourceSHA256 = sourceSHA256_;
    for (const Sheet& sheet : sheets_) {
        const std::shared_ptr<const ParsedSheet> read = parsed(sheet);
        const ParsedSheet& parsedSheet = *read;
        WorksheetInspection summary;
        summary.name = sheet.name;
        summary.hidden = sheet.hidden;
        if (!parsedSheet.cells.empty()) {
            int minColumn = CellAddress::kMaximumColumn, minRow = CellAddress::kMaximumRow, maxColumn = 1, maxRow = 1;
            for (const ParsedSheet::Cell& cell : parsedSheet.cells) {
                minColumn = std::min(minColumn, cell.address.column);
                minRow = std::min(minRow, cell.address.row);
                maxColumn = std::max(maxColumn, cell.address.column);
                maxRow = std::max(maxRow, cell.address.row);
                if (cell.formula.present()) {
                    ++summary.formulaCellCount;
                    if (cell.value.length == 0) ++summary.formulasMissingCache;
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
