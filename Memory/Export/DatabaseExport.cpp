#include "Memory/Export/DatabaseExport.h"

#include "Base/Crypto/Base64.h"
#include "Base/Crypto/SymmetricKey.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/System/System.h"
#include "Memory/Export/ExportFiles.h"
#include "Memory/Export/Exporter.h"
#include "Memory/Export/FileError.h"
#include "Memory/Frames/FrameStore.h"
#include "Memory/SQLite/DatabaseMigrator.h"
#include "Memory/SQLite/DatabaseQueue.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/RecordMappings.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace vesk::memory::DatabaseExport {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSnapshotFileName = "memory.sqlite";
constexpr std::string_view kManifestFileName = "manifest.json";

/// Whether anything, a dangling link included, has that name.
bool itemExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

/// Copies every page of `source` into `destination` in one step.
void backUp(Database& source, Database& destination) {
    sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (backup == nullptr) {
        throw SQLiteError(sqlite3_extended_errcode(destination.handle()), sqlite3_errmsg(destination.handle()));
    }
    sqlite3_backup_step(backup, -1);
    const int result = sqlite3_backup_finish(backup);
    if (result != SQLITE_OK) throw SQLiteError(result, sqlite3_errmsg(destination.handle()));
}

bool isPlainTableName(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

json::Value cellJSON(const DatabaseValue& value) {
    if (const auto* integer = value.int64()) return *integer;
    if (const auto* real = value.real()) return *real;
    if (const auto* text = value.text()) return *text;
    if (const auto* blob = value.blob()) {
        return json::Value{{"data", crypto::base64Encode(*blob)}, {"encoding", "base64"}};
    }
    return nullptr;
}

std::int64_t exportTable(Database& db, const std::string& table, const fs::path& file) {
    ExportFiles::writeEmptyFile(file);
    ExportFiles::LineFile out(file);
    Statement statement = db.prepare("SELECT * FROM \"" + table + "\"");
    const int columns = sqlite3_column_count(statement.handle());
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(statement.handle(), i));
    std::int64_t rows = 0;
    while (statement.step()) {
        const Row row = statement.row();
        json::Value line = json::Value::object();
        for (int i = 0; i < columns; ++i) line[names[static_cast<std::size_t>(i)]] = cellJSON(row.value(i));
        out.appendLine(json::write(line, json::WriteOptions::canonical()));
        ++rows;
    }
    out.synchronize();
    return rows;
}

// ---- attachments -----------------------------------------------------------

struct AttachmentKind {
    std::string_view column;
    std::string_view folder;
    std::string_view extension;
};

constexpr AttachmentKind kKinds[] = {{"frame_path", "frames", ".heic"}, {"audio_path", "audio", ".audio"}};

[[noreturn]] void refuse(FileErrorCase errorCase, const fs::path& path) { throw FileError(errorCase, path); }

/// Opens `relative` below the folder `base` one component at a time, never
/// following a symbolic link, and gives the final descriptor. A link met on
/// the way is FileError fileReadInvalidFileName at `shown`; other failures
/// are the system's.
FileDescriptor openBeneath(const fs::path& base, const fs::path& relative, const fs::path& shown) {
    FileDescriptor folder = system::open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<fs::path> parts(relative.begin(), relative.end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY);
        FileDescriptor next(::openat(folder.get(), parts[i].c_str(), flags));
        if (!next) {
            const int error = errno;
            if (error == ELOOP) refuse(FileErrorCase::fileReadInvalidFileName, shown);
            // A link to something other than a folder, met on the way down.
            struct stat status {};
            if (error == ENOTDIR && ::fstatat(folder.get(), parts[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                refuse(FileErrorCase::fileReadInvalidFileName, shown);
            }
            throw SystemError(SystemErrorCase::open, error, shown);
        }
        folder = std::move(next);
    }
    return folder;
}

/// The bytes of one stored attachment, read from a descriptor that is known
/// to be a regular file inside `base`.
std::string readAttachment(const fs::path& base, const std::string& stored) {
    const fs::path joined = (base / stored).lexically_normal();
    const std::string prefix = base.string() + "/";
    if (joined.string().rfind(prefix, 0) != 0) refuse(FileErrorCase::fileReadInvalidFileName, joined);
    FileDescriptor fd = openBeneath(base, joined.lexically_relative(base), joined);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw SystemError(SystemErrorCase::open, errno, joined);
    if (!S_ISREG(status.st_mode)) refuse(FileErrorCase::fileReadUnsupportedScheme, joined);
    return system::readAll(fd, joined);
}

crypto::Bytes openSealedFrame(const fs::path& base, const std::string& bytes,
                              const std::optional<crypto::Bytes>& masterKey) {
    if (!masterKey || masterKey->size() != crypto::SymmetricKey::kSize) {
        throw FrameStoreError(FrameStoreError::Case::masterKeyUnavailable);
    }
    FrameStore frames(base, crypto::SymmetricKey::fromBytes(*masterKey), [] { return std::nullopt; },
                      [](crypto::ByteView) {});
    return frames.openSealed(crypto::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace

std::shared_ptr<SQLiteMemoryStore> exportSnapshot(const SQLiteMemoryStore& store, const fs::path& folder,
                                                  std::shared_ptr<const Clock> clock) {
    kit::PrivateFiles::createDirectory(folder);
    const fs::path snapshot = folder / kSnapshotFileName;
    if (itemExists(snapshot)) refuse(FileErrorCase::fileWriteFileExists, snapshot);
    kit::PrivateFiles::write({}, snapshot, kit::PrivateFiles::WriteOptions{true, true});

    std::shared_ptr<DatabaseQueue> copy = DatabaseQueue::open(snapshot.string());
    copy->writeWithoutTransaction([&](Database& destination) {
        store.writer()->read([&](Database& live) {
            // The first read fixes the snapshot the backup then copies.
            live.fetchInt64("SELECT count(*) FROM sqlite_schema");
            backUp(live, destination);
        });
    });
    copy->writeWithoutTransaction([](Database& db) { db.execute("VACUUM"); });

    const fs::path tables = folder / "tables";
    kit::PrivateFiles::createDirectory(tables);
    const Date now = clock->now();
    copy->read([&](Database& db) { exportTables(db, tables, now); });
    return std::make_shared<SQLiteMemoryStore>(copy, std::move(clock));
}

void exportTables(Database& db, const fs::path& folder, Date now) {
    std::vector<std::string> names;
    db.forEachRow("PRAGMA table_list", {}, [&](const Row& row) {
        const auto schema = row.optionalText("schema");
        const auto type = row.optionalText("type");
        const auto name = row.optionalText("name");
        if (schema == "main" && type == "table" && name && name->rfind("sqlite_", 0) != 0) names.push_back(*name);
    });
    std::sort(names.begin(), names.end());

    json::Value counts = json::Value::object();
    for (const auto& name : names) {
        const fs::path file = folder / (name + ".jsonl");
        if (!isPlainTableName(name)) refuse(FileErrorCase::fileWriteInvalidFileName, file);
        counts[name] = exportTable(db, name, file);
    }

    std::vector<std::string> migrations;
    const std::string bookkeeping(DatabaseMigrator::kBookkeepingTable);
    if (db.tableExists(bookkeeping)) {
        migrations = db.fetchTexts("SELECT identifier FROM " + bookkeeping + " ORDER BY identifier");
    }
    const json::Value manifest{
        {"blob_encoding", "An object with encoding=base64 and data containing base64 bytes"},
        {"excluded", {"Keychain credentials", "FTS shadow tables (rebuildable; present in SQLite copy)"}},
        {"exported_at", ExportFiles::iso8601(now)},
        {"format_version", 1},
        {"migrations", migrations},
        {"tables", counts},
    };
    kit::PrivateFiles::write(json::write(manifest, json::WriteOptions::prettySorted()), folder / kManifestFileName);
}

void exportMomentsJSONL(const SQLiteMemoryStore& store, const fs::path& file) {
    ExportFiles::writeEmptyFile(file);
    store.writer()->read([&](Database& db) {
        ExportFiles::LineFile out(file);
        db.forEachRow("SELECT * FROM moments ORDER BY ts, id", {}, [&](const Row& row) {
            json::OrderedValue line;
            to_json(line, decodeRecord<kit::Moment>(row));
            out.appendLine(json::write(line, json::WriteOptions::inOrder()));
        });
        out.synchronize();
    });
}

void exportAttachments(const SQLiteMemoryStore& store, const fs::path& folder, const fs::path& frames,
                       const fs::path& audio, const std::optional<crypto::Bytes>& masterKey) {
    kit::PrivateFiles::createDirectory(folder);
    json::Value manifest = json::Value::array();
    store.writer()->read([&](Database& db) {
        db.forEachRow(
            "SELECT id, frame_path, audio_path FROM moments WHERE frame_path IS NOT NULL OR audio_path IS NOT NULL "
            "ORDER BY id",
            {}, [&](const Row& row) {
                const std::string id = row.text("id");
                for (const auto& kind : kKinds) {
                    const auto stored = row.optionalText(kind.column);
                    if (!stored) continue;
                    const fs::path base = fs::weakly_canonical(kind.column == "frame_path" ? frames : audio);
                    std::string bytes = readAttachment(base, *stored);
                    if (stored->ends_with(".enc")) {
                        const crypto::Bytes plain = openSealedFrame(base, bytes, masterKey);
                        bytes.assign(plain.begin(), plain.end());
                    }
                    const std::string exported =
                        std::string(kind.folder) + "/" + Exporter::slug(id) + std::string(kind.extension);
                    const fs::path target = folder / exported;
                    kit::PrivateFiles::createDirectory(target.parent_path());
                    if (itemExists(target)) refuse(FileErrorCase::fileWriteFileExists, target);
                    kit::PrivateFiles::write(
                        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), target,
                        kit::PrivateFiles::WriteOptions{true, true});
                    manifest.push_back({{"exported_path", exported}, {"moment_id", id}, {"stored_path", *stored}});
                }
            });
    });
    kit::PrivateFiles::write(json::write(manifest, json::WriteOptions::prettySorted()), folder / kManifestFileName);
}

} // namespace vesk::memory::DatabaseExport
