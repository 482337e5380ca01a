#include "AppKnowledge/Store/AppKnowledgeStore.h"

#include "AppKnowledge/Lookup/AppKnowledgeLookup.h"
#include "AppKnowledge/Lookup/AppKnowledgeRanking.h"
#include "AppKnowledge/Playbook/AppKnowledgeParser.h"
#include "AppKnowledge/Store/StoredNames.h"
#include "AppKnowledge/Support/FileReading.h"
#include "Base/Text/Case.h"
#include "Memory/SQLite/DatabaseQueue.h"
#include "VeskKit/Services/Diagnostics/VeskLog.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fmt/format.h>

#include <system_error>
#include <unordered_map>

namespace vesk::appknowledge {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCreateAndEmptyIndex =
    "CREATE VIRTUAL TABLE IF NOT EXISTS knowledge_fts USING fts5(\n"
    "  bundle_id UNINDEXED,\n"
    "  layer UNINDEXED,\n"
    "  section_name,\n"
    "  body,\n"
    "  tokenize='unicode61 remove_diacritics 2'\n"
    ");\n"
    "DELETE FROM knowledge_fts;";
constexpr std::string_view kInsertSection =
    "INSERT INTO knowledge_fts (bundle_id, layer, section_name, body) VALUES (?, ?, ?, ?)";
constexpr std::string_view kSelectSections =
    "SELECT section_name, body\nFROM knowledge_fts\nWHERE knowledge_fts MATCH ? AND bundle_id = ? AND layer = ?\n"
    "ORDER BY rowid";

std::string joinedKey(std::string_view prefix, const std::vector<std::string>& items) {
    std::string key(prefix);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) key += '|';
        key += items[i];
    }
    return key;
}

/// One row per index key of the file and section.
void insertFile(memory::Database& db, const AppKnowledgeFile& file, AppKnowledgeLayer layer) {
    std::vector<std::string> keys;
    for (const std::string& id : file.bundleIds) keys.push_back(text::lowercased(id));
    for (const std::string& host : file.siteHosts) keys.push_back("site:" + text::lowercased(host));
    for (const std::string& key : keys) {
        for (const AppKnowledgeSection& section : file.sections) {
            db.execute(kInsertSection, {memory::DatabaseValue(key), memory::DatabaseValue(std::string(toString(layer))),
                                        memory::DatabaseValue(section.name), memory::DatabaseValue(section.body)});
        }
    }
}

/// Inserts each file once per walk, however many keys it is stored under.
template <class Map, class FileOf>
void insertUnseen(memory::Database& db, const Map& map, std::string_view keyPrefix, bool byHost,
                  std::set<std::string>& seen, AppKnowledgeLayer layer, FileOf fileOf) {
    for (const auto& [key, value] : map) {
        const AppKnowledgeFile& file = fileOf(value);
        if (!seen.insert(joinedKey(keyPrefix, byHost ? file.siteHosts : file.bundleIds)).second) continue;
        insertFile(db, file, layer);
    }
}

/// The shipped packs by lower-cased identifier, read once per process.
const std::unordered_map<std::string, AppKnowledgeFile>& bundledApps() {
    static const std::unordered_map<std::string, AppKnowledgeFile> kApps = [] {
        std::unordered_map<std::string, AppKnowledgeFile> apps;
        const auto bundle = platform::LinuxResourceBundles{}.named(AppKnowledgeStore::kBundleName);
        if (!bundle) return apps;
        for (const fs::path& pack : bundle->urls("md", AppKnowledgeStore::kCuratedPacksFolder)) {
            const std::optional<std::string> content = readUTF8File(pack);
            if (!content) continue;
            try {
                const AppKnowledgeFile file = AppKnowledgeParser::parse(*content);
                for (const std::string& id : file.bundleIds) apps[text::lowercased(id)] = file;
            } catch (const AppKnowledgeParseError&) {
            }
        }
        return apps;
    }();
    return kApps;
}

/// The atlas folder name of a pack, or nothing when the pack names no usable
/// identifier or host. An identifier becomes a path only once it passed the
/// safe-identifier test.
std::optional<std::string> packFolderName(const AppKnowledgeFile& pack) {
    if (!pack.bundleIds.empty()) {
        const std::string& id = pack.bundleIds.front();
        if (!KnowledgeScope::isSafeBundleId(id)) return std::nullopt;
        return storage::scopeFolderName(KnowledgeScope::application(id, pack.appName));
    }
    if (pack.siteHosts.empty()) return std::nullopt;
    try {
        return storage::scopeFolderName(KnowledgeScope::website(pack.siteHosts.front(), pack.appName).normalized());
    } catch (const KnowledgeScope::ValidationError&) {
        return std::nullopt;
    }
}

/// Whether a pack may be written over what lies at `target`.
bool shouldWritePack(const fs::path& target, const AppKnowledgeFile& pack) {
    if (const std::optional<std::string> existing = readUTF8File(target)) {
        try {
            const AppKnowledgeFile current = AppKnowledgeParser::parse(*existing);
            return current.source == "curated" && current.knowledgeVersion < pack.knowledgeVersion;
        } catch (const AppKnowledgeParseError&) {
        }
    }
    std::error_code ec;
    return !fs::exists(fs::symlink_status(target, ec));
}

} // namespace

AppKnowledgeLearningError::AppKnowledgeLearningError(Case errorCase, std::vector<std::string> reasons)
    : CaseError(errorCase, errorCase == Case::invalidMetadata
                               ? std::string("App knowledge metadata is invalid.")
                               : fmt::format("Verified app knowledge failed the privacy boundary: {}.",
                                             fmt::join(reasons, "; "))),
      reasons_(std::move(reasons)) {}

AppKnowledgeLearningError AppKnowledgeLearningError::unsafeAtlasContent(std::vector<std::string> reasons) {
    return AppKnowledgeLearningError(Case::unsafeAtlasContent, std::move(reasons));
}

AppKnowledgeLearningError AppKnowledgeLearningError::invalidMetadata() {
    return AppKnowledgeLearningError(Case::invalidMetadata, {});
}

AppKnowledgeStore::AppKnowledgeStore(fs::path directory, std::shared_ptr<const platform::ResourceBundles> bundles,
                                     std::shared_ptr<const Clock> clock)
    : directory_(std::move(directory)),
      bundles_(bundles ? std::move(bundles) : std::make_shared<platform::LinuxResourceBundles>()),
      clock_(clock ? std::move(clock) : SystemClock::shared()) {
    storage::canonicaliseKnowledgeFolders(directory_ / storage::kAtlasFolder);
    seedCuratedPacks(directory_, curatedBundle());
}

AppKnowledgeStore::~AppKnowledgeStore() = default;

std::optional<platform::ResourceBundle> AppKnowledgeStore::curatedBundle() const {
    return bundles_->named(kBundleName);
}

void AppKnowledgeStore::invalidate() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
}

void AppKnowledgeStore::seedCuratedPacksIfNeeded() { seedCuratedPacksIfNeeded(curatedBundle()); }

void AppKnowledgeStore::seedCuratedPacksIfNeeded(const std::optional<platform::ResourceBundle>& bundle) {
    std::lock_guard lock(mutex_);
    seedCuratedPacks(directory_, bundle);
    loaded_ = false;
}

void AppKnowledgeStore::seedCuratedPacks(const fs::path& folder, const std::optional<platform::ResourceBundle>& bundle) {
    if (!bundle) return;
    const fs::path atlas = folder / storage::kAtlasFolder;
    for (const fs::path& packURL : bundle->urls("md", kCuratedPacksFolder)) {
        const std::optional<std::string> content = readUTF8File(packURL);
        if (!content) continue;
        std::optional<AppKnowledgeFile> pack;
        try {
            pack = AppKnowledgeParser::parse(*content);
        } catch (const AppKnowledgeParseError&) {
            continue;
        }
        const std::optional<std::string> name = packFolderName(*pack);
        if (!name) continue;
        const fs::path target = atlas / *name / storage::kKnowledgeFileName;
        if (!shouldWritePack(target, *pack)) continue;
        try {
            kit::PrivateFiles::createDirectory(target.parent_path());
            kit::PrivateFiles::write(*content, target);
        } catch (const kit::PrivateFilesError&) {
            // Retried at the next seeding.
        }
    }
}

void AppKnowledgeStore::loadIfNeeded() {
    if (loaded_) return;
    storage::canonicaliseKnowledgeFolders(directory_ / storage::kAtlasFolder);
    storage::canonicaliseKnowledgeFolders(directory_ / storage::kPlaybooksFolder);
    storage::canonicaliseFeedbackFiles(directory_ / storage::kFeedbackFolder);
    seedCuratedPacks(directory_, curatedBundle());
    loaded_ = true;
    filesByBundleId_.clear();
    playbooksByBundleId_.clear();
    filesBySiteHost_.clear();
    playbooksBySiteHost_.clear();
    for (AppKnowledgeFile& file : storage::loadKnowledgeFiles(directory_ / storage::kAtlasFolder)) {
        for (const std::string& id : file.bundleIds) filesByBundleId_[text::lowercased(id)] = {file, AppKnowledgeLayer::atlas};
        for (const std::string& host : file.siteHosts) filesBySiteHost_[text::lowercased(host)] = {file, AppKnowledgeLayer::atlas};
    }
    for (AppKnowledgeFile& file : storage::loadKnowledgeFiles(directory_ / storage::kPlaybooksFolder)) {
        for (const std::string& id : file.bundleIds) playbooksByBundleId_[text::lowercased(id)] = file;
        for (const std::string& host : file.siteHosts) playbooksBySiteHost_[text::lowercased(host)] = file;
    }
    rebuildIndex();
}

void AppKnowledgeStore::rebuildIndex() {
    indexQueue_.reset();
    try {
        kit::PrivateFiles::createDirectory(directory_);
        std::shared_ptr<memory::DatabaseQueue> queue =
            memory::DatabaseQueue::open((directory_ / storage::kIndexFileName).string());
        queue->write([&](memory::Database& db) {
            db.execute(kCreateAndEmptyIndex);
            std::set<std::string> seen;
            const auto atlasFile = [](const AtlasEntry& entry) -> const AppKnowledgeFile& { return entry.file; };
            const auto playbookFile = [](const AppKnowledgeFile& file) -> const AppKnowledgeFile& { return file; };
            insertUnseen(db, filesByBundleId_, "app|", false, seen, AppKnowledgeLayer::atlas, atlasFile);
            insertUnseen(db, filesBySiteHost_, "site|", true, seen, AppKnowledgeLayer::atlas, atlasFile);
            seen.clear();
            insertUnseen(db, playbooksByBundleId_, "app|", false, seen, AppKnowledgeLayer::playbook, playbookFile);
            insertUnseen(db, playbooksBySiteHost_, "site|", true, seen, AppKnowledgeLayer::playbook, playbookFile);
        });
        indexQueue_ = std::move(queue);
    } catch (const std::exception& error) {
        kit::VeskLog::agent().error("app-knowledge index rebuild failed: {}", error.what());
    }
}

std::optional<std::vector<AppKnowledgeSection>> AppKnowledgeStore::indexedSections(std::optional<std::string_view> key,
                                                                                   AppKnowledgeLayer layer,
                                                                                   std::string_view task,
                                                                                   std::int64_t limit) {
    if (!key || !indexQueue_) return std::nullopt;
    const std::vector<std::string> words = tokens(task);
    if (words.empty()) return std::vector<AppKnowledgeSection>{};
    std::string match;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) match += " OR ";
        match += '"';
        for (char c : words[i]) match += c == '"' ? std::string("\"\"") : std::string(1, c);
        match += '"';
    }
    try {
        std::vector<AppKnowledgeSection> rows = indexQueue_->read([&](memory::Database& db) {
            return db.fetchAll(kSelectSections,
                               {memory::DatabaseValue(match), memory::DatabaseValue(text::lowercased(*key)),
                                memory::DatabaseValue(std::string(toString(layer)))},
                               [](const memory::Row& row) {
                                   return AppKnowledgeSection{row.text("section_name"), row.text("body")};
                               });
        });
        return bestSections(rows, task, limit);
    } catch (const std::exception& error) {
        kit::VeskLog::agent().error("app-knowledge FTS query failed: {}", error.what());
        return std::nullopt;
    }
}

std::vector<std::string> AppKnowledgeStore::tokens(std::string_view text) { return knowledgeTokens(text); }

std::vector<AppKnowledgeSection> AppKnowledgeStore::bestSections(const std::vector<AppKnowledgeSection>& sections,
                                                                 std::string_view task, std::int64_t limit) {
    return bestKnowledgeSections(sections, task, limit);
}

std::string AppKnowledgeStore::bundledLookup(std::string_view bundleId, const std::optional<std::string>& section,
                                             const std::optional<std::string>& query, bool fullDetail,
                                             std::int64_t maximumBytes) {
    std::optional<AppKnowledgeFile> pack;
    const auto& apps = bundledApps();
    if (auto it = apps.find(text::lowercased(bundleId)); it != apps.end()) pack = it->second;
    return AppKnowledgeLookup::render(pack, std::nullopt, section, query, fullDetail, {}, maximumBytes);
}

} // namespace vesk::appknowledge
