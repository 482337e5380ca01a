#include "AppKnowledge/Lookup/AppKnowledgeRanking.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

namespace vesk::appknowledge {

namespace {

constexpr std::array<std::string_view, 31> kStopWords = {
    "the", "this", "that", "with", "from", "and", "for", "into", "please", "task", "can",
    "you", "how", "want", "help", "dette", "denne", "disse", "det", "den", "med", "fra",
    "til", "som", "og", "kan", "jeg", "meg", "vil", "skal", "hvordan",
};

/// The Unicode alphanumeric set: letters, marks and numbers.
bool isAlphanumeric(char32_t scalar) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isStopWord(std::string_view token) {
    return std::find(kStopWords.begin(), kStopWords.end(), token) != kStopWords.end();
}

std::set<std::string> tokenSet(std::string_view text) {
    std::vector<std::string> tokens = knowledgeTokens(text);
    return {std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end())};
}

std::size_t sharedCount(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::size_t count = 0;
    for (const std::string& token : a) count += b.count(token);
    return count;
}

} // namespace

std::vector<std::string> knowledgeTokens(std::string_view input) {
    const std::string folded = text::folding(
        input, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive, "en_US_POSIX");
    std::vector<std::string> tokens;
    std::size_t start = 0;
    auto takePiece = [&](std::size_t end) {
        const std::string_view piece = std::string_view(folded).substr(start, end - start);
        if (piece.size() > 2 && text::characterCount(piece) > 2 && !isStopWord(piece)) tokens.emplace_back(piece);
    };
    for (std::size_t i = 0; i < folded.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(folded, i);
        if (!isAlphanumeric(decoded.scalar)) {
            takePiece(i);
            start = i + decoded.length;
        }
        i += decoded.length;
    }
    takePiece(folded.size());
    return tokens;
}

std::vector<AppKnowledgeSection> bestKnowledgeSections(const std::vector<AppKnowledgeSection>& sections,
                                                       std::string_view task, std::int64_t limit) {
    const std::set<std::string> query = tokenSet(task);
    if (query.empty() || limit <= 0) return {};
    std::vector<std::tuple<std::size_t, std::size_t>> scored; // (score, position)
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const AppKnowledgeSection& section = sections[i];
        if (text::lowercased(section.name) == "element-map") continue;
        const std::set<std::string> title = tokenSet(section.taskName().value_or(section.name));
        const std::size_t titleHits = sharedCount(title, query);
        std::size_t score = 6 * titleHits + 8 * sharedCount(tokenSet(section.matchVocabulary()), query) +
                            sharedCount(tokenSet(section.body), query);
        if (!title.empty() && titleHits == title.size()) score += 40;
        if (score >= 1) scored.emplace_back(score, i);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<AppKnowledgeSection> best;
    for (const auto& [score, position] : scored) {
        if (best.size() >= static_cast<std::size_t>(limit)) break;
        best.push_back(sections[position]);
    }
    return best;
}

} // namespace vesk::appknowledge
