#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// The runs of letters, marks and numbers (Unicode general categories L, M
/// and N) of a text, in order: every other character separates, and empty
/// pieces are dropped.
std::vector<std::string> alphanumericRuns(std::string_view text);

/// The parts joined with `separator` between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

} // namespace vesk::memory
