#include "DocumentRuntime/Cells/CellRange.h"

#include "DocumentRuntime/DocumentError.h"

#include <algorithm>

namespace vesk::documents {

CellRange CellRange::parse(std::string_view text) {
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons > 1) throw DocumentError::invalidSelection("use one rectangular A1 range");
    const std::size_t colon = text.find(':');
    const CellAddress first = CellAddress::parse(text.substr(0, colon));
    const CellAddress last = colon == std::string_view::npos ? first : CellAddress::parse(text.substr(colon + 1));
    if (last.row < first.row || last.column < first.column) throw DocumentError::invalidSelection("reversed range");
    return CellRange(first, last);
}

} // namespace vesk::documents
