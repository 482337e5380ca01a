#pragma once

#include "Memory/Knowledge/ConversationIndexRecord.h"
#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for the assistant's conversations: threads and
/// their messages, settling an accepted request exactly once, and recalling
/// earlier threads by text. Every message written raises its thread's last
/// activity and refreshes its recall index in the same write.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write. Operations with
/// a body here are defaults for stores that leave them out.
class ConversationStore {
public:
    virtual ~ConversationStore() = default;

    // ---- threads and messages -----------------------------------------------

    /// Saves the thread whole. Any thread; one write.
    virtual void upsertThread(const kit::AgentThread& thread) = 0;
    /// Stores a new message in its thread. Any thread; one write.
    virtual void appendMessage(const kit::AgentMessage& message) = 0;
    /// Stores a finished exchange, the user's message and the answer.
    /// Any thread; one write.
    virtual void appendConversationExchange(const kit::AgentMessage& user, const kit::AgentMessage& assistant) = 0;
    /// Closes the thread at `at` unless it is closed. Any thread; one write.
    virtual void closeThread(const std::string& id, std::int64_t at) = 0;
    /// The thread with the id, or nothing. Any thread; one snapshot.
    virtual std::optional<kit::AgentThread> thread(const std::string& id) const = 0;
    /// The open thread most recently active within `idleCutoffMillis` before
    /// `now`, or nothing. Any thread; one snapshot.
    virtual std::optional<kit::AgentThread> latestOpenThread(std::int64_t now,
                                                             std::int64_t idleCutoffMillis) const = 0;
    /// The thread's messages, oldest first. Any thread; one snapshot.
    virtual std::vector<kit::AgentMessage> messages(const std::string& threadId) const = 0;
    /// The thread's messages whose id is in the set, oldest first; nothing for
    /// an empty set. Any thread; one snapshot; default: filters `messages(threadId)`.
    virtual std::vector<kit::AgentMessage> messages(const std::string& threadId,
                                                    const std::set<std::string>& ids) const;
    /// The thread's latest `limit` messages, oldest first. Any thread; one snapshot.
    virtual std::vector<kit::AgentMessage> recentMessages(const std::string& threadId, int limit) const = 0;

    // ---- settlement and recall ----------------------------------------------

    /// Stores the terminal message (and the answer) at the accepted user
    /// message's time, once: later calls get the stored terminal back, not
    /// inserted; nothing when the accepted message is not a user message of
    /// the terminal's thread; ConversationRequestSettlementError invalidMessages
    /// when the messages break a rule. Any thread; one write; default:
    /// ConversationRequestSettlementError unsupportedStore.
    virtual std::optional<SettledConversationMessage> settleConversationRequest(
        const std::string& acceptedUserMessageID, const kit::AgentMessage& terminal,
        const std::optional<kit::AgentMessage>& answer);
    /// Earlier threads whose messages confidently match the words of `query`,
    /// each with an excerpt around its best match, best first, at most `limit`.
    /// Any thread; one snapshot.
    virtual std::vector<ConversationSearchHit> searchConversations(const std::string& query,
                                                                   const std::optional<std::string>& excludingThreadId,
                                                                   int limit) const = 0;
    /// The same search limited to messages whose time lies in `range`
    /// (inclusive Unix milliseconds; absent: no limit): only those count as
    /// matches. Any thread; one snapshot; default: the unlimited search, each
    /// hit kept when one of its matched messages lies in the range, with only
    /// those messages as its matches.
    virtual std::vector<ConversationSearchHit> searchConversations(const std::string& query,
                                                                   const std::optional<std::string>& excludingThreadId,
                                                                   const std::optional<ClosedRange>& range,
                                                                   int limit) const;
};

} // namespace vesk::memory
