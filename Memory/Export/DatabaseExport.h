#pragma once

// The memory database exported in forms that can be read without Vesk: a
// consistent SQLite copy with one JSON Lines file per ordinary table and a
// manifest, the moments as JSON Lines, and the moments' frame and audio
// attachments, decrypted, with a manifest. The export of all local data calls
// `exportSnapshot` on the live store and everything else on the store it
// returns, so every record comes from one copy; only the attachment bytes
// are read from the live folders.
//
// Every folder is created owner-only and every file written atomically and
// owner-only. Errors end the operation and reach the caller unchanged;
// nothing is rolled back, and a manifest is written only after everything it
// lists.

#include "Base/Crypto/Bytes.h"
#include "Base/Time/Clock.h"
#include "Memory/SQLite/Database.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace vesk::memory::DatabaseExport {

/// Writes "memory.sqlite" in `folder` (a vacuumed copy of the store's
/// database, taken in one read) and the table files with their manifest in
/// its subfolder "tables". Returns a store whose writer is one connection to
/// the copy. FileError fileWriteFileExists when "memory.sqlite" is already
/// there (only the folder has then been created). `clock` stamps the
/// manifest and the returned store.
std::shared_ptr<SQLiteMemoryStore> exportSnapshot(const SQLiteMemoryStore& store, const std::filesystem::path& folder,
                                                  std::shared_ptr<const Clock> clock = SystemClock::shared());

/// One "<table>.jsonl" per ordinary table of `db` (views, virtual and
/// shadow tables and "sqlite_" tables left out) in name order, streamed row by
/// row, then "manifest.json". A table name outside [A-Za-z0-9_] ends the
/// export with FileError fileWriteInvalidFileName, with no manifest. Runs
/// inside the caller's read of `db`.
void exportTables(Database& db, const std::filesystem::path& folder, Date now);

/// One JSON line per moment, every stored one (deleted ones too), ordered by
/// time then id. The file exists, empty, before the database is read.
void exportMomentsJSONL(const SQLiteMemoryStore& store, const std::filesystem::path& file);

/// Copies each moment's frame and audio file into `folder`'s "frames" and
/// "audio" subfolders as "<slug of id>.heic" and "<slug of id>.audio",
/// opening ".enc" files with the frame master key, then writes
/// "manifest.json". A source is opened component by component without
/// following any symbolic link and read from that same descriptor: a path
/// leaving its base folder, or passing through a link anywhere below it, is
/// FileError fileReadInvalidFileName; anything but a regular file is
/// fileReadUnsupportedScheme; an existing target is fileWriteFileExists; an
/// ".enc" file without a key is FrameStoreError masterKeyUnavailable.
void exportAttachments(const SQLiteMemoryStore& store, const std::filesystem::path& folder,
                       const std::filesystem::path& frames, const std::filesystem::path& audio,
                       const std::optional<crypto::Bytes>& masterKey);

} // namespace vesk::memory::DatabaseExport
