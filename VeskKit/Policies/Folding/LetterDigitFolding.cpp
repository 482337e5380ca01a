#include "VeskKit/Policies/Folding/LetterDigitFolding.h"

#include "Base/Text/Case.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <unicode/locid.h>

namespace vesk::kit::folding {

std::string foldedLetterDigitText(std::string_view text, std::string_view locale) {
    static const Regex nonLetterDigitRuns(R"re([^\p{L}\p{N}]+)re");
    static const Regex whitespaceRuns(R"re(\s+)re");
    std::string folded = text::lowercased(foldingCaseAndDiacritics(text, locale));
    folded = nonLetterDigitRuns.replaceAll(folded, " ");
    folded = whitespaceRuns.replaceAll(folded, " ");
    return text::trimmingWhitespaceAndNewlines(folded);
}

std::string foldedLetterDigitText(std::string_view text) {
    return foldedLetterDigitText(text, icu::Locale::getDefault().getName());
}

bool containsWholePhrase(std::string_view foldedText, std::string_view phrase) {
    if (phrase.empty()) return false;
    if (foldedText == phrase) return true;
    const std::string spaced = " " + std::string(phrase) + " ";
    const std::string padded = " " + std::string(foldedText) + " ";
    return padded.find(spaced) != std::string::npos;
}

} // namespace vesk::kit::folding
