#pragma once

#include "AgentRuntime/Ask/AnswerSource.h"
#include "AgentRuntime/Tools/ReceiptPayloads.h"
#include "AgentRuntime/Tools/ToolMutationEffect.h"
#include "VeskKit/Records/AskFailure.h"

#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace vesk::agent {

// The assembled context comes with the context assembler; the events hold
// it, like the other payloads, by shared pointer.
struct AssembledContext;

/// Everything the application learns about a running turn, one event at a
/// time, forwarded unchanged through the turn's AskTurnDelivery. `done`,
/// `failed` and `cancelled` are the outcome events; `documentTaskPrepared`,
/// `generalTaskPrepared` and `computerUseSessionStarted` hand the request to
/// another owner; `effectCommitted` and `draftDelivered` report verified
/// effects. Not stored, no equality.
struct TurnEvent {
    struct ContextReady { std::shared_ptr<const AssembledContext> context; };
    struct TextDelta { std::string text; };
    struct ToolStarted { std::string name; };
    struct ApprovalRequested { std::string actionID; std::string summary; };
    struct DocumentTaskPrepared { std::string id; };
    struct GeneralTaskPrepared { std::string id; };
    struct ComputerUseSessionStarted { std::string sessionID; };
    struct EffectCommitted { std::shared_ptr<const ToolMutationEffect> effect; };
    struct DraftDelivered { std::shared_ptr<const DraftDeliveryResult> result; };
    struct Visual { std::string specJSON; };
    struct FeatureRequest { std::shared_ptr<const FeatureRequestCandidate> candidate; };
    struct Done { std::string fullText; std::vector<AnswerSource> sources; std::string threadId; };
    struct Failed { std::string message; kit::AskFailure failure = kit::AskFailure::unknown; };
    struct Cancelled {};

    /// The cases, in declaration order (the variant's alternatives).
    enum class Kind {
        contextReady, textDelta, toolStarted, approvalRequested, documentTaskPrepared, generalTaskPrepared,
        computerUseSessionStarted, effectCommitted, draftDelivered, visual, featureRequest, done, failed, cancelled,
    };

    using Payload = std::variant<ContextReady, TextDelta, ToolStarted, ApprovalRequested, DocumentTaskPrepared,
                                 GeneralTaskPrepared, ComputerUseSessionStarted, EffectCommitted, DraftDelivered,
                                 Visual, FeatureRequest, Done, Failed, Cancelled>;

    Payload payload;

    /// An event is any of its cases.
    template <class Case>
        requires(!std::is_same_v<std::decay_t<Case>, TurnEvent> && std::is_constructible_v<Payload, Case>)
    TurnEvent(Case value) : payload(std::move(value)) {} // NOLINT(google-explicit-constructor)

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    bool isOutcome() const { return kind() == Kind::done || kind() == Kind::failed || kind() == Kind::cancelled; }
};

} // namespace vesk::agent
