#pragma once

#include "AgentRuntime/Ask/AcceptedAskRequest.h"
#include "AgentRuntime/Ask/TurnInputOrigin.h"
#include "Automation/ComputerUse/ComputerUseSessionSnapshot.h"
#include "Automation/Guidance/ScreenGuidanceSessionSnapshot.h"
#include "Base/Time/Clock.h"
#include "VeskKit/Records/ActionSessionRecord.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::memory {
class MemoryStore;
}

namespace vesk::agent {

/// What was asked and how it ended, for requests handed to a computer-use
/// session or a screen guide: the request goes into a thread (or is
/// confirmed to be there already when it was accepted), and when the session
/// reaches a terminal state one assistant note with its outcome is written
/// and the accepted request the session owned is settled.
///
/// Each operation returns the id of the thread it used, which the caller
/// passes to its next call about the same session. Notes of non-terminal
/// snapshots write nothing; the first terminal snapshot writes the note
/// ("ask-mac-outcome-" / "ask-guide-outcome-" + session id, so a second note
/// is impossible); later terminal snapshots only settle again. Errors of the
/// store and of the ledger end an operation at that step; what was stored
/// stays.
class HandoffConversationNotes {
public:
    /// The orchestrator's thread and accepted-request ledger operations these
    /// notes stand on (threads are resolved with the `continuing` policy).
    class Ledger {
    public:
        virtual ~Ledger() = default;
        virtual kit::AgentThread resolveThread(const std::optional<std::string>& requestedThreadId,
                                               std::string_view utterance, const TurnInputOrigin& inputOrigin,
                                               std::int64_t nowMillis) = 0;
        virtual kit::AgentThread createSummaryThread(std::string_view title, std::int64_t nowMillis) = 0;
        virtual std::optional<AcceptedAskRequestReceipt> acceptedOwnerReceipt(AcceptedAskRequestOwnerKind kind,
                                                                              const std::string& ownerID,
                                                                              const std::string& threadID) = 0;
        virtual bool hasAcceptedOwner(AcceptedAskRequestOwnerKind kind, const std::string& ownerID,
                                      const std::string& threadID) = 0;
        /// The thread when it exists and is open, or is closed but holds the
        /// owner's binding.
        virtual std::optional<kit::AgentThread> eligibleOwnerThread(const std::string& threadID,
                                                                    AcceptedAskRequestOwnerKind kind,
                                                                    const std::string& ownerID) = 0;
        virtual void settleAcceptedRequestOwner(AcceptedAskRequestOwnerKind kind, const std::string& ownerID,
                                                const std::string& threadID, AcceptedAskRequestOutcome outcome,
                                                const std::optional<std::string>& failureCode,
                                                const std::optional<std::string>& displayText) = 0;
        /// Inserts the message unless one with its id is already in the thread.
        virtual void appendBackgroundMessageIfAbsent(const kit::AgentMessage& message) = 0;
    };

    /// The start-computer-use tool's outcome of a snapshot: nothing while it
    /// is not terminal, cancelled when stopped, done when completed with its
    /// goal verified, failed otherwise.
    using TerminalOutcome =
        std::function<std::optional<AcceptedAskRequestOutcome>(const automation::ComputerUseSessionSnapshot&)>;

    /// The outcome and failure code settled for a terminal session.
    struct Settlement {
        AcceptedAskRequestOutcome outcome = AcceptedAskRequestOutcome::failed;
        std::optional<std::string> failureCode;
        bool operator==(const Settlement&) const = default;
    };

    HandoffConversationNotes(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<Ledger> ledger,
                             std::shared_ptr<const Clock> clock, TerminalOutcome terminalOutcome);

    /// With a receipt: confirms that the receipt's thread holds its user
    /// message with exactly this text (else AcceptedAskRequestError
    /// sourceChanged) and writes nothing. Without: stores the request note
    /// (role tool for a system-inferred input) in the resolved thread.
    std::string recordComputerUseRequest(std::string_view text, const std::optional<std::string>& threadId,
                                         const TurnInputOrigin& inputOrigin, Date now,
                                         const std::optional<AcceptedAskRequestReceipt>& acceptedRequest);
    /// As above; the request always counts as user-authored.
    std::string recordScreenGuidanceRequest(std::string_view text, const std::optional<std::string>& threadId,
                                            Date now,
                                            const std::optional<AcceptedAskRequestReceipt>& acceptedRequest);

    std::string appendComputerUseOutcome(const automation::ComputerUseSessionSnapshot& snapshot,
                                         const std::optional<std::string>& threadId, Date now);
    std::string appendScreenGuidanceOutcome(const automation::ScreenGuidanceSessionSnapshot& snapshot,
                                            const std::optional<std::string>& threadId, Date now);

    /// The settlement of a terminal computer-use snapshot, given the tool's
    /// outcome of it: failed codes are the snapshot's own when it is an
    /// allowed computer-use code, else "computer_use_" + status
    /// ("computer_use_unverified" for a completed session).
    static Settlement computerUseSettlement(const automation::ComputerUseSessionSnapshot& snapshot,
                                            std::optional<AcceptedAskRequestOutcome> toolOutcome);
    static Settlement screenGuidanceSettlement(automation::ScreenGuidanceSessionStatus status);
    /// The text of a computer-use outcome note.
    static std::string computerUseOutcomeText(const automation::ComputerUseSessionSnapshot& snapshot,
                                              AcceptedAskRequestOutcome outcome);
    /// The text of a guide's outcome note.
    static std::string screenGuidanceOutcomeText(const automation::ScreenGuidanceSessionSnapshot& snapshot);

private:
    std::string confirmAcceptedRequest(std::string_view text, const AcceptedAskRequestReceipt& receipt);
    std::string recordRequest(std::string_view text, const std::optional<std::string>& threadId,
                              const TurnInputOrigin& origin, bool systemInferredAsTool, std::string_view kindJSON,
                              Date now);
    /// The given thread, else the latest open thread, else a new summary
    /// thread titled from `task`.
    std::string fallbackThread(const std::optional<std::string>& threadId, std::string_view task,
                               std::int64_t nowMillis);
    std::optional<std::string> computerUseThread(const automation::ComputerUseSessionSnapshot& snapshot,
                                                 const std::optional<std::string>& threadId,
                                                 const std::optional<kit::ActionSessionRecord>& record);

    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<Ledger> ledger_;
    std::shared_ptr<const Clock> clock_;
    TerminalOutcome terminalOutcome_;
};

} // namespace vesk::agent
