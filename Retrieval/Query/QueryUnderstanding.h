#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::retrieval {

/// The utterance text tests that query understanding shares with its
/// neighbours. Words are the runs of letters, marks and numbers of a text;
/// every other character separates them. Pure; any thread; any text,
/// the empty one included.
struct QueryUnderstanding {
    QueryUnderstanding() = delete;

    /// Whether one of `phrases` occurs in `text` as whole words: both sides
    /// lower-cased, split into words and re-joined with single spaces, then
    /// padded with one space at each end, so punctuation and spacing do not
    /// matter and "alle" does not match "tallest".
    static bool containsPhrase(std::string_view text, const std::vector<std::string>& phrases);

    /// The word runs of `text` that may name an entity: of its first 128
    /// words, lower-cased, every run of three consecutive words left to right,
    /// then every run of two, then every word, without later duplicates
    /// (ignoring case). At most 381 runs.
    static std::vector<std::string> entityMentionCandidates(std::string_view text);

    /// Whether the question asks about an earlier state of a fact (what
    /// something was, used to be or was previously), in English or Norwegian.
    static bool requestsPriorFactState(std::string_view question);

    /// `values` without later duplicates, comparing lower-cased forms and
    /// keeping the first form met.
    static std::vector<std::string> uniqued(const std::vector<std::string>& values);
};

} // namespace vesk::retrieval
