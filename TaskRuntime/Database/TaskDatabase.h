#pragma once

#include "Memory/SQLite/DatabaseMigrator.h"
#include "Memory/SQLite/DatabaseWriter.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace vesk::tasks {

/// The two task databases of the data folder: approved document tasks, and
/// general tasks with background reasoning jobs. Both carry the full schema.
enum class TaskDatabaseKind { documentWork, generalWork };

/// The file name of every task database.
inline constexpr std::string_view kTaskDatabaseFileName = "tasks.sqlite";

/// `<dataRoot>/document-work/tasks.sqlite` or `<dataRoot>/general-work/tasks.sqlite`.
std::filesystem::path taskDatabaseFile(const std::filesystem::path& dataRoot, TaskDatabaseKind kind);

/// How one handle's connection differs from the others.
struct TaskDatabaseOptions {
    /// PRAGMA secure_delete on this connection: deleted content is
    /// overwritten with zeros.
    bool secureDelete = false;
};

/// One connection to a task database file, the handle every store of
/// background work opens for itself and keeps for its life. All reads and
/// writes of the owning store run on it one after another (`queue()`: every
/// `write` one IMMEDIATE transaction, rolled back when it throws).
///
/// Connection settings, the same for every handle: foreign keys enforced;
/// a statement that meets another connection's lock retries for up to 3
/// seconds before failing with SQLite's busy error; SQLite's default
/// rollback journal (write-ahead logging is never asked for); and, only when
/// the owning store asks, secure deletion. Handles on one file coordinate
/// through SQLite's file locking alone.
///
/// The files are owner-only from their first byte: the folder is created
/// 0700, and the database file is created by us, exclusively and 0600,
/// before SQLite opens it, so no window exists in which another user could
/// open it; SQLite gives its "-journal", "-wal" and "-shm" companions the
/// database file's mode. Every open narrows the four paths to 0600 again.
class TaskDatabase {
public:
    using Options = TaskDatabaseOptions;

    static constexpr double kBusyTimeoutSeconds = 3;

    /// Opens (creating when missing) and migrates the database at `file`:
    /// creates the folder owner-only, creates the file exclusively 0600 when
    /// it does not exist, opens the connection, narrows the file, runs the
    /// pending migrations, then narrows the file and its companions. Errors
    /// of folder creation (PrivateFilesError), of the file's creation
    /// (SystemError), of the connection or of a migration (SQLiteError) are
    /// thrown unchanged and no handle is made; a failed migration leaves the
    /// database at the last migration that committed. Safe from any thread.
    static std::shared_ptr<TaskDatabase> open(const std::filesystem::path& file, Options options = {});

    /// The named migrations of every task database, in order.
    static const memory::DatabaseMigrator& migrator();

    /// The connection. Thread-safe; accesses run one at a time, and an
    /// access started inside another of the same handle is refused.
    memory::DatabaseWriter& queue() const { return *queue_; }
    const std::filesystem::path& file() const { return file_; }

private:
    TaskDatabase(std::filesystem::path file, std::shared_ptr<memory::DatabaseWriter> queue);

    std::filesystem::path file_;
    std::shared_ptr<memory::DatabaseWriter> queue_;
};

} // namespace vesk::tasks
