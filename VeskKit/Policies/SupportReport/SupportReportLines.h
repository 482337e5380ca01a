#pragma once
// Small text helpers shared by the support report's files.

#include <cstdio>
#include <string>
#include <vector>

namespace vesk::kit::supportreport {

/// The lines joined by "\n".
inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

/// Fixed notation with three decimals ("1523.400").
inline std::string fixed3(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

} // namespace vesk::kit::supportreport
