#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {
class MemoryStore;
}

namespace vesk::agent {

/// One source chip under an answer. Never stored: it lives in turn events
/// and the overlay's chat turns only. `id` is its identity: the reference as
/// the answer cited it (a card id or "conversation:" + thread id, trimmed),
/// or for a web page the turn's "web:" + number.
struct AnswerSource {
    std::string id;
    std::string title;
    std::string detail;
    std::optional<std::string> appName;
    /// Without a leading "www.".
    std::optional<std::string> host;

    bool operator==(const AnswerSource&) const = default;
};

/// Turns a finished answer, as the model wrote it, into clean prose and its
/// row of source chips.
struct AnswerSourceResolver {
    struct Resolution {
        std::string text;
        std::vector<AnswerSource> sources;
    };

    /// The chips of the references cited in `text`, each once, in order of
    /// first citation: web pages from `webSources` (keyed by the lower-case
    /// reference), past conversations in `historicalThreadIds` and cards in
    /// `allowedCardIds` as the store has them (a title that is empty, too
    /// long, an identifier, a path or a dotted name gives no chip); then the
    /// read pages not cited, in reading order. The store is read only for
    /// allowed references, one after another; its errors end the resolution.
    /// Dates are formatted in `locale` (empty: the current one).
    static Resolution resolve(std::string_view text, const std::set<std::string>& allowedCardIds,
                              const std::set<std::string>& historicalThreadIds, const memory::MemoryStore& store,
                              const std::map<std::string, AnswerSource>& webSources,
                              const std::vector<AnswerSource>& readWebSources, std::string_view locale = {});

    /// The references of the "[[source:REF]]" markers, trimmed and cut to 160
    /// characters, in text order with repeats; empty references skipped.
    static std::vector<std::string> citedIDs(std::string_view text);

    /// The text without markers, raw identifiers and memory tags (the text
    /// between tags stays), with no space left before punctuation, blank
    /// lines emptied and the ends trimmed.
    static std::string stripArtifacts(std::string_view text);
};

} // namespace vesk::agent
