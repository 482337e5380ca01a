#pragma once

#include "AgentRuntime/Tools/InspectedScreenIdentity.h"
#include "AgentRuntime/Tools/ReceiptPayloads.h"
#include "AgentRuntime/Tools/ToolMutationEffect.h"
#include "VeskKit/Policies/Presentation/PresentationArtifact.h"
#include "VeskKit/Policies/TaskAuthority/TaskAttemptResult.h"
#include "VeskKit/Records/AcceptedAskRequestOutcome.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Records/Entity.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::agent {

/// Everything one tool call hands back to the turn besides its text. Only
/// `output` is required; unless a tool sets them, optionals are absent, lists
/// empty and flags false. Equal field by field in declaration order (lists
/// element by element, in order).
struct ToolExecutionReceipt {
    /// The knowledge-graph entity the call resolved.
    std::optional<std::string> knownEntityID;
    /// The result text handed back to the model.
    std::string output;
    std::optional<CompoundTaskRunState> taskGoalState;
    std::optional<kit::TaskAttemptResult> attemptResult;
    bool playbackVerified = false;
    std::optional<AskScreenObservation> screenObservation;
    /// Where the content in `output` came from, for the cloud-content policy.
    std::optional<kit::CloudContentProvenance> cloudContentProvenance;
    /// The user-visible change the call committed.
    std::optional<ToolMutationEffect> committedEffect;
    std::vector<std::string> sourceCardIds;
    std::vector<kit::Card> sourceCards;
    std::vector<kit::AgentMessage> sourceMessages;
    std::vector<kit::Entity> sourceEntities;
    std::vector<std::string> discoveredResourceIDs;
    std::optional<std::string> computerUseSessionID;
    bool didInspectCurrentScreen = false;
    std::optional<InspectedScreenIdentity> inspectedScreenIdentity;
    std::optional<kit::PresentationArtifact> presentationArtifact;
    std::optional<std::string> visualSpecJSON;
    std::optional<std::string> mapContextJSON;
    std::optional<std::string> pendingActionID;
    std::optional<std::string> pendingActionSummary;
    std::optional<std::string> preparedDocumentTaskID;
    std::optional<std::string> preparedGeneralTaskID;
    std::optional<FeatureRequestCandidate> featureRequestCandidate;
    std::optional<DraftDeliveryResult> draftDelivery;
    std::vector<std::string> verifiedPartialResults;
    bool requiresNavigationContinuation = false;
    std::optional<kit::AcceptedAskRequestOutcome> computerUseTerminalOutcome;
    std::vector<std::string> retiredProfileFactIDs;

    ToolExecutionReceipt() = default;
    /// A receipt carrying only `output`.
    explicit ToolExecutionReceipt(std::string output) : output(std::move(output)) {}

    bool operator==(const ToolExecutionReceipt&) const = default;
};

} // namespace vesk::agent
