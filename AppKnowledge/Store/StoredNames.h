#pragma once

// How the store names what it keeps on disk, and the one-time repair of
// names an earlier version wrote with capitals.

#include "AppKnowledge/Feedback/AppKnowledgeFeedback.h"
#include "AppKnowledge/Playbook/AppKnowledgeFile.h"
#include "AppKnowledge/Scope/KnowledgeScope.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::appknowledge::storage {

inline constexpr std::string_view kAtlasFolder = "atlas";
inline constexpr std::string_view kPlaybooksFolder = "playbooks";
inline constexpr std::string_view kFeedbackFolder = "feedback";
inline constexpr std::string_view kKnowledgeFileName = "app.md";
inline constexpr std::string_view kIndexFileName = "index.db";
inline constexpr std::string_view kSiteFolderPrefix = "site--";

/// The folder of a normalised scope inside a layer folder: the identifier
/// lower-cased, or "site--" and the host.
std::string scopeFolderName(const KnowledgeScope& normalizedScope);

/// "<identifier lower-cased, every character but letters, digits, "." and
/// "-" replaced by "_">.json".
std::string feedbackFileName(std::string_view bundleId);

/// The parsed "app.md" of every entry of `folder`, in listing order. Entries
/// without a readable file are skipped quietly, files that do not parse with
/// an error in the agent log. Never fails.
std::vector<AppKnowledgeFile> loadKnowledgeFiles(const std::filesystem::path& folder);

/// The feedback document as the store writes it: pretty, keys sorted.
std::string encodeFeedback(const AppKnowledgeFeedbackFile& file);
/// Throws json::JsonError when `bytes` is not a feedback document.
AppKnowledgeFeedbackFile decodeFeedback(std::string_view bytes);

/// `target` with what only `other` holds: its identifiers and hosts, its
/// sections whose names `target` lacks (ignoring letter case), the higher
/// version and date; the source stays only when both agree, else "learned".
AppKnowledgeFile mergedKnowledge(AppKnowledgeFile target, const AppKnowledgeFile& other);
/// `target` with `other`'s records: counts added for the same section
/// (ignoring letter case), the newer record's state and lists first.
AppKnowledgeFeedbackFile mergedFeedback(AppKnowledgeFeedbackFile target, const AppKnowledgeFeedbackFile& other);

/// Renames each entry of a layer folder whose name has capitals to its
/// lower-case name, or merges its "app.md" into the lower-case entry's and
/// removes it. Entries whose files do not both parse are left alone, so
/// nothing unreadable is lost. Never fails.
void canonicaliseKnowledgeFolders(const std::filesystem::path& layerFolder);
/// The same for the feedback files.
void canonicaliseFeedbackFiles(const std::filesystem::path& feedbackFolder);

/// Moves the element to the front of `list` (without repeats), keeping at
/// most four entries.
void prependUnique(const std::string& value, std::vector<std::string>& list);

} // namespace vesk::appknowledge::storage
