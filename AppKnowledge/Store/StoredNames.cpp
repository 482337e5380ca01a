#include "AppKnowledge/Store/StoredNames.h"

#include "AppKnowledge/Playbook/AppKnowledgeParser.h"
#include "AppKnowledge/Support/FileReading.h"
#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "VeskKit/Services/Diagnostics/VeskLog.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <system_error>

namespace vesk::appknowledge::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaximumListEntries = 4;

bool isLetterOrDigit(char32_t scalar) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

/// The entries of `folder` whose names differ from their lower-case form.
std::vector<fs::path> entriesWithCapitals(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with('.') && text::lowercased(name) != name) found.push_back(it->path());
    }
    return found;
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void appendMissing(std::vector<std::string>& target, const std::vector<std::string>& other) {
    for (const std::string& item : other) {
        const std::string key = text::lowercased(item);
        const bool present = std::any_of(target.begin(), target.end(),
                                         [&](const std::string& existing) { return text::lowercased(existing) == key; });
        if (!present) target.push_back(item);
    }
}

std::vector<std::string> newestFirst(const std::vector<std::string>& newer, const std::vector<std::string>& older) {
    std::vector<std::string> merged;
    for (auto it = older.rbegin(); it != older.rend(); ++it) prependUnique(*it, merged);
    for (auto it = newer.rbegin(); it != newer.rend(); ++it) prependUnique(*it, merged);
    return merged;
}

AppKnowledgeFeedbackRecord mergedRecord(const AppKnowledgeFeedbackRecord& a, const AppKnowledgeFeedbackRecord& b) {
    const bool aIsNewer = a.lastUpdated >= b.lastUpdated;
    const AppKnowledgeFeedbackRecord& newer = aIsNewer ? a : b;
    const AppKnowledgeFeedbackRecord& older = aIsNewer ? b : a;
    AppKnowledgeFeedbackRecord merged = newer;
    merged.sectionName = a.sectionName;
    merged.successCount = a.successCount + b.successCount;
    merged.failureCount = a.failureCount + b.failureCount;
    merged.workingTargets = newestFirst(newer.workingTargets, older.workingTargets);
    merged.failedTargets = newestFirst(newer.failedTargets, older.failedTargets);
    if (newer.recoveryPaths || older.recoveryPaths) {
        merged.recoveryPaths = newestFirst(newer.recoveryPaths.value_or(std::vector<std::string>{}),
                                           older.recoveryPaths.value_or(std::vector<std::string>{}));
    }
    return merged;
}

} // namespace

std::string scopeFolderName(const KnowledgeScope& normalizedScope) {
    if (normalizedScope.isWebsite()) return std::string(kSiteFolderPrefix) + normalizedScope.key();
    return text::lowercased(normalizedScope.key());
}

std::string feedbackFileName(std::string_view bundleId) {
    const std::string lower = text::lowercased(bundleId);
    std::string name;
    for (std::size_t i = 0; i < lower.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(lower, i);
        if (decoded.scalar == '.' || decoded.scalar == '-' || isLetterOrDigit(decoded.scalar)) {
            name.append(lower, i, decoded.length);
        } else {
            name += '_';
        }
        i += decoded.length;
    }
    return name + ".json";
}

std::vector<AppKnowledgeFile> loadKnowledgeFiles(const fs::path& folder) {
    std::vector<AppKnowledgeFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path file = it->path() / kKnowledgeFileName;
        const std::optional<std::string> content = readUTF8File(file);
        if (!content) continue;
        try {
            files.push_back(AppKnowledgeParser::parse(*content));
        } catch (const AppKnowledgeParseError& error) {
            kit::VeskLog::agent().error("app-knowledge parse failed for {}: {}", file.filename().string(), error.what());
        }
    }
    return files;
}

std::string encodeFeedback(const AppKnowledgeFeedbackFile& file) {
    return json::write(json::Value(file), json::WriteOptions::prettySorted());
}

AppKnowledgeFeedbackFile decodeFeedback(std::string_view bytes) {
    return json::decode<AppKnowledgeFeedbackFile>(json::parse(bytes));
}

AppKnowledgeFile mergedKnowledge(AppKnowledgeFile target, const AppKnowledgeFile& other) {
    appendMissing(target.bundleIds, other.bundleIds);
    appendMissing(target.siteHosts, other.siteHosts);
    for (const AppKnowledgeSection& section : other.sections) {
        const std::string key = text::lowercased(section.name);
        const bool present = std::any_of(target.sections.begin(), target.sections.end(),
                                         [&](const AppKnowledgeSection& s) { return text::lowercased(s.name) == key; });
        if (!present) target.sections.push_back(section);
    }
    if (target.overview.empty()) target.overview = other.overview;
    target.knowledgeVersion = std::max(target.knowledgeVersion, other.knowledgeVersion);
    if (other.updated && (!target.updated || *other.updated > *target.updated)) target.updated = other.updated;
    if (target.source != other.source) target.source = "learned";
    return target;
}

AppKnowledgeFeedbackFile mergedFeedback(AppKnowledgeFeedbackFile target, const AppKnowledgeFeedbackFile& other) {
    for (const AppKnowledgeFeedbackRecord& record : other.records) {
        const std::string key = text::lowercased(record.sectionName);
        auto match = std::find_if(target.records.begin(), target.records.end(), [&](const AppKnowledgeFeedbackRecord& r) {
            return text::lowercased(r.sectionName) == key;
        });
        if (match == target.records.end()) {
            target.records.push_back(record);
        } else {
            *match = mergedRecord(*match, record);
        }
    }
    return target;
}

void canonicaliseKnowledgeFolders(const fs::path& layerFolder) {
    for (const fs::path& entry : entriesWithCapitals(layerFolder)) {
        std::error_code typeError;
        if (!fs::is_directory(fs::symlink_status(entry, typeError))) continue;
        const fs::path target = layerFolder / text::lowercased(entry.filename().string());
        std::error_code ec;
        if (!entryExists(target)) {
            fs::rename(entry, target, ec);
            continue;
        }
        const auto theirs = readUTF8File(entry / kKnowledgeFileName);
        const auto ours = readUTF8File(target / kKnowledgeFileName);
        if (!theirs || !ours) continue;
        try {
            const AppKnowledgeFile merged =
                mergedKnowledge(AppKnowledgeParser::parse(*ours), AppKnowledgeParser::parse(*theirs));
            kit::PrivateFiles::write(merged.rendered(), target / kKnowledgeFileName);
        } catch (const std::exception& error) {
            kit::VeskLog::agent().error("app-knowledge folder merge failed: {}", error.what());
            continue;
        }
        fs::remove(entry / kKnowledgeFileName, ec);
        fs::remove(entry, ec); // only when nothing else is left in it
    }
}

void canonicaliseFeedbackFiles(const fs::path& feedbackFolder) {
    for (const fs::path& entry : entriesWithCapitals(feedbackFolder)) {
        if (entry.extension() != ".json") continue;
        const fs::path target = feedbackFolder / text::lowercased(entry.filename().string());
        std::error_code ec;
        if (!entryExists(target)) {
            fs::rename(entry, target, ec);
            continue;
        }
        const auto theirs = readUTF8File(entry);
        const auto ours = readUTF8File(target);
        if (!theirs || !ours) continue;
        try {
            const AppKnowledgeFeedbackFile merged = mergedFeedback(decodeFeedback(*ours), decodeFeedback(*theirs));
            kit::PrivateFiles::write(encodeFeedback(merged), target);
        } catch (const std::exception& error) {
            kit::VeskLog::agent().error("app-knowledge feedback merge failed: {}", error.what());
            continue;
        }
        fs::remove(entry, ec);
    }
}

void prependUnique(const std::string& value, std::vector<std::string>& list) {
    std::erase(list, value);
    list.insert(list.begin(), value);
    if (list.size() > kMaximumListEntries) list.resize(kMaximumListEntries);
}

} // namespace vesk::appknowledge::storage
