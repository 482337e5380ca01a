#include "AgentRuntime/Context/MemorySearchStatus.h"

namespace vesk::agent {

MemorySearchStatus searchedMemoryStatus(bool evidence, bool withheld, bool unavailable) {
    if (evidence) return MemorySearchStatus::partial;
    if (withheld) return MemorySearchStatus::withheld;
    if (unavailable) return MemorySearchStatus::unavailable;
    return MemorySearchStatus::noMatch;
}

std::string modelStatus(MemorySearchStatus status) {
    return "<memory_search status=\"" + std::string(toString(status)) + "\"/>";
}

} // namespace vesk::agent
