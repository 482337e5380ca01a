#include "VeskKit/Policies/Folding/PatternBank.h"

#include <algorithm>

namespace vesk::kit {

BankPattern::BankPattern(std::string_view pattern) {
    try {
        regex_.emplace(pattern);
    } catch (const RegexError&) {
        regex_.reset();
    }
}

bool BankPattern::search(std::string_view text) const {
    return regex_ && regex_->search(text);
}

std::optional<RegexMatch> BankPattern::firstMatch(std::string_view text) const {
    if (!regex_) {
        return std::nullopt;
    }
    return regex_->firstMatch(text);
}

std::vector<RegexMatch> BankPattern::allMatches(std::string_view text) const {
    if (!regex_) {
        return {};
    }
    return regex_->allMatches(text);
}

std::string BankPattern::replaceAll(std::string_view text, std::string_view replacement) const {
    if (!regex_) {
        return std::string(text);
    }
    return regex_->replaceAll(text, Regex::escapedTemplate(replacement));
}

bool searchesAny(std::string_view text, std::initializer_list<const BankPattern*> patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [text](const BankPattern* pattern) { return pattern->search(text); });
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

PhraseTable::PhraseTable(std::initializer_list<std::string_view> phrases)
    : PhraseTable(std::span<const std::string_view>(phrases.begin(), phrases.size())) {}

PhraseTable::PhraseTable(std::span<const std::string_view> phrases) {
    phrases_.reserve(phrases.size());
    for (const std::string_view phrase : phrases) {
        phrases_.push_back(splitWords(phrase));
    }
    std::stable_sort(phrases_.begin(), phrases_.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

const std::vector<std::string>* PhraseTable::longestMatch(const std::vector<std::string>& words,
                                                          std::size_t position) const {
    if (position > words.size()) {
        return nullptr;
    }
    const std::size_t remaining = words.size() - position;
    for (const auto& phrase : phrases_) {
        if (phrase.empty() || phrase.size() > remaining) {
            continue;
        }
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(position))) {
            return &phrase;
        }
    }
    return nullptr;
}

std::string paddedWithSpaces(std::string_view text) {
    std::string padded;
    padded.reserve(text.size() + 2);
    padded.push_back(' ');
    padded.append(text);
    padded.push_back(' ');
    return padded;
}

bool containsWholeWords(std::string_view padded, std::string_view phrase) {
    return padded.find(paddedWithSpaces(phrase)) != std::string_view::npos;
}

} // namespace vesk::kit
