#include "DocumentRuntime/Cells/CellAddress.h"

#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "DocumentRuntime/DocumentError.h"

#include <algorithm>
#include <optional>

namespace vesk::documents {

namespace {

constexpr std::size_t kMaximumRowDigits = 7;

DocumentError boundsError() { return DocumentError::invalidSelection("cell address bounds"); }

/// The common reference written by spreadsheet programs, ASCII letters then
/// digits with no "$", read without case mapping; nothing for anything else,
/// which the full reading below decides (errors included).
std::optional<CellAddress> plainAddress(std::string_view reference) {
    std::size_t i = 0;
    int column = 0;
    for (; i < reference.size() && i < 3; ++i) {
        const char c = reference[i];
        if (c >= 'A' && c <= 'Z') {
            column = column * 26 + (c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            column = column * 26 + (c - 'a' + 1);
        } else {
            break;
        }
    }
    const std::size_t digits = reference.size() - i;
    if (i == 0 || digits == 0 || digits > kMaximumRowDigits || column > CellAddress::kMaximumColumn) return std::nullopt;
    int row = 0;
    for (; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c < '0' || c > '9') return std::nullopt;
        row = row * 10 + (c - '0');
    }
    if (row < 1 || row > CellAddress::kMaximumRow) return std::nullopt;
    return CellAddress(column, row);
}

} // namespace

CellAddress CellAddress::parse(std::string_view reference) {
    if (const std::optional<CellAddress> plain = plainAddress(reference)) return *plain;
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
