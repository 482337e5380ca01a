#include "TaskRuntime/Database/TaskDatabase.h"

#include "Base/System/System.h"
#include "Memory/SQLite/DatabaseQueue.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fcntl.h>

#include <cerrno>

namespace vesk::tasks {

namespace fs = std::filesystem;

namespace {

/// Creates the database file exclusively with mode 0600 before SQLite sees
/// the path; an item already there is left for SQLite to open (or refuse).
void createOwnerOnlyFile(const fs::path& file) {
    try {
        FileDescriptor fd = system::open(file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         kit::PrivateFiles::kFileMode);
        // The process's file mask may have taken bits away; never adds any.
        system::changeMode(fd, kit::PrivateFiles::kFileMode, file);
        system::close(fd, file);
    } catch (const SystemError& error) {
        if (error.systemError() != EEXIST) throw;
    }
}

void protectWithCompanions(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        kit::PrivateFiles::protect(fs::path(file.string() + suffix));
    }
}

} // namespace

fs::path taskDatabaseFile(const fs::path& dataRoot, TaskDatabaseKind kind) {
    const char* folder = kind == TaskDatabaseKind::documentWork ? "document-work" : "general-work";
    return dataRoot / folder / kTaskDatabaseFileName;
}

TaskDatabase::TaskDatabase(fs::path file, std::shared_ptr<memory::DatabaseWriter> queue)
    : file_(std::move(file)), queue_(std::move(queue)) {}

std::shared_ptr<TaskDatabase> TaskDatabase::open(const fs::path& file, Options options) {
    kit::PrivateFiles::createDirectory(file.parent_path());
    createOwnerOnlyFile(file);
    memory::Database::Options connection;
    connection.foreignKeys = true;
    connection.busyTimeoutSeconds = kBusyTimeoutSeconds;
    std::shared_ptr<memory::DatabaseWriter> queue = memory::DatabaseQueue::open(file.string(), connection);
    kit::PrivateFiles::protect(file);
    if (options.secureDelete) {
        queue->writeWithoutTransaction([](memory::Database& db) { db.execute("PRAGMA secure_delete = ON"); });
    }
    migrator().migrate(*queue);
    protectWithCompanions(file);
    return std::shared_ptr<TaskDatabase>(new TaskDatabase(file, std::move(queue)));
}

} // namespace vesk::tasks
