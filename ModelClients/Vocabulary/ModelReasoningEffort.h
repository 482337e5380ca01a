#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vesk::models {

/// How much reasoning a model is asked for. The raw value is the case name.
enum class ModelReasoningEffort { none, low, medium, high, xhigh, max };

inline constexpr std::array kAllModelReasoningEfforts{
    ModelReasoningEffort::none, ModelReasoningEffort::low,   ModelReasoningEffort::medium,
    ModelReasoningEffort::high, ModelReasoningEffort::xhigh, ModelReasoningEffort::max,
};

std::string_view toString(ModelReasoningEffort effort);
/// Exact match of a raw value ("High" is none of them).
std::optional<ModelReasoningEffort> modelReasoningEffortFromString(std::string_view raw);

/// The router's model lanes.
enum class ModelLane { fast, main, deep, local };

std::string_view toString(ModelLane lane);
std::optional<ModelLane> modelLaneFromString(std::string_view raw);

} // namespace vesk::models
