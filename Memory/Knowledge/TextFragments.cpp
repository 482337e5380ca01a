#include "Memory/Knowledge/TextFragments.h"

#include "Base/Text/Unicode.h"

#include <unicode/uchar.h>

namespace vesk::memory {

std::vector<std::string> alphanumericRuns(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(decoded.scalar));
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
            current.append(text, offset, decoded.length);
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
        offset += decoded.length;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace vesk::memory
