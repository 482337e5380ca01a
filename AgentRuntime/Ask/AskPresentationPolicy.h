#pragma once

#include "AgentRuntime/Policies/ResponsePresentation.h"
#include "Automation/Drafts/DraftDeliveryStatus.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// The presentation states of the ask panel.
enum class AskPresentationKind {
    closed, notchHover, compactInput, listening, transcribing, submitting, thinking, compactStreaming,
    readingCanvas, error, pendingApproval, compactActionProgress, screenGuidance, collapsedPreservingThread,
    cancelled,
};
/// The raw value is the case name.
std::string_view toString(AskPresentationKind kind);
std::optional<AskPresentationKind> askPresentationKindFromString(std::string_view raw);

/// The panel's width.
enum class AskWidthClass { compact, reading };
std::string_view toString(AskWidthClass width);
std::optional<AskWidthClass> askWidthClassFromString(std::string_view raw);

/// The interface-free rules the overlay applies to a turn's presentation.
struct AskPresentationPolicy {
    using Surface = ResponsePresentationPolicy::Surface;

    /// The rules of the response policies and the compound-order planner that
    /// `completedSurface` consults; empty functions answer false (and a plan
    /// of one goal without planning).
    struct Rules {
        /// `ResponsePresentationPolicy.requiresReading(utterance, shape, completedText, containsVisual, force)`.
        std::function<bool(std::string_view, ResponsePolicy::Shape, const std::optional<std::string>&, bool, bool)>
            requiresReading;
        /// `ResponsePresentationPolicy.explicitConversationRequest(utterance)`.
        std::function<bool(std::string_view)> explicitConversationRequest;
        /// The utterance's compound plan has at most one goal and needs no planning.
        std::function<bool(std::string_view)> isSimpleSingleGoal;
    };

    /// The event's turn is the panel's current one, of the current generation,
    /// and that turn has not ended.
    static bool shouldAdmitVisual(std::string_view eventTurnID, const std::optional<std::string>& currentTurnID,
                                  std::string_view eventGeneration, std::string_view currentGeneration,
                                  bool turnIsTerminal);
    /// `readingCanvas` for any shape but `compactAnswer` and for requests that
    /// ask to see or copy the answer or want it long; else `compactOverlay`.
    static Surface workingSurface(std::string_view utterance, ResponsePolicy::Shape responseShape);
    static ResponsePresentationPolicy::Decision completedSurface(
        std::string_view utterance, ResponsePresentationPolicy::InputMode inputMode, ResponsePolicy::Shape responseShape,
        bool speechAvailable, const std::optional<std::string>& completedText, bool containsVisual,
        std::optional<automation::DraftDeliveryStatus> draftDeliveryStatus, const Rules& rules);
    static AskWidthClass widthClass(Surface surface, bool requiredInteractionExpanded);
    /// Not cancelled, no error text (even empty), no visual, and a blank answer.
    static bool isBlankSuccessfulTurn(std::string_view answer, const std::optional<std::string>& error, int visualCount,
                                      bool cancelled);
};

struct CompactConversationInteractionPolicy {
    static bool revealsConversationOnScroll(bool isCompactAnswer, bool hasConversation, bool hasRequiredInteraction);
};

} // namespace vesk::agent
