#pragma once
// The plan of one turn, as turn planning decides it. Only the fields that
// evidence packing reads are declared so far; turn planning fills the rest
// of its vocabulary in when it lands.

#include "Memory/Knowledge/MemoryScope.h"
#include "Memory/Store/MemoryStoreTypes.h"
#include "Retrieval/Query/PersonalFactKind.h"
#include "Retrieval/Query/QueryClass.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::retrieval {

/// How deep a turn searches memory.
enum class RetrievalDepth {
    /// One bounded search for a specific fact.
    targeted,
};

/// What the turn's utterance was understood to ask about.
struct UnderstoodQuery {
    std::vector<std::string> people;
    std::vector<std::string> projects;
    std::vector<std::string> organizations;
    std::vector<std::string> documents;
    std::vector<std::string> websites;
    std::vector<std::string> apps;
    bool wantsCurrentTruth = false;
    bool wantsHistorical = false;
    bool wantsMultiple = false;
    std::optional<std::string> outputHint;
    std::vector<std::string> retrievalQueries;
    std::optional<memory::ClosedRange> timeRange;
    std::vector<std::string> matchedEntityNames;
    std::optional<PersonalFactKind> personalFactKind;
    std::string personalFactQuery;

    bool operator==(const UnderstoodQuery&) const = default;
};

/// The budgets and choices of one turn.
struct TurnPlan {
    int historyBudgetTokens = 0;
    bool allowsPersonalContext = false;
    memory::TurnIntent intent = memory::TurnIntent::directAnswer;
    RetrievalDepth depth = RetrievalDepth::targeted;
    QueryClass queryClass = QueryClass::recallTopic;
    UnderstoodQuery understanding;
    bool allowSecondPass = false;
    int memoryBudgetTokens = 0;
    int nowBudgetTokens = 0;
    int profileBudgetTokens = 0;
    bool includeTrail = false;
    bool preferScreen = false;
    std::string reason;

    bool operator==(const TurnPlan&) const = default;
};

} // namespace vesk::retrieval
