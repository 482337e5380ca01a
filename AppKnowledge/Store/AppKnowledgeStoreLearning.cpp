// The writing side of the store: action evidence and learned sections.

#include "AppKnowledge/Lint/AppKnowledgeLint.h"
#include "AppKnowledge/Playbook/AppKnowledgeParser.h"
#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "AppKnowledge/Store/StoredNames.h"
#include "AppKnowledge/Support/FileReading.h"
#include "AppKnowledge/Support/IsoDate.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace vesk::appknowledge {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGeneralRecord = "__general__";
constexpr std::size_t kSignatureTitleCharacters = 72;
constexpr std::int64_t kMaximumSectionNameCharacters = 80;
constexpr std::size_t kMaximumContentCharacters = 12000;

/// "<kind> <role> "<title>"", leaving out an absent part and a title the
/// privacy lint refuses.
std::string targetSignature(const AppKnowledgeActionEvidence& evidence) {
    std::vector<std::string> parts{evidence.actionKind};
    if (evidence.targetRole) {
        std::string role = text::trimmingWhitespaceAndNewlines(*evidence.targetRole);
        if (!role.empty()) parts.push_back(std::move(role));
    }
    if (evidence.targetTitle) {
        const std::string title = text::trimmingWhitespaceAndNewlines(*evidence.targetTitle);
        if (!title.empty() && AppKnowledgeLint::check(title, {}).isAllowed()) {
            std::vector<std::string> words;
            std::string word;
            for (std::size_t i = 0; i < title.size();) {
                const text::DecodedScalar decoded = text::decodeScalar(title, i);
                if (text::isWhitespaceOrNewline(decoded.scalar)) {
                    if (!word.empty()) words.push_back(std::move(word));
                    word.clear();
                } else {
                    word.append(title, i, decoded.length);
                }
                i += decoded.length;
            }
            if (!word.empty()) words.push_back(std::move(word));
            parts.push_back("\"" + text::prefix(fmt::format("{}", fmt::join(words, " ")), kSignatureTitleCharacters) + "\"");
        }
    }
    return fmt::format("{}", fmt::join(parts, " "));
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

std::string failureCategory(const std::optional<std::string>& detail) {
    const std::string lower = text::lowercased(detail.value_or(""));
    if (containsAny(lower, {"find", "element", "target"})) return "element_not_found";
    if (containsAny(lower, {"permission", "accessibility"})) return "permission";
    if (containsAny(lower, {"timeout", "expired"})) return "timeout";
    if (containsAny(lower, {"verify", "unchanged"})) return "verification";
    if (containsAny(lower, {"app"}) && containsAny(lower, {"open", "running"})) return "app_unavailable";
    return "other";
}

void apply(const AppKnowledgeActionEvidence& evidence, const std::string& signature, AppKnowledgeFeedbackRecord& record) {
    if (evidence.outcome == AppKnowledgeActionEvidence::Outcome::failed) {
        record.failureCount += 1;
        record.consecutiveFailures += 1;
        record.lastFailureCategory = failureCategory(evidence.failureDetail);
        storage::prependUnique(signature, record.failedTargets);
        std::erase(record.workingTargets, signature);
        return;
    }
    if (!record.failedTargets.empty() && record.failedTargets.front() != signature) {
        std::vector<std::string> paths = record.recoveryPaths.value_or(std::vector<std::string>{});
        storage::prependUnique(record.failedTargets.front() + " -> " + signature, paths);
        record.recoveryPaths = std::move(paths);
    }
    record.successCount += 1;
    record.consecutiveFailures = 0;
    record.lastFailureCategory.reset();
    storage::prependUnique(signature, record.workingTargets);
    std::erase(record.failedTargets, signature);
}

/// The knowledge file to edit at `target`, or a new one. A file that exists
/// but cannot be read or parsed is moved aside (kept beside it under a
/// dated name), so its content is never lost to the new file.
AppKnowledgeFile fileToEdit(const fs::path& target, const KnowledgeScope& scope, AppKnowledgeLearningEvidence evidence,
                            Date now) {
    if (const auto existing = readUTF8File(target)) {
        try {
            return AppKnowledgeParser::parse(*existing);
        } catch (const AppKnowledgeParseError&) {
        }
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) {
        const auto stamp = static_cast<long long>(now.timeIntervalSince1970());
        fs::path aside = target.parent_path() / fmt::format("app.unreadable-{}.md", stamp);
        for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
            aside = target.parent_path() / fmt::format("app.unreadable-{}-{}.md", stamp, n);
        }
        fs::rename(target, aside); // throws the file system's error
    }
    AppKnowledgeFile file;
    if (scope.isWebsite()) {
        file.siteHosts = {scope.key()};
    } else {
        file.bundleIds = {scope.key()};
    }
    file.appName = scope.displayName();
    file.source = "learned";
    file.overview = evidence == AppKnowledgeLearningEvidence::verifiedObservation
                        ? scope.displayName() + " mechanics learned from verified use."
                        : "Personal ways of working in " + scope.displayName() + ".";
    return file;
}

std::string storedSectionName(std::string_view name) {
    const std::string lower = text::lowercased(name);
    if (lower.starts_with("task:") || lower == "quirks") return std::string(name);
    return "task: " + std::string(name);
}

} // namespace

void AppKnowledgeStore::recordActionEvidence(std::optional<std::string_view> bundleId, std::string_view task,
                                             const AppKnowledgeActionEvidence& evidence) {
    std::lock_guard lock(mutex_);
    if (!bundleId) return;
    const std::string id = text::trimmingWhitespaceAndNewlines(*bundleId);
    if (id.empty()) return;
    loadIfNeeded();

    std::vector<AppKnowledgeSection> sections;
    for (const auto& file : {knowledgeLocked(id), playbookLocked(id)}) {
        if (file) sections.insert(sections.end(), file->sections.begin(), file->sections.end());
    }
    const auto best = bestSections(sections, task, 1);
    const std::string recordName = best.empty() ? std::string(kGeneralRecord) : best.front().name;

    // Feedback is kept under the canonical (lower-case) identifier, so one
    // application's evidence lands in one file however callers spell it.
    const std::string canonicalId = text::lowercased(id);
    AppKnowledgeFeedbackFile feedback = loadFeedback(canonicalId).value_or(AppKnowledgeFeedbackFile{canonicalId, {}});
    const std::string key = text::lowercased(recordName);
    auto record = std::find_if(feedback.records.begin(), feedback.records.end(),
                               [&](const AppKnowledgeFeedbackRecord& r) { return text::lowercased(r.sectionName) == key; });
    const std::string now = iso8601(clock_->now());
    if (record == feedback.records.end()) {
        AppKnowledgeFeedbackRecord fresh;
        fresh.sectionName = recordName;
        fresh.lastUpdated = now;
        feedback.records.push_back(std::move(fresh));
        record = std::prev(feedback.records.end());
    }
    const std::string signature = targetSignature(evidence);
    record->lastUpdated = now;
    apply(evidence, signature, *record);

    const fs::path url = feedbackURL(canonicalId);
    kit::PrivateFiles::createDirectory(url.parent_path());
    kit::PrivateFiles::write(storage::encodeFeedback(feedback), url);
}

AppKnowledgeStore::SaveResult AppKnowledgeStore::saveLearnedSection(std::string_view bundleId, std::string_view appName,
                                                                    std::string_view sectionName, std::string_view content,
                                                                    const std::vector<std::string>& personalNames,
                                                                    AppKnowledgeLearningEvidence evidence) {
    return saveLearnedSection(KnowledgeScope::application(std::string(bundleId), std::string(appName)), sectionName,
                              content, personalNames, evidence);
}

AppKnowledgeStore::SaveResult AppKnowledgeStore::saveLearnedSection(const KnowledgeScope& scope,
                                                                    std::string_view sectionName,
                                                                    std::string_view content,
                                                                    const std::vector<std::string>& personalNames,
                                                                    AppKnowledgeLearningEvidence evidence) {
    std::lock_guard lock(mutex_);
    KnowledgeScope normalized;
    try {
        normalized = scope.normalized();
    } catch (const KnowledgeScope::ValidationError&) {
        throw LearningError::invalidMetadata();
    }
    if (!KnowledgeScope::isSingleLine(sectionName, kMaximumSectionNameCharacters) || content.empty() ||
        text::characterCount(content) > kMaximumContentCharacters) {
        throw LearningError::invalidMetadata();
    }
    loadIfNeeded();

    const AppKnowledgeLint::Verdict verdict =
        AppKnowledgeLint::check(std::string(sectionName) + "\n" + std::string(content), personalNames);
    SaveResult result;
    std::string_view folder;
    if (evidence == AppKnowledgeLearningEvidence::verifiedObservation) {
        if (!verdict.isAllowed()) throw LearningError::unsafeAtlasContent(verdict.reasons());
        result.layer = AppKnowledgeLayer::atlas;
        folder = storage::kAtlasFolder;
    } else {
        result.layer = AppKnowledgeLayer::playbook;
        result.lintReasons = verdict.reasons();
        folder = storage::kPlaybooksFolder;
    }

    const Date now = clock_->now();
    const fs::path target = directory_ / folder / storage::scopeFolderName(normalized) / storage::kKnowledgeFileName;
    AppKnowledgeFile file = fileToEdit(target, normalized, evidence, now);
    const std::string stored = storedSectionName(sectionName);
    const std::string storedKey = text::lowercased(stored);
    auto existing = std::find_if(file.sections.begin(), file.sections.end(),
                                 [&](const AppKnowledgeSection& s) { return text::lowercased(s.name) == storedKey; });
    if (existing != file.sections.end()) {
        if (text::trimmingWhitespaceAndNewlines(existing->body) == text::trimmingWhitespaceAndNewlines(content)) {
            return result;
        }
        existing->name = stored;
        existing->body = std::string(content);
    } else {
        file.sections.push_back({stored, std::string(content)});
    }
    file.knowledgeVersion += 1;
    file.updated = iso8601(now).substr(0, 10);
    file.source = "learned";

    kit::PrivateFiles::createDirectory(target.parent_path());
    kit::PrivateFiles::write(file.rendered(), target);
    loaded_ = false;
    result.didChange = true;
    return result;
}

} // namespace vesk::appknowledge
