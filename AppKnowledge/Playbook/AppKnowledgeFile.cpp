#include "AppKnowledge/Playbook/AppKnowledgeFile.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"

#include <fmt/format.h>

namespace vesk::appknowledge {

namespace {

constexpr std::string_view kTaskPrefix = "task:";
constexpr std::size_t kTaskPrefixCharacters = 5;

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    return fmt::format("{}", fmt::join(items, separator));
}

/// The newline characters at which `matchVocabulary` splits a body.
bool isNewlineScalarAt(std::string_view text, std::size_t at, std::size_t& length) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x0A && c <= 0x0D) {
        length = 1;
        return true;
    }
    if (text.substr(at, 2) == "\u0085") {
        length = 2;
        return true;
    }
    if (text.substr(at, 3) == "\u2028" || text.substr(at, 3) == "\u2029") {
        length = 3;
        return true;
    }
    return false;
}

} // namespace

std::string_view toString(AppKnowledgeLayer layer) {
    return layer == AppKnowledgeLayer::atlas ? "atlas" : "playbook";
}

std::optional<AppKnowledgeLayer> appKnowledgeLayer(std::string_view raw) {
    if (raw == "atlas") return AppKnowledgeLayer::atlas;
    if (raw == "playbook") return AppKnowledgeLayer::playbook;
    return std::nullopt;
}

bool isTaskSectionName(std::string_view name) {
    // Only the first few characters can decide; lower-case just those.
    return text::lowercased(text::prefix(name, kTaskPrefixCharacters)).starts_with(kTaskPrefix);
}

std::optional<std::string> AppKnowledgeSection::taskName() const {
    if (!isTaskSectionName(name)) return std::nullopt;
    return text::trimmingWhitespace(text::dropFirst(name, kTaskPrefixCharacters));
}

std::string AppKnowledgeSection::rendered() const {
    return "## " + name + "\n" + text::trimmingWhitespaceAndNewlines(body);
}

std::string AppKnowledgeSection::plannerRendered() const {
    std::string_view kept = body;
    if (const std::size_t cut = kept.find("\n### Details"); cut != std::string_view::npos) kept = kept.substr(0, cut);
    return "## " + name + "\n" + text::trimmingWhitespaceAndNewlines(kept);
}

std::string AppKnowledgeSection::matchVocabulary() const {
    std::vector<std::string> words;
    std::size_t lineStart = 0;
    auto takeLine = [&](std::size_t end) {
        std::string_view line = std::string_view(body).substr(lineStart, end - lineStart);
        if (line.starts_with("Match:")) words.emplace_back(line.substr(6));
    };
    for (std::size_t i = 0; i < body.size();) {
        std::size_t length = 0;
        if (isNewlineScalarAt(body, i, length)) {
            takeLine(i);
            i += length;
            lineStart = i;
        } else {
            ++i;
        }
    }
    takeLine(body.size());
    return joined(words, " ");
}

std::string AppKnowledgeFile::rendered() const {
    std::vector<std::string> lines{"---"};
    if (!bundleIds.empty()) lines.push_back("bundle_ids: [" + joined(bundleIds, ", ") + "]");
    if (!siteHosts.empty()) lines.push_back("site_hosts: [" + joined(siteHosts, ", ") + "]");
    lines.push_back((siteHosts.empty() ? "app_name: " : "site_name: ") + appName);
    if (appVersionRange) lines.push_back("app_version_range: \"" + *appVersionRange + "\"");
    lines.push_back(fmt::format("knowledge_version: {}", knowledgeVersion));
    if (updated) lines.push_back("updated: " + *updated);
    lines.push_back("source: " + source);
    lines.push_back("---");
    lines.emplace_back();
    lines.emplace_back("# Overview");
    lines.push_back(text::trimmingWhitespaceAndNewlines(overview));
    for (const AppKnowledgeSection& section : sections) {
        lines.emplace_back();
        lines.push_back(section.rendered());
    }
    return joined(lines, "\n") + "\n";
}

std::optional<AppKnowledgeSection> AppKnowledgeFile::section(std::string_view name) const {
    const std::string key = text::lowercased(text::trimmingWhitespace(name));
    for (const AppKnowledgeSection& candidate : sections) {
        if (text::lowercased(candidate.name) == key) return candidate;
        if (auto task = candidate.taskName(); task && text::lowercased(*task) == key) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> AppKnowledgeFile::taskNames() const {
    std::vector<std::string> names;
    for (const AppKnowledgeSection& section : sections) {
        if (auto task = section.taskName()) names.push_back(std::move(*task));
    }
    return names;
}

} // namespace vesk::appknowledge
