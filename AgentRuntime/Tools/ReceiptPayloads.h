#pragma once
// Records of later subsystems that a tool receipt may carry. They are
// declared here, with only what the receipt needs (their fields and
// equality), until the subsystems that produce them land: the compound-order
// goal state and the feature-request candidate with the capability and local
// tools, the draft delivery with the direct actions, the screen read with tool
// selection. Each then moves to its subsystem's folder.

#include "Automation/Drafts/DraftDeliveryStatus.h"
#include "Base/Core/Error.h"
#include "Perception/Observation/ComputerObservation.h"
#include "VeskKit/Policies/FeatureRequests/FeatureRequestPromptHistory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::agent {

/// The state of one goal of a compound order.
enum class CompoundTaskRunState {
    notStarted,
    running,
    waiting,
    verified,
    answered,
    failed,
    blocked,
    cancelled,
    uncertain,
    excluded,
};
/// The state's raw value: the case name.
inline constexpr std::pair<CompoundTaskRunState, std::string_view> kCompoundTaskRunStateRaw[] = {
    {CompoundTaskRunState::notStarted, "notStarted"}, {CompoundTaskRunState::running, "running"},
    {CompoundTaskRunState::waiting, "waiting"},       {CompoundTaskRunState::verified, "verified"},
    {CompoundTaskRunState::answered, "answered"},     {CompoundTaskRunState::failed, "failed"},
    {CompoundTaskRunState::blocked, "blocked"},       {CompoundTaskRunState::cancelled, "cancelled"},
    {CompoundTaskRunState::uncertain, "uncertain"},   {CompoundTaskRunState::excluded, "excluded"},
};
constexpr std::string_view toString(CompoundTaskRunState state) { return rawCode(kCompoundTaskRunStateRaw, state); }

/// A feature request offered to the user.
using FeatureRequestCandidate = kit::FeatureRequestCandidate;

/// How the delivery of a drafted reply ended.
using DraftDeliveryStatus = automation::DraftDeliveryStatus;

/// The outcome of inserting a drafted reply.
struct DraftDeliveryResult {
    DraftDeliveryStatus status = DraftDeliveryStatus::inserted;
    std::string message;
    std::optional<std::string> draft;
    std::optional<std::string> pendingActionID;

    bool operator==(const DraftDeliveryResult&) const = default;
};

/// One validated screen read that a call acquired. (The request it answered
/// joins the record with the screen-observation subsystem.)
struct AskScreenObservation {
    std::string id;
    std::optional<std::uint64_t> invocationGeneration;
    std::vector<perception::ComputerObservation> sources;
    std::int64_t omittedSourceCount = 0;

    bool operator==(const AskScreenObservation&) const = default;
};

} // namespace vesk::agent
