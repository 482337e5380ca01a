#include "Memory/Knowledge/ConversationIndexBuilder.h"

#include "Memory/Knowledge/TextFragments.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <unicode/locid.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vesk::memory {

namespace {

const std::unordered_set<std::string_view>& stopWords() {
    static const std::unordered_set<std::string_view> words{
        "the",   "and",     "for",     "with",  "from", "this",  "that",  "have", "was",  "were",
        "are",   "what",    "when",    "where", "which", "would", "should", "could", "about", "your",
        "you",   "our",     "but",     "not",   "all",  "can",   "will",  "just", "into", "det",
        "den",   "dette",   "disse",   "som",   "med",  "fra",   "til",   "hva",  "hvor", "hvordan",
        "hvorfor", "har",   "hadde",   "var",   "skal", "kan",   "kunne", "bare", "for",  "og",
        "eller", "ikke",    "min",     "mitt",  "mine", "din",   "ditt",  "dine",
    };
    return words;
}

/// Every kept piece of the text, repeats included, in order.
std::vector<std::string> keptPieces(std::string_view input) {
    const std::string folded = text::lowercased(text::folding(
        input, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive,
        icu::Locale::getDefault().getName()));
    std::vector<std::string> pieces;
    for (auto& piece : alphanumericRuns(folded)) {
        if (text::characterCount(piece) >= 3 && !stopWords().contains(piece)) pieces.push_back(std::move(piece));
    }
    return pieces;
}

const Regex& whitespaceRuns() {
    static const Regex regex("\\s+");
    return regex;
}

kit::CloudContentProvenance emptyProvenance(bool complete) { return kit::CloudContentProvenance({}, {}, complete); }

} // namespace

std::vector<std::string> ConversationIndexBuilder::keywordTokens(std::string_view text) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (auto& piece : keptPieces(text)) {
        if (seen.insert(piece).second) out.push_back(std::move(piece));
    }
    return out;
}

std::vector<std::string> ConversationIndexBuilder::topKeywords(std::string_view text, std::size_t limit) {
    std::unordered_map<std::string, std::size_t> counts;
    for (auto& piece : keptPieces(text)) ++counts[std::move(piece)];
    std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) out.push_back(std::move(ranked[i].first));
    return out;
}

std::optional<ConversationIndexRecord> ConversationIndexBuilder::record(
    const kit::AgentThread& thread, const std::vector<kit::AgentMessage>& messages, std::int64_t updatedAt,
    const std::optional<ConversationIndexRecord>& prior) {
    std::vector<const kit::AgentMessage*> conversation;
    for (const auto& message : messages) {
        if (message.role == kit::AgentRole::user || message.role == kit::AgentRole::assistant) {
            conversation.push_back(&message);
        }
    }
    if (conversation.empty()) return std::nullopt;

    // Summary.
    std::vector<std::string> lines;
    if (thread.title) {
        const std::string title = text::trimmingWhitespaceAndNewlines(*thread.title);
        if (!title.empty()) lines.push_back("Topic: " + text::prefix(title, kTitleCharacterLimit));
    }
    const std::size_t first =
        conversation.size() > kSummaryMessageCount ? conversation.size() - kSummaryMessageCount : 0;
    for (std::size_t i = first; i < conversation.size(); ++i) {
        const auto& message = *conversation[i];
        const std::string content =
            text::trimmingWhitespaceAndNewlines(whitespaceRuns().replaceAll(message.content, " "));
        if (content.empty()) continue;
        const char* label = message.role == kit::AgentRole::user ? "User" : "Assistant";
        lines.push_back(std::string(label) + ": " + text::prefix(content, kLineCharacterLimit));
    }
    const std::string summary = text::prefix(joined(lines, "\n"), kSummaryCharacterLimit);
    if (summary.empty()) return std::nullopt;

    // Keywords.
    std::vector<std::string> keywordSources{thread.title.value_or("")};
    for (const auto* message : conversation) {
        if (message->role == kit::AgentRole::user) keywordSources.push_back(message->content);
    }
    const auto fresh = topKeywords(joined(keywordSources, " "), kFreshKeywordLimit);
    std::vector<std::string> tokens;
    if (prior) {
        tokens = keywordTokens(prior->keywords);
        if (tokens.size() > kPriorTokenLimit) tokens.resize(kPriorTokenLimit);
    }
    const std::unordered_set<std::string> priorTokens(tokens.begin(), tokens.end());
    std::size_t added = 0;
    for (const auto& token : fresh) {
        if (added == kNewTokenLimit) break;
        if (priorTokens.contains(token)) continue;
        tokens.push_back(token);
        ++added;
    }
    if (tokens.size() > kKeywordLimit) tokens.resize(kKeywordLimit);

    // Provenance.
    kit::CloudContentProvenance provenance = emptyProvenance(true);
    if (prior) {
        provenance = kit::CloudContentProvenance::recorded(prior->meta).value_or(emptyProvenance(false));
    }
    for (const auto* message : conversation) {
        if (message->role != kit::AgentRole::assistant) continue;
        provenance =
            provenance.merging(kit::CloudContentProvenance::recorded(message->meta).value_or(emptyProvenance(false)));
    }

    ConversationIndexRecord record;
    record.threadId = thread.id;
    record.summary = summary;
    record.keywords = joined(tokens, " ");
    record.updatedAt = updatedAt;
    record.meta = provenance.embedded(std::nullopt);
    return record;
}

} // namespace vesk::memory
