#include "AgentRuntime/Tools/RiskTier.h"

namespace vesk::agent {

std::string_view toString(RiskTier tier) {
    switch (tier) {
    case RiskTier::read: return "read";
    case RiskTier::createInternal: return "createInternal";
    case RiskTier::modifyExternal: return "modifyExternal";
    case RiskTier::irreversible: return "irreversible";
    }
    return "read";
}

} // namespace vesk::agent
