#pragma once

#include "Memory/Knowledge/ConversationIndexRecord.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// Derives a thread's recall-index row from its messages. Pure: it reads and
/// writes nothing; the store saves what it returns inside its own write
/// transactions.
struct ConversationIndexBuilder {
    ConversationIndexBuilder() = delete;

    static constexpr std::size_t kSummaryMessageCount = 12;
    static constexpr std::size_t kTitleCharacterLimit = 160;
    static constexpr std::size_t kLineCharacterLimit = 320;
    static constexpr std::size_t kSummaryCharacterLimit = 3600;
    static constexpr std::size_t kFreshKeywordLimit = 48;
    static constexpr std::size_t kPriorTokenLimit = 64;
    static constexpr std::size_t kNewTokenLimit = 32;
    static constexpr std::size_t kKeywordLimit = 96;

    /// The row for `thread` from its messages (oldest first): a summary of a
    /// "Topic: " line and the last 12 user and assistant messages, keywords
    /// that keep the prior row's tokens and add the most frequent new ones of
    /// the title and the user messages, and the provenance of the prior row
    /// merged with that of every assistant message. Nothing when no user or
    /// assistant message is left or the summary is empty.
    static std::optional<ConversationIndexRecord> record(const kit::AgentThread& thread,
                                                         const std::vector<kit::AgentMessage>& messages,
                                                         std::int64_t updatedAt,
                                                         const std::optional<ConversationIndexRecord>& prior);

    /// The keyword tokens of a text, each once, in order of first occurrence:
    /// folded for case and diacritics in the current locale, lower-cased,
    /// split at every character that is not a letter, mark or digit, pieces
    /// of at least 3 characters that are not stop words.
    static std::vector<std::string> keywordTokens(std::string_view text);

    /// At most `limit` tokens, most frequent first, ties in ascending string
    /// order.
    static std::vector<std::string> topKeywords(std::string_view text, std::size_t limit);
};

} // namespace vesk::memory
