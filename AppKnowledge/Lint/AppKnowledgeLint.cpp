#include "AppKnowledge/Lint/AppKnowledgeLint.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"

namespace vesk::appknowledge {

namespace {

struct Rule {
    Regex pattern;
    std::string_view finding;
};

const std::vector<Rule>& rules() {
    static const std::vector<Rule> kRules = {
        {Regex(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})"), "contains an email address"},
        {Regex(R"((/Users/|~/)[^\s)>\]]+)"), "contains a personal file path"},
        {Regex(R"(https?://[^\s/]+/[^\s)>\]]+)"), "contains a full URL with a path"},
    };
    return kRules;
}

/// Names too short to tell apart from ordinary words are not looked for:
/// single words need six characters, names with a space four.
bool isSearchableName(std::string_view name) {
    const std::size_t length = text::characterCount(name);
    if (length <= 3) return false;
    return name.find(' ') != std::string_view::npos || length > 5;
}

} // namespace

AppKnowledgeLint::Verdict AppKnowledgeLint::check(std::string_view text, const std::vector<std::string>& personalNames) {
    std::vector<std::string> reasons;
    for (const Rule& rule : rules()) {
        if (rule.pattern.search(text)) reasons.emplace_back(rule.finding);
    }
    for (const std::string& entry : personalNames) {
        const std::string name = text::trimmingWhitespace(entry);
        if (!isSearchableName(name)) continue;
        bool found = false;
        try {
            const Regex pattern("\\b" + Regex::escapedPattern(name) + "\\b", RegexOptions::caseInsensitive);
            found = pattern.search(text);
        } catch (const RegexError&) {
            // An escaped name always compiles; a name ICU still refuses can
            // only fail to match.
        }
        if (found) reasons.push_back("contains the personal name \u201C" + name + "\u201D");
    }
    return reasons.empty() ? Verdict::allowed() : Verdict::rejected(std::move(reasons));
}

} // namespace vesk::appknowledge
