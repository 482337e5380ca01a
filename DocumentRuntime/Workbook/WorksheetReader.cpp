#include "DocumentRuntime/Workbook/WorksheetReader.h"

#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include <algorithm>

namespace vesk::documents {

namespace {

bool isTrueFlag(std::span<const XMLAttribute> attributes, std::string_view name) {
    const XMLAttribute* value = findAttribute(attributes, name);
    return value && (value->value == "1" || value->value == "true");
}

std::optional<long long> integerAttribute(std::span<const XMLAttribute> attributes, std::string_view name) {
    const XMLAttribute* value = findAttribute(attributes, name);
    return value ? numbertext::decimalInteger(value->value) : std::nullopt;
}

} // namespace

void WorksheetReader::restart() {
    if (budget_) budget_->bytesLeft += charged_;
    *this = WorksheetReader(partBytes_, budget_);
}

bool WorksheetReader::withinBudget() {
    if (!budget_) return true;
    const std::size_t used = sheet_.cells.capacity() * sizeof(ParsedWorksheet::Cell) + sheet_.text.capacity();
    if (used <= charged_) return true;
    if (used - charged_ <= budget_->bytesLeft) {
        budget_->bytesLeft -= used - charged_;
        charged_ = used;
        return true;
    }
    // Give everything back and read nothing more of this part.
    budget_->bytesLeft += charged_;
    charged_ = 0;
    sheet_ = ParsedWorksheet();
    abandoned_ = true;
    stopRows_ = stopColumns_ = stopMerges_ = true;
    inRow_ = inCell_ = false;
    return false;
}

ParsedWorksheet::Text WorksheetReader::stored(std::string_view value) {
    const ParsedWorksheet::Text stretch{static_cast<std::uint32_t>(sheet_.text.size()),
                                        static_cast<std::uint32_t>(value.size())};
    sheet_.text.append(value);
    return stretch;
}

void WorksheetReader::capture(ParsedWorksheet::Text* into) {
    capturing_ = into;
    if (into) *into = {static_cast<std::uint32_t>(sheet_.text.size()), 0};
    content_.begin(sheet_.text);
}

void WorksheetReader::refuse(std::optional<DocumentError>& slot, DocumentError error, bool& stopFlag) {
    slot = std::move(error);
    stopFlag = true;
}

void WorksheetReader::start(std::string_view qualifiedName, std::span<const XMLAttribute> attributes) {
    if (content_.active()) {
        content_.start();
        ++depth_;
        return;
    }
    const std::string_view local = localNameView(qualifiedName);
    switch (depth_) {
    case 0:
        rootIsWorksheet_ = local == "worksheet";
        break;
    case 1:
        if (!rootIsWorksheet_) break;
        if (local == "sheetData" && !seenSheetData_) {
            seenSheetData_ = true;
            section_ = Section::sheetData;
        } else if (local == "cols" && !seenCols_) {
            seenCols_ = true;
            section_ = Section::cols;
        } else if (local == "mergeCells" && !seenMergeCells_) {
            seenMergeCells_ = true;
            section_ = Section::mergeCells;
        } else if (local == "autoFilter") {
            sheet_.hasAutoFilter = true;
        }
        break;
    case 2:
        if (section_ == Section::sheetData && local == "row" && !stopRows_) startRow(attributes);
        if (section_ == Section::cols && local == "col" && !stopColumns_) hiddenColumn(attributes);
        if (section_ == Section::mergeCells && local == "mergeCell" && !stopMerges_) mergedArea(attributes);
        break;
    case 3:
        if (inRow_ && local == "c" && !stopRows_) startCell(attributes);
        break;
    case 4:
        if (inCell_) startCellChild(local, attributes);
        break;
    case 5:
        // Rich text: the t children of the inline string, and the t children
        // of its runs.
        if (inInline_ && local == "t") capture(nullptr);
        if (inInline_ && local == "r") inRun_ = true;
        break;
    case 6:
        if (inRun_ && local == "t") capture(nullptr);
        break;
    default:
        break;
    }
    ++depth_;
}

void WorksheetReader::end() {
    --depth_;
    if (content_.active()) {
        if (content_.end() && capturing_) {
            capturing_->length = static_cast<std::uint32_t>(sheet_.text.size()) - capturing_->offset;
        }
        return;
    }
    switch (depth_) {
    case 1:
        section_ = Section::none;
        break;
    case 2:
        inRow_ = false;
        break;
    case 3:
        inCell_ = false;
        break;
    case 4:
        if (inInline_) {
            ParsedWorksheet::Text& inlineString = sheet_.cells.back().inlineString;
            inlineString.length = static_cast<std::uint32_t>(sheet_.text.size()) - inlineString.offset;
            inInline_ = false;
        }
        break;
    case 5:
        inRun_ = false;
        break;
    default:
        break;
    }
}

void WorksheetReader::characters(std::string_view text) {
    if (content_.active()) content_.characters(text);
}

void WorksheetReader::startRow(std::span<const XMLAttribute> attributes) {
    const auto number = integerAttribute(attributes, "r");
    if (seenRows_.empty()) {
        seenRows_.assign(CellAddress::kMaximumRow + 1, false);
        columnRow_.assign(CellAddress::kMaximumColumn + 1, 0);
        // Room for as many cells as the part can hold (an empty cell takes
        // at least 11 bytes), up to one past the limit, so the cells are
        // seldom moved.
        sheet_.cells.reserve(std::min(WorkbookReader::kMaximumPopulatedCells + 1, partBytes_ / 11 + 1));
        sheet_.text.reserve(std::min<std::size_t>(partBytes_ / 4, 1 << 20));
        if (!withinBudget()) return;
    }
    if (!number || *number < 1 || *number > CellAddress::kMaximumRow || seenRows_[static_cast<std::size_t>(*number)]) {
        return refuse(rowsFailure_, DocumentError::invalidArchive("worksheet row identity"), stopRows_);
    }
    seenRows_[static_cast<std::size_t>(*number)] = true;
    rowNumber_ = static_cast<int>(*number);
    ++rowSerial_;
    inRow_ = true;
    if (isTrueFlag(attributes, "hidden")) sheet_.hiddenRows.insert(rowNumber_);
}

void WorksheetReader::startCell(std::span<const XMLAttribute> attributes) {
    const XMLAttribute* reference = findAttribute(attributes, "r");
    if (!reference) return refuse(rowsFailure_, DocumentError::invalidArchive("cell without address"), stopRows_);
    CellAddress address;
    try {
        address = CellAddress::parse(reference->value);
    } catch (const DocumentError& error) {
        return refuse(rowsFailure_, error, stopRows_);
    }
    // Rows are unique, so an address can only repeat within its own row.
    std::uint32_t& lastRow = columnRow_[static_cast<std::size_t>(address.column)];
    if (address.row != rowNumber_ || lastRow == rowSerial_) {
        return refuse(rowsFailure_, DocumentError::invalidArchive("duplicate cell or mismatched row"), stopRows_);
    }
    lastRow = rowSerial_;
    // The budget covers the cells' room and the text taken so far, checked
    // as each cell starts (a cell's own text is counted with the next).
    if (sheet_.cells.size() == sheet_.cells.capacity()) sheet_.cells.reserve(sheet_.cells.capacity() * 2 + 16);
    if (!withinBudget()) return;
    ParsedWorksheet::Cell& cell = sheet_.cells.emplace_back();
    cell.address = address;
    if (const XMLAttribute* type = findAttribute(attributes, "t")) cell.type = stored(type->value);
    if (const XMLAttribute* style = findAttribute(attributes, "s")) cell.style = stored(style->value);
    if (sheet_.cells.size() > WorkbookReader::kMaximumPopulatedCells) {
        return refuse(rowsFailure_, DocumentError::resourceLimit("populated cell count"), stopRows_);
    }
    inCell_ = true;
}

void WorksheetReader::startCellChild(std::string_view local, std::span<const XMLAttribute> attributes) {
    ParsedWorksheet::Cell& cell = sheet_.cells.back();
    if (local == "f" && !cell.formula.present()) {
        if (const XMLAttribute* kind = findAttribute(attributes, "t")) cell.formulaKind = stored(kind->value);
        capture(&cell.formula);
    } else if (local == "v" && !cell.value.present()) {
        capture(&cell.value);
    } else if (local == "is" && !cell.inlineString.present()) {
        cell.inlineString = {static_cast<std::uint32_t>(sheet_.text.size()), 0};
        inInline_ = true;
    }
}

void WorksheetReader::hiddenColumn(std::span<const XMLAttribute> attributes) {
    if (!isTrueFlag(attributes, "hidden")) return;
    const auto low = integerAttribute(attributes, "min");
    const auto high = integerAttribute(attributes, "max");
    if (!low || !high || *low < 1 || *high < *low || *high > CellAddress::kMaximumColumn) {
        return refuse(columnsFailure_, DocumentError::invalidArchive("column bounds"), stopColumns_);
    }
    sheet_.hiddenColumns.emplace_back(static_cast<int>(*low), static_cast<int>(*high));
}

void WorksheetReader::mergedArea(std::span<const XMLAttribute> attributes) {
    const XMLAttribute* reference = findAttribute(attributes, "ref");
    try {
        sheet_.mergedRanges.push_back(CellRange::parse(reference ? reference->value : std::string_view()));
    } catch (const DocumentError& error) {
        refuse(mergesFailure_, error, stopMerges_);
    }
}

ParsedWorksheet WorksheetReader::finish() && {
    if (!rootIsWorksheet_) throw DocumentError::unsupported("worksheet type");
    if (rowsFailure_) throw *rowsFailure_;
    if (columnsFailure_) throw *columnsFailure_;
    if (mergesFailure_) throw *mergesFailure_;
    return std::move(sheet_);
}

} // namespace vesk::documents
