#include "AgentRuntime/Ask/HandoffConversationNotes.h"

#include "AgentRuntime/Ask/SystemNoteMetadata.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Store/MemoryStore.h"
#include "Perception/Observation/ComputerUseFailureCode.h"

#include <algorithm>
#include <limits>

namespace vesk::agent {

namespace {

using automation::ComputerUseSessionStatus;
using automation::ScreenGuidanceSessionStatus;
using Owner = AcceptedAskRequestOwnerKind;

constexpr int kDuplicateWindow = 200;
constexpr std::string_view kComputerUseRequestKind = R"({"kind":"computer_use_request"})";
constexpr std::string_view kScreenGuidanceRequestKind = R"({"kind":"screen_guidance_request"})";

std::string trimmedOr(const std::string& text, std::string_view fallback) {
    std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}

bool isGuideOutcomeNote(const std::optional<std::string>& meta, const std::string& sessionID) {
    if (!meta) return false;
    try {
        const json::Value object = json::parse(*meta);
        if (!object.is_object()) return false;
        const auto kind = object.find("kind");
        const auto session = object.find("session_id");
        return kind != object.end() && kind->is_string() && *kind == kScreenGuidanceOutcomeKind &&
               session != object.end() && session->is_string() && *session == sessionID;
    } catch (const json::JsonError&) {
        return false;
    }
}

kit::AgentMessage outcomeNote(std::string id, const std::string& threadID, std::int64_t nowMillis, Date updatedAt,
                              std::string content, std::optional<std::string> meta) {
    kit::AgentMessage note;
    note.id = std::move(id);
    note.threadId = threadID;
    // Never before the session's last update, even when `now` is earlier.
    note.ts = std::max(nowMillis, updatedAt.unixMillis());
    note.role = kit::AgentRole::assistant;
    note.content = std::move(content);
    note.meta = std::move(meta);
    return note;
}

} // namespace

HandoffConversationNotes::HandoffConversationNotes(std::shared_ptr<memory::MemoryStore> store,
                                                   std::shared_ptr<Ledger> ledger, std::shared_ptr<const Clock> clock,
                                                   TerminalOutcome terminalOutcome)
    : store_(std::move(store)), ledger_(std::move(ledger)), clock_(std::move(clock)),
      terminalOutcome_(std::move(terminalOutcome)) {}

std::string HandoffConversationNotes::confirmAcceptedRequest(std::string_view text,
                                                             const AcceptedAskRequestReceipt& receipt) {
    const auto thread = store_->thread(receipt.threadID);
    if (!thread) throw AcceptedAskRequestError::sourceChanged();
    const std::string userMessageID = receipt.userMessageID();
    const auto messages = store_->messages(thread->id);
    const auto found = std::find_if(messages.begin(), messages.end(),
                                    [&](const kit::AgentMessage& message) { return message.id == userMessageID; });
    if (found == messages.end() || found->content != text) throw AcceptedAskRequestError::sourceChanged();
    return thread->id;
}

std::string HandoffConversationNotes::recordRequest(std::string_view text, const std::optional<std::string>& threadId,
                                                    const TurnInputOrigin& origin, bool systemInferredAsTool,
                                                    std::string_view kindJSON, Date now) {
    const std::int64_t nowMillis = now.unixMillis();
    const kit::AgentThread thread = ledger_->resolveThread(threadId, text, origin, nowMillis);
    kit::AgentMessage note;
    note.id = UUIDv7::generate(clock_->now());
    note.threadId = thread.id;
    note.ts = nowMillis;
    note.role = systemInferredAsTool && origin.isSystemInferred() ? kit::AgentRole::tool : kit::AgentRole::user;
    note.content = std::string(text);
    note.meta = origin.embedded(std::string(kindJSON));
    store_->appendMessage(note);
    return thread.id;
}

std::string HandoffConversationNotes::recordComputerUseRequest(
    std::string_view text, const std::optional<std::string>& threadId, const TurnInputOrigin& inputOrigin, Date now,
    const std::optional<AcceptedAskRequestReceipt>& acceptedRequest) {
    if (acceptedRequest) return confirmAcceptedRequest(text, *acceptedRequest);
    return recordRequest(text, threadId, inputOrigin, true, kComputerUseRequestKind, now);
}

std::string HandoffConversationNotes::recordScreenGuidanceRequest(
    std::string_view text, const std::optional<std::string>& threadId, Date now,
    const std::optional<AcceptedAskRequestReceipt>& acceptedRequest) {
    if (acceptedRequest) return confirmAcceptedRequest(text, *acceptedRequest);
    return recordRequest(text, threadId, TurnInputOrigin::userAuthored(), false, kScreenGuidanceRequestKind, now);
}

std::string HandoffConversationNotes::fallbackThread(const std::optional<std::string>& threadId, std::string_view task,
                                                     std::int64_t nowMillis) {
    if (threadId) return *threadId;
    if (auto open = store_->latestOpenThread(nowMillis, std::numeric_limits<std::int64_t>::max())) return open->id;
    return ledger_->createSummaryThread(task, nowMillis).id;
}

std::optional<std::string> HandoffConversationNotes::computerUseThread(
    const automation::ComputerUseSessionSnapshot& snapshot, const std::optional<std::string>& threadId,
    const std::optional<kit::ActionSessionRecord>& record) {
    for (const auto& candidate : {record ? record->threadId : std::nullopt, threadId}) {
        if (!candidate) continue;
        const auto thread = store_->thread(*candidate);
        if (!thread) continue;
        if (thread->isOpen() || ledger_->hasAcceptedOwner(Owner::computerUse, snapshot.id, thread->id)) {
            return thread->id;
        }
    }
    return std::nullopt;
}

std::string HandoffConversationNotes::appendComputerUseOutcome(const automation::ComputerUseSessionSnapshot& snapshot,
                                                               const std::optional<std::string>& threadId, Date now) {
    const std::int64_t nowMillis = now.unixMillis();
    if (!automation::isTerminal(snapshot.status)) return fallbackThread(threadId, snapshot.task, nowMillis);

    const auto record = store_->actionSession(snapshot.id);
    std::string chosen;
    if (auto thread = computerUseThread(snapshot, threadId, record)) {
        chosen = std::move(*thread);
    } else {
        chosen = fallbackThread(std::nullopt, snapshot.task, nowMillis);
    }
    const Settlement settlement = computerUseSettlement(snapshot, terminalOutcome_ ? terminalOutcome_(snapshot) : std::nullopt);
    const auto settle = [&] {
        ledger_->settleAcceptedRequestOwner(Owner::computerUse, snapshot.id, chosen, settlement.outcome,
                                            settlement.failureCode, std::nullopt);
    };

    for (const auto& message : store_->recentMessages(chosen, kDuplicateWindow)) {
        if (systemNoteSessionID(message.meta) == snapshot.id) {
            settle();
            return chosen;
        }
    }

    const auto receipt = ledger_->acceptedOwnerReceipt(Owner::computerUse, snapshot.id, chosen);
    ledger_->appendBackgroundMessageIfAbsent(outcomeNote(
        "ask-mac-outcome-" + snapshot.id, chosen, nowMillis, snapshot.updatedAt,
        computerUseOutcomeText(snapshot, settlement.outcome),
        systemNoteMetadata(kComputerUseOutcomeKind, snapshot.id, automation::toString(snapshot.status),
                           receipt ? std::optional(receipt->id) : std::nullopt, settlement.outcome,
                           settlement.failureCode)));
    settle();
    if (record && !record->threadId) store_->bindActionSession(snapshot.id, chosen);
    return chosen;
}

std::string HandoffConversationNotes::appendScreenGuidanceOutcome(
    const automation::ScreenGuidanceSessionSnapshot& snapshot, const std::optional<std::string>& threadId, Date now) {
    const std::int64_t nowMillis = now.unixMillis();
    if (!automation::isTerminal(snapshot.status)) return fallbackThread(threadId, snapshot.task, nowMillis);

    std::optional<kit::AgentThread> eligible;
    if (threadId) eligible = ledger_->eligibleOwnerThread(*threadId, Owner::screenGuidance, snapshot.id);
    const std::string chosen = eligible ? eligible->id : fallbackThread(std::nullopt, snapshot.task, nowMillis);
    const Settlement settlement = screenGuidanceSettlement(snapshot.status);
    const auto settle = [&] {
        ledger_->settleAcceptedRequestOwner(Owner::screenGuidance, snapshot.id, chosen, settlement.outcome,
                                            settlement.failureCode, std::nullopt);
    };

    for (const auto& message : store_->recentMessages(chosen, kDuplicateWindow)) {
        if (isGuideOutcomeNote(message.meta, snapshot.id)) {
            settle();
            return chosen;
        }
    }

    const auto receipt = ledger_->acceptedOwnerReceipt(Owner::screenGuidance, snapshot.id, chosen);
    ledger_->appendBackgroundMessageIfAbsent(outcomeNote(
        "ask-guide-outcome-" + snapshot.id, chosen, nowMillis, snapshot.updatedAt, screenGuidanceOutcomeText(snapshot),
        systemNoteMetadata(kScreenGuidanceOutcomeKind, snapshot.id, automation::toString(snapshot.status),
                           receipt ? std::optional(receipt->id) : std::nullopt, std::nullopt, std::nullopt)));
    settle();
    return chosen;
}

HandoffConversationNotes::Settlement HandoffConversationNotes::computerUseSettlement(
    const automation::ComputerUseSessionSnapshot& snapshot, std::optional<AcceptedAskRequestOutcome> toolOutcome) {
    const AcceptedAskRequestOutcome outcome = toolOutcome.value_or(AcceptedAskRequestOutcome::failed);
    if (outcome != AcceptedAskRequestOutcome::failed) return {outcome, std::nullopt};
    if (auto kept = perception::ComputerUseFailureCode::retained(snapshot.failureCode())) return {outcome, kept};
    const std::string fallback = snapshot.status == ComputerUseSessionStatus::completed
                                     ? "computer_use_unverified"
                                     : "computer_use_" + std::string(automation::toString(snapshot.status));
    return {outcome, fallback};
}

HandoffConversationNotes::Settlement HandoffConversationNotes::screenGuidanceSettlement(
    ScreenGuidanceSessionStatus status) {
    switch (status) {
    case ScreenGuidanceSessionStatus::completed: return {AcceptedAskRequestOutcome::done, std::nullopt};
    case ScreenGuidanceSessionStatus::handedOffToAsk: return {AcceptedAskRequestOutcome::pending, std::nullopt};
    case ScreenGuidanceSessionStatus::stopped: return {AcceptedAskRequestOutcome::cancelled, std::nullopt};
    case ScreenGuidanceSessionStatus::blocked: return {AcceptedAskRequestOutcome::failed, "screen_guidance_blocked"};
    default: return {AcceptedAskRequestOutcome::failed, "screen_guidance_failed"};
    }
}

std::string HandoffConversationNotes::computerUseOutcomeText(const automation::ComputerUseSessionSnapshot& snapshot,
                                                             AcceptedAskRequestOutcome outcome) {
    if (snapshot.status == ComputerUseSessionStatus::completed && outcome != AcceptedAskRequestOutcome::done) {
        std::string text;
        for (const auto& effect : snapshot.verifiedEffects.value_or(std::vector<automation::ComputerUseVerifiedEffect>{})) {
            if (!text.empty()) text += '\n';
            text += effect.resultText;
        }
        if (!text.empty()) text += '\n';
        return text + "The remaining task could not be confirmed.";
    }
    switch (snapshot.status) {
    case ComputerUseSessionStatus::completed: return trimmedOr(snapshot.statusText, "Finished the Mac task.") + " ✓";
    case ComputerUseSessionStatus::blocked:
        return trimmedOr(snapshot.statusText, "Could not continue the Mac task.") + " — blocked";
    case ComputerUseSessionStatus::stopped: return trimmedOr(snapshot.statusText, "Stopped the Mac task.") + " — stopped";
    default: return trimmedOr(snapshot.statusText, "The Mac task failed.") + " — failed";
    }
}

std::string HandoffConversationNotes::screenGuidanceOutcomeText(
    const automation::ScreenGuidanceSessionSnapshot& snapshot) {
    switch (snapshot.status) {
    case ScreenGuidanceSessionStatus::completed: return trimmedOr(snapshot.statusText, "The guide is done.");
    case ScreenGuidanceSessionStatus::blocked:
        return trimmedOr(snapshot.statusText, "I couldn't find a safe place to point.");
    case ScreenGuidanceSessionStatus::stopped: return trimmedOr(snapshot.statusText, "The guide was stopped.");
    case ScreenGuidanceSessionStatus::handedOffToAsk:
        return trimmedOr(snapshot.statusText, "I'll explain the step instead of pointing.");
    default: return trimmedOr(snapshot.statusText, "I couldn't finish the guide.");
    }
}

} // namespace vesk::agent
