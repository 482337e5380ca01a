#pragma once

// Names shared by the memory clean-up's backup step and the deletions that
// must discard its copy.

#include <string_view>

namespace vesk::memory::CleanupBackupKeys {

/// Appended to the database file's path to name the backup folder.
inline constexpr std::string_view kFolderSuffix = ".before-memory-cleanup";
/// The verified copy inside the backup folder.
inline constexpr std::string_view kRecoveryFileName = "recovery.sqlite";
/// Settings row: the path of the latest backup copy, stamped with its time.
inline constexpr std::string_view kInitialBackupSetting = "memory.cleanup.initial_backup";
/// Settings row: when a deletion last discarded the backup copy. A backup
/// whose snapshot saw another value is stale and is never put in place.
inline constexpr std::string_view kBackupDiscardedSetting = "memory.cleanup.backup_discarded_at";

} // namespace vesk::memory::CleanupBackupKeys
