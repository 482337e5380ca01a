#include "Memory/Knowledge/EntityNaming.h"

#include "Memory/Knowledge/TextFragments.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::memory {

namespace {

constexpr std::array<std::pair<char32_t, std::string_view>, 6> kNordicFolds{{
    {U'ø', "o"},
    {U'æ', "ae"},
    {U'å', "a"},
    {U'ð', "d"},
    {U'þ', "th"},
    {U'ß', "ss"},
}};

} // namespace

std::string EntityNaming::fold(std::string_view text) {
    const std::string folded = text::folding(
        text, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive, "");
    std::string out;
    out.reserve(folded.size());
    for (std::size_t offset = 0; offset < folded.size();) {
        const auto decoded = text::decodeScalar(folded, offset);
        const auto* fold = std::find_if(kNordicFolds.begin(), kNordicFolds.end(),
                                        [&](const auto& entry) { return entry.first == decoded.scalar; });
        if (fold != kNordicFolds.end()) {
            out += fold->second;
        } else {
            out.append(folded, offset, decoded.length);
        }
        offset += decoded.length;
    }
    return out;
}

std::vector<std::string> EntityNaming::tokens(std::string_view text) { return alphanumericRuns(fold(text)); }

std::string EntityNaming::normalize(std::string_view text) { return joined(tokens(text), " "); }

std::vector<std::string> EntityNaming::personNameParts(std::string_view text) {
    if (text.find('@') == std::string_view::npos) return tokens(text);
    std::string_view piece;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('@', start), text.size());
        if (end > start) {
            piece = text.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    return tokens(piece);
}

std::set<std::string> EntityNaming::nameForms(std::string_view text) {
    const auto parts = personNameParts(text);
    if (parts.empty()) return {};
    std::vector<std::string> forms{joined(parts, " "), parts.front()};
    if (parts.size() >= 2) {
        forms.push_back(parts.back());
        forms.push_back(text::prefix(parts.front(), 1) + " " + parts.back());
    }
    if (auto key = normalize(text); !key.empty()) forms.push_back(std::move(key));
    std::set<std::string> out;
    for (auto& form : forms) {
        if (text::characterCount(form) >= 2) out.insert(std::move(form));
    }
    return out;
}

bool EntityNaming::couldBeSamePerson(std::string_view a, std::string_view b) {
    const auto partsA = personNameParts(a);
    const auto partsB = personNameParts(b);
    if (partsA.empty() || partsB.empty()) return false;
    if (partsA.size() >= 2 && partsB.size() >= 2) {
        if (partsA.back() != partsB.back()) return false;
        const std::string& firstA = partsA.front();
        const std::string& firstB = partsB.front();
        if (firstA != firstB) {
            const bool sameInitial = text::prefix(firstA, 1) == text::prefix(firstB, 1);
            const bool oneIsInitial = text::characterCount(firstA) == 1 || text::characterCount(firstB) == 1;
            if (!sameInitial || !oneIsInitial) return false;
        }
    }
    const auto formsA = nameForms(a);
    const auto formsB = nameForms(b);
    return std::any_of(formsA.begin(), formsA.end(), [&](const std::string& f) { return formsB.contains(f); });
}

} // namespace vesk::memory
