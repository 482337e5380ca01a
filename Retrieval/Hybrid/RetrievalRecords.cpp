#include "Retrieval/Hybrid/RetrievalRecords.h"

namespace vesk::retrieval {

std::map<std::string, double> RetrievalScoreBreakdown::metrics() const {
    return {
        {"fusion", fusion},
        {"recency_multiplier", recencyMultiplier},
        {"importance_multiplier", importanceMultiplier},
        {"pinned_multiplier", pinnedMultiplier},
        {"type_multiplier", typeMultiplier},
        {"lexical_anchor_multiplier", lexicalAnchorMultiplier},
        {"final_score", finalScore},
    };
}

} // namespace vesk::retrieval
