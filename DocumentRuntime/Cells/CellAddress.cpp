#include "DocumentRuntime/Cells/CellAddress.h"

#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"

#include <algorithm>

namespace vesk::documents {

namespace {

constexpr std::size_t kMaximumRowDigits = 7;

DocumentError boundsError() { return DocumentError::invalidSelection("cell address bounds"); }

} // namespace

CellAddress CellAddress::parse(std::string_view reference) {
    std::string stripped;
    stripped.reserve(reference.size());
    for (const char c : reference) {
        if (c != '$') stripped.push_back(c);
    }
    // Full Unicode upper-casing, so a reference reads the same as it would
    // anywhere else that folds case (a dotless "ı" becomes "I").
    const std::string upper = text::uppercased(stripped);
    if (upper.empty()) throw boundsError();

    int column = 0;
    std::string rowText;
    std::size_t position = 0;
    while (position < upper.size()) {
        // Malformed UTF-8 reads as U+FFFD, which is no letter or digit.
        const text::DecodedScalar decoded = text::decodeScalar(upper, position);
        position += decoded.length;
        const char32_t scalar = decoded.scalar;
        if (rowText.empty() && scalar >= U'A' && scalar <= U'Z') {
            column = column * 26 + static_cast<int>(scalar - U'A' + 1);
            if (column > kMaximumColumn) throw boundsError();
            continue;
        }
        if (scalar < U'0' || scalar > U'9') throw DocumentError::invalidSelection("cell address");
        rowText.push_back(static_cast<char>(scalar));
        if (rowText.size() > kMaximumRowDigits) throw boundsError();
    }
    if (column < 1 || rowText.empty()) throw boundsError();
    const int row = std::stoi(rowText);  // at most 7 digits: no overflow
    if (row < 1 || row > kMaximumRow) throw boundsError();
    return CellAddress(column, row);
}

std::string columnLetters(int column) {
    std::string letters;
    while (column > 0) {
        letters.push_back(static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    std::reverse(letters.begin(), letters.end());
    return letters;
}

std::string CellAddress::name() const { return columnLetters(column) + std::to_string(row); }

} // namespace vesk::documents
