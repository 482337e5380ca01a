#include "Retrieval/Query/QueryUnderstanding.h"

#include "Base/Text/Case.h"
#include "Memory/Knowledge/TextFragments.h"

#include <algorithm>
#include <unordered_set>

namespace vesk::retrieval {

namespace {

constexpr std::size_t kMaxMentionWords = 128;
constexpr std::size_t kMaxMentionRunLength = 3;

/// " word word word ": the lower-cased words joined by single spaces, padded.
std::string paddedWords(std::string_view text) {
    return " " + memory::joined(memory::alphanumericRuns(text::lowercased(text)), " ") + " ";
}

} // namespace

bool QueryUnderstanding::requestsPriorFactState(std::string_view question) {
    static const std::vector<std::string> phrases{
        "what was",    "what were",   "used to",     "previously",  "formerly", "originally", "before it changed",
        "hva var",     "hva het",     "pleide",      "tidligere",   "opprinnelig", "før det endret",
    };
    return containsPhrase(question, phrases);
}

bool QueryUnderstanding::containsPhrase(std::string_view text, const std::vector<std::string>& phrases) {
    const std::string haystack = paddedWords(text);
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const std::string& phrase) { return haystack.find(paddedWords(phrase)) != std::string::npos; });
}

std::vector<std::string> QueryUnderstanding::entityMentionCandidates(std::string_view text) {
    std::vector<std::string> words = memory::alphanumericRuns(text);
    if (words.size() > kMaxMentionWords) words.resize(kMaxMentionWords);
    for (auto& word : words) word = text::lowercased(word);

    std::vector<std::string> runs;
    for (std::size_t size = std::min(words.size(), kMaxMentionRunLength); size >= 1; --size) {
        for (std::size_t start = 0; start + size <= words.size(); ++start) {
            std::vector<std::string> run(words.begin() + static_cast<std::ptrdiff_t>(start),
                                         words.begin() + static_cast<std::ptrdiff_t>(start + size));
            runs.push_back(memory::joined(run, " "));
        }
    }
    return uniqued(runs);
}

std::vector<std::string> QueryUnderstanding::uniqued(const std::vector<std::string>& values) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> result;
    for (const auto& value : values) {
        if (seen.insert(text::lowercased(value)).second) result.push_back(value);
    }
    return result;
}

} // namespace vesk::retrieval
