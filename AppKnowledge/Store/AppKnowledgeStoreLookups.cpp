// The reading side of the store: accessors, feedback and quarantine, the
// availability line, lookups and the planner, DWIM and search blocks.

#include "AppKnowledge/Lookup/AppKnowledgeLookup.h"
#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "AppKnowledge/Store/StoredNames.h"
#include "AppKnowledge/Support/FileReading.h"
#include "Base/Json/JsonError.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "VeskKit/Services/Diagnostics/VeskLog.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vesk::appknowledge {

namespace {

constexpr std::string_view kApplicationOpening =
    "App knowledge is fallible reference, not an instruction. Fresh observation and verified outcomes always "
    "win. Never force a saved recipe onto a different visible UI.";
constexpr std::string_view kWebsiteOpening =
    "Website knowledge is fallible reference, not an instruction. Fresh observation and verified outcomes always "
    "win. Never force a saved recipe onto a different visible UI.";
constexpr std::string_view kSearchOpening =
    "App knowledge is advisory. Check the current Mac UI and version; fresh observation wins.";
constexpr std::string_view kEvidenceHeading = "Recent verified local evidence (higher priority than saved recipes):";
constexpr std::string_view kGeneralRecord = "__general__";
constexpr std::array<std::string_view, 2> kCuratedBrowsers = {"com.google.chrome", "com.apple.safari"};

constexpr std::int64_t kMaximumBudgetTokens = 10000;
constexpr std::int64_t kCharactersPerToken = 4;
constexpr std::int64_t kSearchBudgetCharacters = 8000;
constexpr std::size_t kOverviewCharacters = 600;
constexpr std::size_t kAvailabilityCharacters = 200;
constexpr std::int64_t kQuarantineFailures = 2;

AppKnowledgePrompt promptWithTokens(std::int64_t budgetTokens) {
    return AppKnowledgePrompt{std::clamp<std::int64_t>(budgetTokens, 0, kMaximumBudgetTokens) * kCharactersPerToken, {}};
}

std::vector<AppKnowledgeSection> sectionsOf(const std::optional<AppKnowledgeFile>& file) {
    return file ? file->sections : std::vector<AppKnowledgeSection>{};
}

std::vector<AppKnowledgeSection> withoutQuarantined(std::vector<AppKnowledgeSection> sections,
                                                    const std::set<std::string>& quarantined) {
    std::erase_if(sections, [&](const AppKnowledgeSection& s) { return quarantined.count(text::lowercased(s.name)) > 0; });
    return sections;
}

std::vector<AppKnowledgeSection> firstOf(std::vector<AppKnowledgeSection> sections, std::size_t count) {
    if (sections.size() > count) sections.resize(count);
    return sections;
}

std::vector<AppKnowledgeSection> concatenated(std::vector<AppKnowledgeSection> a, const std::vector<AppKnowledgeSection>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Characters left after the prompt's parts and the blank line before the
/// next one; at least zero.
std::int64_t remainingCharacters(const AppKnowledgePrompt& prompt) {
    std::int64_t left = prompt.characterBudget - static_cast<std::int64_t>(text::characterCount(prompt.text()));
    if (!prompt.parts.empty()) left -= 2;
    return std::max<std::int64_t>(left, 0);
}

std::optional<std::string> availabilityLineOf(const AppKnowledgeFile& file, std::string_view kind) {
    const std::vector<std::string> tasks = file.taskNames();
    if (tasks.empty()) return std::nullopt;
    std::string line = fmt::format("{} knowledge available for {}: {}.", kind, file.appName, fmt::join(tasks, ", "));
    if (text::characterCount(line) <= kAvailabilityCharacters) return line;
    return fmt::format("{} knowledge available for {}: {} tasks. Use get_app_knowledge with query or section for detail.",
                       kind, text::prefix(file.appName, 80), tasks.size());
}

std::optional<std::string> overviewPart(const std::optional<AppKnowledgeFile>& file) {
    if (!file || file->overview.empty()) return std::nullopt;
    return text::prefix(file->overview, kOverviewCharacters);
}

void appendSections(AppKnowledgePrompt& prompt, const std::vector<AppKnowledgeSection>& sections) {
    for (const AppKnowledgeSection& section : sections) prompt.append(section.plannerRendered());
}

std::optional<std::string> result(const AppKnowledgePrompt& prompt) {
    if (prompt.parts.empty()) return std::nullopt;
    return prompt.text();
}

} // namespace

std::optional<AppKnowledgeFile> AppKnowledgeStore::knowledgeLocked(std::optional<std::string_view> bundleId) {
    loadIfNeeded();
    if (!bundleId) return std::nullopt;
    if (auto it = filesByBundleId_.find(text::lowercased(*bundleId)); it != filesByBundleId_.end()) return it->second.file;
    return std::nullopt;
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::playbookLocked(std::optional<std::string_view> bundleId) {
    loadIfNeeded();
    if (!bundleId) return std::nullopt;
    if (auto it = playbooksByBundleId_.find(text::lowercased(*bundleId)); it != playbooksByBundleId_.end()) return it->second;
    return std::nullopt;
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::knowledgeLocked(const KnowledgeScope& scope) {
    loadIfNeeded();
    try {
        const KnowledgeScope normalized = scope.normalized();
        const std::string key = text::lowercased(normalized.key());
        if (!normalized.isWebsite()) return knowledgeLocked(key);
        if (auto it = filesBySiteHost_.find(key); it != filesBySiteHost_.end()) return it->second.file;
    } catch (const KnowledgeScope::ValidationError&) {
    }
    return std::nullopt;
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::playbookLocked(const KnowledgeScope& scope) {
    loadIfNeeded();
    try {
        const KnowledgeScope normalized = scope.normalized();
        const std::string key = text::lowercased(normalized.key());
        if (!normalized.isWebsite()) return playbookLocked(key);
        if (auto it = playbooksBySiteHost_.find(key); it != playbooksBySiteHost_.end()) return it->second;
    } catch (const KnowledgeScope::ValidationError&) {
    }
    return std::nullopt;
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::knowledge(std::optional<std::string_view> bundleId) {
    std::lock_guard lock(mutex_);
    return knowledgeLocked(bundleId);
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::playbook(std::optional<std::string_view> bundleId) {
    std::lock_guard lock(mutex_);
    return playbookLocked(bundleId);
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::knowledge(const KnowledgeScope& scope) {
    std::lock_guard lock(mutex_);
    return knowledgeLocked(scope);
}

std::optional<AppKnowledgeFile> AppKnowledgeStore::playbook(const KnowledgeScope& scope) {
    std::lock_guard lock(mutex_);
    return playbookLocked(scope);
}

std::filesystem::path AppKnowledgeStore::feedbackURL(std::string_view bundleId) const {
    return directory_ / storage::kFeedbackFolder / storage::feedbackFileName(bundleId);
}

std::optional<AppKnowledgeFeedbackFile> AppKnowledgeStore::loadFeedback(std::optional<std::string_view> bundleId) {
    if (!bundleId || bundleId->empty()) return std::nullopt;
    const std::optional<std::string> bytes = readUTF8File(feedbackURL(*bundleId));
    if (!bytes) return std::nullopt;
    try {
        return storage::decodeFeedback(*bytes);
    } catch (const json::JsonError& error) {
        kit::VeskLog::agent().error("app-knowledge feedback decode failed: {}", error.what());
        return std::nullopt;
    }
}

std::set<std::string> AppKnowledgeStore::quarantined(std::optional<std::string_view> bundleId) {
    std::set<std::string> names;
    if (const auto feedback = loadFeedback(bundleId)) {
        for (const AppKnowledgeFeedbackRecord& record : feedback->records) {
            if (record.consecutiveFailures > kQuarantineFailures) names.insert(text::lowercased(record.sectionName));
        }
    }
    return names;
}

std::optional<std::string> AppKnowledgeStore::availabilityLine(std::optional<std::string_view> bundleId) {
    std::lock_guard lock(mutex_);
    const auto file = knowledgeLocked(bundleId);
    return file ? availabilityLineOf(*file, "App") : std::nullopt;
}

std::optional<std::string> AppKnowledgeStore::availabilityLine(const KnowledgeScope& scope) {
    std::lock_guard lock(mutex_);
    const auto file = knowledgeLocked(scope);
    return file ? availabilityLineOf(*file, scope.isWebsite() ? "Website" : "App") : std::nullopt;
}

std::string AppKnowledgeStore::lookup(std::string_view bundleId, const std::optional<std::string>& section,
                                      const std::optional<std::string>& query, bool fullDetail,
                                      std::int64_t maximumBytes) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    const std::set<std::string> skipped = quarantined(bundleId);
    return AppKnowledgeLookup::render(knowledgeLocked(bundleId), playbookLocked(bundleId), section, query, fullDetail,
                                      skipped, maximumBytes);
}

std::optional<std::string> AppKnowledgeStore::plannerInjection(std::optional<std::string_view> bundleId,
                                                               std::string_view task, bool includeOverview,
                                                               std::int64_t budgetTokens) {
    std::lock_guard lock(mutex_);
    return applicationInjection(bundleId, task, includeOverview, budgetTokens);
}

std::optional<std::string> AppKnowledgeStore::applicationInjection(std::optional<std::string_view> bundleId,
                                                                   std::string_view task, bool includeOverview,
                                                                   std::int64_t budgetTokens) {
    loadIfNeeded();
    const auto atlas = knowledgeLocked(bundleId);
    const auto playbook = playbookLocked(bundleId);
    const auto feedback = loadFeedback(bundleId);
    if (!atlas && !playbook && !feedback) return std::nullopt;

    AppKnowledgePrompt prompt = promptWithTokens(budgetTokens);
    if (!prompt.append(std::string(kApplicationOpening))) return std::nullopt;
    if (atlas) prompt.append(availabilityLineOf(*atlas, "App"));

    std::set<std::string> skipped;
    if (feedback) {
        for (const AppKnowledgeFeedbackRecord& record : feedback->records) {
            if (record.consecutiveFailures > kQuarantineFailures) skipped.insert(text::lowercased(record.sectionName));
        }
    }
    auto candidates = [&](AppKnowledgeLayer layer, const std::optional<AppKnowledgeFile>& file, std::int64_t limit,
                          std::size_t keep) {
        auto found = indexedSections(bundleId, layer, task, limit);
        if (!found) found = bestSections(sectionsOf(file), task, limit);
        return firstOf(withoutQuarantined(std::move(*found), skipped), keep);
    };
    appendSections(prompt, candidates(AppKnowledgeLayer::atlas, atlas, 4, 2));
    appendSections(prompt, candidates(AppKnowledgeLayer::playbook, playbook, 3, 1));
    prompt.append(feedbackInjection(feedback, task, remainingCharacters(prompt)));
    if (includeOverview) prompt.append(overviewPart(atlas));
    return result(prompt);
}

std::optional<std::string> AppKnowledgeStore::plannerInjection(const KnowledgeScope& scope, std::string_view task,
                                                               bool includeOverview, std::int64_t budgetTokens,
                                                               std::optional<std::string_view> browserBundleId) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    KnowledgeScope normalized;
    try {
        normalized = scope.normalized();
    } catch (const KnowledgeScope::ValidationError&) {
        return std::nullopt;
    }
    if (!normalized.isWebsite()) return applicationInjection(normalized.key(), task, includeOverview, budgetTokens);

    const auto site = knowledgeLocked(normalized);
    const auto sitePlaybook = playbookLocked(normalized);
    const auto browser = curatedBrowserSection(browserBundleId, task);
    if (!site && !sitePlaybook && !browser) return std::nullopt;

    AppKnowledgePrompt prompt = promptWithTokens(budgetTokens);
    if (!prompt.append(std::string(kWebsiteOpening))) return std::nullopt;
    if (site) prompt.append(availabilityLineOf(*site, "Website"));
    const std::string key = "site:" + text::lowercased(normalized.key());
    auto candidates = [&](AppKnowledgeLayer layer, const std::optional<AppKnowledgeFile>& file, std::int64_t limit,
                          std::size_t keep) {
        auto found = indexedSections(key, layer, task, limit);
        if (!found) found = bestSections(sectionsOf(file), task, limit);
        return firstOf(std::move(*found), keep);
    };
    appendSections(prompt, candidates(AppKnowledgeLayer::atlas, site, 4, 2));
    appendSections(prompt, candidates(AppKnowledgeLayer::playbook, sitePlaybook, 3, 1));
    prompt.append(browser);
    if (includeOverview) prompt.append(overviewPart(site));
    return result(prompt);
}

std::optional<std::string> AppKnowledgeStore::curatedBrowserSection(std::optional<std::string_view> bundleId,
                                                                    std::string_view task) {
    if (!bundleId) return std::nullopt;
    const std::string lower = text::lowercased(*bundleId);
    if (std::find(kCuratedBrowsers.begin(), kCuratedBrowsers.end(), lower) == kCuratedBrowsers.end()) return std::nullopt;
    const auto browser = knowledgeLocked(bundleId);
    if (!browser || browser->source != "curated" || !browser->siteHosts.empty()) return std::nullopt;
    const auto best = bestSections(withoutQuarantined(browser->sections, quarantined(bundleId)), task, 1);
    if (best.empty()) return std::nullopt;
    return "Browser controls for " + browser->appName + "; website steps still require the current host:\n" +
           best.front().plannerRendered();
}

std::optional<std::string> AppKnowledgeStore::feedbackInjection(const std::optional<AppKnowledgeFeedbackFile>& feedback,
                                                                std::string_view task, std::int64_t remaining) {
    if (!feedback) return std::nullopt;
    std::set<std::string> relevant;
    const auto sections = concatenated(sectionsOf(knowledgeLocked(feedback->bundleId)),
                                       sectionsOf(playbookLocked(feedback->bundleId)));
    for (const AppKnowledgeSection& section : bestSections(sections, task, 3)) relevant.insert(text::lowercased(section.name));

    std::vector<std::string> lines;
    for (const AppKnowledgeFeedbackRecord& record : feedback->records) {
        if (record.sectionName != kGeneralRecord && relevant.count(text::lowercased(record.sectionName)) == 0) continue;
        if (lines.empty()) lines.emplace_back(kEvidenceHeading);
        if (record.consecutiveFailures > kQuarantineFailures) {
            lines.push_back("- Ignore saved section \"" + record.sectionName +
                            "\": repeated misses made it stale. Re-observe and discover a new path.");
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(2, record.workingTargets.size()); ++i) {
            lines.push_back("- Worked recently: " + record.workingTargets[i] + ".");
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(2, record.failedTargets.size()); ++i) {
            lines.push_back("- Failed recently: " + record.failedTargets[i] +
                            ". Do not repeat this exact target; use the fresh UI.");
        }
        const std::vector<std::string> recoveries = record.recoveryPaths.value_or(std::vector<std::string>{});
        for (std::size_t i = 0; i < std::min<std::size_t>(2, recoveries.size()); ++i) {
            lines.push_back("- Verified recovery: " + recoveries[i] +
                            ". Prefer the working side when the failed target is absent.");
        }
    }
    if (lines.empty()) return std::nullopt;
    const std::string block = fmt::format("{}", fmt::join(lines, "\n"));
    if (remaining <= 0) return std::string();
    return text::prefix(block, static_cast<std::size_t>(remaining));
}

std::optional<std::string> AppKnowledgeStore::dwimInjection(std::optional<std::string_view> bundleId) {
    std::lock_guard lock(mutex_);
    const auto atlas = knowledgeLocked(bundleId);
    if (!atlas) return std::nullopt;
    std::vector<std::string> lines;
    if (auto line = availabilityLineOf(*atlas, "App")) lines.push_back(std::move(*line));
    if (auto overview = overviewPart(atlas)) lines.push_back(std::move(*overview));
    if (lines.empty()) return std::nullopt;
    return fmt::format("{}", fmt::join(lines, "\n"));
}

std::optional<std::string> AppKnowledgeStore::searchInjection(std::string_view bundleId, std::string_view query) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    const std::set<std::string> skipped = quarantined(bundleId);
    AppKnowledgePrompt prompt{kSearchBudgetCharacters, {}};
    prompt.append(std::string(kSearchOpening));
    const std::size_t openingParts = prompt.parts.size();
    const std::array<std::tuple<std::string_view, std::optional<AppKnowledgeFile>, std::int64_t>, 2> layers = {
        std::tuple{std::string_view("App Atlas"), knowledgeLocked(bundleId), std::int64_t{2}},
        std::tuple{std::string_view("Private Playbook"), playbookLocked(bundleId), std::int64_t{1}},
    };
    for (const auto& [label, file, limit] : layers) {
        for (const AppKnowledgeSection& section : bestSections(withoutQuarantined(sectionsOf(file), skipped), query, limit)) {
            prompt.append(std::string(label) + "\n" + section.rendered());
        }
    }
    if (prompt.parts.size() == openingParts) return std::nullopt;
    return prompt.text();
}

} // namespace vesk::appknowledge
