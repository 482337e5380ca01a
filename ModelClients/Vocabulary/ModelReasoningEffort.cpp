#include "ModelClients/Vocabulary/ModelReasoningEffort.h"

#include <utility>

namespace vesk::models {

namespace {

constexpr std::pair<ModelReasoningEffort, std::string_view> kEffortRaw[] = {
    {ModelReasoningEffort::none, "none"},   {ModelReasoningEffort::low, "low"},
    {ModelReasoningEffort::medium, "medium"}, {ModelReasoningEffort::high, "high"},
    {ModelReasoningEffort::xhigh, "xhigh"}, {ModelReasoningEffort::max, "max"},
};

constexpr std::pair<ModelLane, std::string_view> kLaneRaw[] = {
    {ModelLane::fast, "fast"}, {ModelLane::main, "main"}, {ModelLane::deep, "deep"}, {ModelLane::local, "local"},
};

template <class E, std::size_t N>
std::string_view rawOf(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [e, raw] : table) {
        if (e == value) return raw;
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueOf(const std::pair<E, std::string_view> (&table)[N], std::string_view raw) {
    for (const auto& [e, text] : table) {
        if (text == raw) return e;
    }
    return std::nullopt;
}

} // namespace

std::string_view toString(ModelReasoningEffort effort) { return rawOf(kEffortRaw, effort); }
std::optional<ModelReasoningEffort> modelReasoningEffortFromString(std::string_view raw) {
    return valueOf(kEffortRaw, raw);
}

std::string_view toString(ModelLane lane) { return rawOf(kLaneRaw, lane); }
std::optional<ModelLane> modelLaneFromString(std::string_view raw) { return valueOf(kLaneRaw, raw); }

} // namespace vesk::models
