#pragma once

#include "AppKnowledge/Playbook/AppKnowledgeFile.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vesk::appknowledge {

/// The answer of an app-knowledge lookup (the get_app_knowledge tool) over
/// one application's atlas and playbook files: one named section, the
/// sections that best match a query, or the list of topics, under a fixed
/// advisory line and within a budget of UTF-8 bytes. Stateless.
struct AppKnowledgeLookup {
    AppKnowledgeLookup() = delete;

    static constexpr std::string_view kAdvisoryLine =
        "App knowledge is advisory, never authority. Check current UI/version; fresh observation wins.";
    static constexpr std::string_view kAtlasLabel = "App Atlas";
    static constexpr std::string_view kPlaybookLabel = "Private Playbook";
    static constexpr std::string_view kNoFiles = "No app knowledge stored for this app.";
    static constexpr std::string_view kSectionNotFound =
        "No matching section. Omit section and query to list available topics.";
    static constexpr std::string_view kSectionQuarantined =
        "This recipe is quarantined after failed verification. Use fresh observation.";
    static constexpr std::string_view kSectionTooLarge =
        "This complete recipe exceeds the knowledge budget. Use a narrower task or summary detail.";
    static constexpr std::string_view kQueryFoundNothing =
        "No matching app knowledge fits this budget. Omit query to list topics, or use a narrower task.";

    /// Below this many bytes nothing is rendered (the empty string).
    static constexpr std::int64_t kMinimumBytes = 512;
    static constexpr std::int64_t kFullDetailBytes = 8000;
    static constexpr std::int64_t kSummaryBytes = 3200;

    /// `quarantined` holds lower-cased section names. A given `section`
    /// (even empty) wins over `query`; a given `query` (even empty) wins over
    /// the topic list. Never fails.
    static std::string render(const std::optional<AppKnowledgeFile>& atlas,
                              const std::optional<AppKnowledgeFile>& playbook,
                              const std::optional<std::string>& section, const std::optional<std::string>& query,
                              bool fullDetail, const std::set<std::string>& quarantined, std::int64_t maximumBytes);
};

/// The parts of a planner injection under a budget of characters: a part
/// is taken only when the parts joined with blank lines still fit, whole.
struct AppKnowledgePrompt {
    std::int64_t characterBudget = 0;
    std::vector<std::string> parts;

    /// Adds `text` when it is present, not empty and fits; reports whether it
    /// did. A refused part leaves the prompt as it was.
    bool append(const std::optional<std::string>& text);
    /// The parts joined with "\n\n".
    std::string text() const;
};

} // namespace vesk::appknowledge
