#pragma once

// One worksheet part read straight from its parse into typed cells: the
// worksheet half of WorkbookReader, fed by the package check's own parse of
// the part or, failing that, by a parse of its own.

#include "DocumentRuntime/Cells/CellAddress.h"
#include "DocumentRuntime/Cells/CellRange.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/XML/XMLEvents.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::documents {

/// What an operation reads of one worksheet.
struct ParsedWorksheet {
    /// A stretch of `text`, or nothing: a missing attribute or child, told
    /// apart from an empty one.
    struct Text {
        static constexpr std::uint32_t kMissing = 0xFFFF'FFFF;
        std::uint32_t offset = kMissing;
        std::uint32_t length = 0;
        bool present() const noexcept { return offset != kMissing; }
    };

    /// One populated cell (a `c` element).
    struct Cell {
        CellAddress address;
        /// The "t" and "s" attributes.
        Text type;
        Text style;
        /// The content of the first `f` child (present when there is one) and
        /// that child's "t" attribute.
        Text formula;
        Text formulaKind;
        /// The content of the first `v` child.
        Text value;
        /// The flattened rich text of the first `is` child.
        Text inlineString;
    };

    /// The cells in document order; addresses are unique.
    std::vector<Cell> cells;
    /// The characters of every Text of `cells`.
    std::string text;
    std::set<int> hiddenRows;
    /// Closed 1-based column spans, in document order.
    std::vector<std::pair<int, int>> hiddenColumns;
    bool hasAutoFilter = false;
    std::vector<CellRange> mergedRanges;

    /// The characters of `stretch`; empty when it is missing.
    std::string_view view(Text stretch) const {
        return stretch.present() ? std::string_view(text).substr(stretch.offset, stretch.length) : std::string_view();
    }
};

/// Reads one worksheet part from the events of its parse, with the limits
/// and refusals of a worksheet parse. A refusal is kept until `finish`, in
/// the order a reader walking the whole part would meet them: the root
/// first, then the rows and cells of the first `sheetData`, the hidden
/// columns of the first `cols`, the merged areas of the first `mergeCells`.
class WorksheetReader final : public XMLEventHandler {
public:
    /// Bytes that several readers may keep between them; a reader that
    /// would need more gives up its sheet (see `abandoned`).
    struct Budget {
        std::size_t bytesLeft;
    };

    /// `partBytes` is the size of the part to be read, which sizes the
    /// reader's first allocations; `budget` (optional) bounds what it keeps.
    explicit WorksheetReader(std::size_t partBytes = 0, Budget* budget = nullptr)
        : partBytes_(partBytes), budget_(budget) {}

    void start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) override;
    void end() override;
    void characters(std::string_view text) override;
    void restart() override;

    /// After a successful parse of the part: the worksheet, or the first
    /// refusal thrown as DocumentError. Not for an abandoned reader.
    ParsedWorksheet finish() &&;

    /// Whether the reader gave up its sheet to stay within its budget: the
    /// part is then to be read again when its sheet is needed.
    bool abandoned() const noexcept { return abandoned_; }

private:
    enum class Section { none, sheetData, cols, mergeCells };

    void startRow(std::span<const XMLAttribute> attributes);
    void startCell(std::span<const XMLAttribute> attributes);
    void startCellChild(std::string_view local, std::span<const XMLAttribute> attributes);
    void hiddenColumn(std::span<const XMLAttribute> attributes);
    void mergedArea(std::span<const XMLAttribute> attributes);
    void capture(ParsedWorksheet::Text* into);
    ParsedWorksheet::Text stored(std::string_view value);
    void refuse(std::optional<DocumentError>& slot, DocumentError error, bool& stopFlag);

    bool withinBudget();

    std::size_t partBytes_ = 0;
    Budget* budget_ = nullptr;
    /// What this reader has taken of the budget so far.
    std::size_t charged_ = 0;
    bool abandoned_ = false;
    ParsedWorksheet sheet_;
    std::size_t depth_ = 0;
    bool rootIsWorksheet_ = false;
    bool seenSheetData_ = false, seenCols_ = false, seenMergeCells_ = false;
    Section section_ = Section::none;
    bool inRow_ = false, inCell_ = false, inInline_ = false, inRun_ = false;
    int rowNumber_ = 0;
    /// Row numbers seen, and per column the serial of the last row that
    /// filled it, so repeats are found in constant time.
    std::vector<bool> seenRows_;
    std::vector<std::uint32_t> columnRow_;
    std::uint32_t rowSerial_ = 0;
    bool stopRows_ = false, stopColumns_ = false, stopMerges_ = false;
    std::optional<DocumentError> rowsFailure_, columnsFailure_, mergesFailure_;
    /// The capture under way: the Text being filled (nullptr when the
    /// content only extends an inline string) and the content builder.
    ParsedWorksheet::Text* capturing_ = nullptr;
    XMLContentText content_;
};

} // namespace vesk::documents
