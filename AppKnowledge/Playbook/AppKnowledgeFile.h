#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::appknowledge {

/// Which layer a knowledge file belongs to. Raw values "atlas" and
/// "playbook" (also the index's layer column).
enum class AppKnowledgeLayer { atlas, playbook };

std::string_view toString(AppKnowledgeLayer layer);
/// The layer whose raw value is exactly `raw`, or nothing.
std::optional<AppKnowledgeLayer> appKnowledgeLayer(std::string_view raw);

/// Why a section was learned; decides its layer when it is saved: a stated
/// preference goes to the private playbook, a verified mechanic to the atlas.
enum class AppKnowledgeLearningEvidence { userPreference, verifiedObservation };

/// One level-2 section of a knowledge file.
struct AppKnowledgeSection {
    std::string name;
    std::string body;

    /// For a name beginning (in any letter case) with "task:", the rest of
    /// the name trimmed of blank characters; otherwise nothing.
    std::optional<std::string> taskName() const;
    /// "## " + name + "\n" + the body trimmed of blank-or-newline characters.
    std::string rendered() const;
    /// As `rendered`, with the body cut before its first "\n### Details".
    std::string plannerRendered() const;
    /// The body's lines that start with "Match:", without that word, joined
    /// with spaces: extra words for matching tasks.
    std::string matchVocabulary() const;

    bool operator==(const AppKnowledgeSection&) const = default;
};

/// One knowledge file in memory: front matter and Markdown body.
struct AppKnowledgeFile {
    std::vector<std::string> bundleIds;
    std::vector<std::string> siteHosts;
    std::string appName;
    std::optional<std::string> appVersionRange;
    std::int64_t knowledgeVersion = 1;
    std::optional<std::string> updated;
    std::string source = "curated";
    std::string overview;
    std::vector<AppKnowledgeSection> sections;

    /// The canonical text of the file (front matter, "# Overview", sections),
    /// ending in one line feed.
    std::string rendered() const;
    /// The first section whose name, or task name, equals `name` ignoring
    /// letter case and surrounding blanks.
    std::optional<AppKnowledgeSection> section(std::string_view name) const;
    /// The task names of the task sections, in file order.
    std::vector<std::string> taskNames() const;

    bool operator==(const AppKnowledgeFile&) const = default;
};

/// Whether `name`, lower-cased, begins with "task:".
bool isTaskSectionName(std::string_view name);

} // namespace vesk::appknowledge
