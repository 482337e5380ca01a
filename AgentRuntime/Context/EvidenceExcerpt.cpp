#include "AgentRuntime/Context/EvidenceExcerpt.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk::agent {

std::string EvidenceExcerpt::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass is the same as the four replacements in order: only "&" is
    // ever introduced by a replacement, and it is replaced first.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> EvidenceExcerpt::xml(std::string_view text, std::int64_t budget) {
    const auto room = static_cast<std::size_t>(budget > 0 ? budget * 4 : 0);
    const auto length = text::characterCount(text);
    if (length < 4 || length <= room) return escaped(text);

    const auto valid = text::validUTF8(text);
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !sentences) return std::nullopt;
    sentences->setText(unicode);

    std::string kept;
    std::size_t keptLength = 0;
    int32_t start = sentences->first();
    for (int32_t end = sentences->next(); end != icu::BreakIterator::DONE; start = end, end = sentences->next()) {
        std::string sentence;
        unicode.tempSubStringBetween(start, end).toUTF8String(sentence);
        const auto escapedSentence = escaped(sentence);
        const auto sentenceLength = text::characterCount(escapedSentence);
        if (keptLength + sentenceLength > room) break;
        kept += escapedSentence;
        keptLength += sentenceLength;
    }
    if (kept.empty()) return std::nullopt;
    return std::string(kPartialNotice) + "\n" + kept;
}

} // namespace vesk::agent
