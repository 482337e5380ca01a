#include "Retrieval/Query/QueryClass.h"

#include <array>
#include <utility>

namespace vesk::retrieval {

namespace {

constexpr std::array<std::pair<QueryClass, std::string_view>, 8> kRaw{{
    {QueryClass::now, "NOW"},
    {QueryClass::recallPoint, "RECALL-POINT"},
    {QueryClass::recallTopic, "RECALL-TOPIC"},
    {QueryClass::synthesis, "SYNTHESIS"},
    {QueryClass::temporalAgg, "TEMPORAL-AGG"},
    {QueryClass::reflection, "REFLECTION"},
    {QueryClass::globalPlanning, "GLOBAL-PLANNING"},
    {QueryClass::historicalConversation, "HISTORICAL-CONVERSATION"},
}};

} // namespace

std::string_view toString(QueryClass queryClass) {
    for (const auto& [value, raw] : kRaw) {
        if (value == queryClass) return raw;
    }
    return {};
}

std::optional<QueryClass> queryClassFromString(std::string_view raw) {
    for (const auto& [value, text] : kRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

} // namespace vesk::retrieval
