#pragma once

#include <optional>
#include <string_view>

namespace vesk::retrieval {

/// What kind of memory question a turn asks. Retrieval reads it to pick the
/// preferred card types and its recency, pinned and anchor rules; traces and
/// evaluation cases carry its raw text.
enum class QueryClass {
    now,                    ///< "NOW"
    recallPoint,            ///< "RECALL-POINT"
    recallTopic,            ///< "RECALL-TOPIC"
    synthesis,              ///< "SYNTHESIS"
    temporalAgg,            ///< "TEMPORAL-AGG"
    reflection,             ///< "REFLECTION"
    globalPlanning,         ///< "GLOBAL-PLANNING"
    historicalConversation, ///< "HISTORICAL-CONVERSATION"
};

std::string_view toString(QueryClass queryClass);
/// The class whose raw text is exactly `raw` (case-sensitive); nothing else.
std::optional<QueryClass> queryClassFromString(std::string_view raw);

} // namespace vesk::retrieval
