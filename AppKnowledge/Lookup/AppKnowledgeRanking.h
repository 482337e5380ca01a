#pragma once

#include "AppKnowledge/Playbook/AppKnowledgeFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::appknowledge {

/// The search tokens of `text`, in order with duplicates: the text folded
/// (case and diacritics, "en_US_POSIX"), split at every character that is
/// not a letter, mark or digit, keeping pieces of three or more characters
/// that are not stop words.
std::vector<std::string> knowledgeTokens(std::string_view text);

/// At most `limit` of `sections` that share a token with `task`, best first
/// (equal scores in input order). A section scores 6 per task token in its
/// title, 8 per token of its "Match:" vocabulary, 1 per token of its body,
/// and 40 more when the task names every token of its title. Sections named
/// "element-map" are never returned.
std::vector<AppKnowledgeSection> bestKnowledgeSections(const std::vector<AppKnowledgeSection>& sections,
                                                       std::string_view task, std::int64_t limit);

} // namespace vesk::appknowledge
