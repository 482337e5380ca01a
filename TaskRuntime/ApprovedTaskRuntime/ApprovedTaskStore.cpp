#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"

#include "Base/Json/Coding.h"
#include "Base/System/AtomicFile.h"
#include "Base/System/System.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/Database/TaskFileURL.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vesk::tasks {

namespace fs = std::filesystem;

namespace {

using Case = ApprovedTaskRuntimeErrorCase;

[[noreturn]] void ledgerUnavailable() { throw ApprovedTaskRuntimeError(Case::ledgerUnavailable); }

fs::path databaseFileOf(std::string_view url) {
    auto path = filePathOfURL(url);
    if (!path) throw ApprovedTaskRuntimeError(Case::invalidPlan);
    return *path;
}

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

/// A single-link regular file of this user, at most the largest size.
bool isTrustedLedgerFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid() &&
           status.st_size >= 0 && static_cast<std::size_t>(status.st_size) <= ApprovedTaskStore::kMaximumRevocationsBytes;
}

struct stat statusOf(const FileDescriptor& fd) {
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) ledgerUnavailable();
    return status;
}

/// The file's bytes, read in chunks until the end; exactly `expected` bytes.
std::string readLedger(const FileDescriptor& fd, const fs::path& path, std::size_t expected) {
    std::string bytes;
    std::array<std::byte, ApprovedTaskStore::kRevocationsReadChunk> chunk{};
    for (;;) {
        std::size_t count = 0;
        try {
            count = system::read(fd, chunk, path);
        } catch (const SystemError&) {
            ledgerUnavailable();
        }
        if (count == 0) break;
        bytes.append(reinterpret_cast<const char*>(chunk.data()), count);
        if (bytes.size() > ApprovedTaskStore::kMaximumRevocationsBytes) ledgerUnavailable();
    }
    if (bytes.size() != expected) ledgerUnavailable();
    return bytes;
}

} // namespace

ApprovedTaskStore::ApprovedTaskStore(std::string_view url, TaskDatabase::Options options) {
    const fs::path file = databaseFileOf(url);
    revocationPath_ = file.parent_path() / kRevocationsFileName;
    database_ = TaskDatabase::open(file, options);
}

std::vector<StoredApprovedTask> ApprovedTaskStore::all() const {
    return queue().read([](memory::Database& db) {
        return db.fetchAll("SELECT payload FROM approved_tasks ORDER BY created_at, id", {},
                           [](const memory::Row& row) { return decodeStoredDocument(payloadDocument(row)); });
    });
}

std::optional<StoredApprovedTask> ApprovedTaskStore::get(std::string_view id) const {
    return queue().read([&](memory::Database& db) {
        return db.fetchOne("SELECT payload FROM approved_tasks WHERE id = ?", {id},
                           [](const memory::Row& row) { return decodeStoredDocument(payloadDocument(row)); });
    });
}

void ApprovedTaskStore::insert(const StoredApprovedTask& task) const {
    const std::string document = encodeStoredDocument(task);
    queue().write([&](memory::Database& db) {
        db.execute("INSERT INTO approved_tasks(id, created_at, revision, payload) VALUES (?, ?, ?, ?)",
                   {task.id(), task.plan.createdAt.timeIntervalSince1970(), task.revision, payloadBlob(document)});
        event(task, db);
    });
}

void ApprovedTaskStore::save(const StoredApprovedTask& task, std::int64_t replacing) const {
    const std::string document = encodeStoredDocument(task);
    queue().write([&](memory::Database& db) {
        db.execute("UPDATE approved_tasks SET revision = ?, payload = ? WHERE id = ? AND revision = ?",
                   {task.revision, payloadBlob(document), task.id(), replacing});
        if (db.changes() != 1) throw ApprovedTaskRuntimeError(Case::staleTask);
        event(task, db);
    });
}

void ApprovedTaskStore::event(const StoredApprovedTask& task, memory::Database& db) {
    db.execute("INSERT INTO approved_task_events(task_id, revision, phase, occurred_at) VALUES (?, ?, ?, ?)",
               {task.id(), task.revision, kit::toString(task.phase), task.updatedAt.timeIntervalSince1970()});
}

void ApprovedTaskStore::deleteIDs(const std::vector<std::string>& ids) const {
    if (ids.empty()) return;
    queue().write([&](memory::Database& db) {
        for (const auto& id : ids) db.execute("DELETE FROM approved_tasks WHERE id = ?", {id});
    });
    queue().writeWithoutTransaction([](memory::Database& db) { db.execute("VACUUM"); });
}

std::set<std::string> ApprovedTaskStore::revokedIDs() const {
    FileDescriptor fd;
    try {
        fd = system::open(revocationPath_, kReadFlags);
    } catch (const SystemError& error) {
        if (error.systemError() == ENOENT) return {};
        ledgerUnavailable();
    }
    const struct stat status = statusOf(fd);
    if (!isTrustedLedgerFile(status)) ledgerUnavailable();
    const std::string bytes = readLedger(fd, revocationPath_, static_cast<std::size_t>(status.st_size));
    const auto ids = json::decode<std::vector<std::string>>(json::parse(bytes));
    return {ids.begin(), ids.end()};
}

void ApprovedTaskStore::clearRevoked(const std::set<std::string>& ids) const {
    std::set<std::string> remaining = revokedIDs();
    for (const auto& id : ids) remaining.erase(id);
    persistRevocations(remaining);
}

void ApprovedTaskStore::persistRevocations(const std::set<std::string>& ids) const {
    // A set of UTF-8 texts iterates in byte order, which is code point order.
    json::Value array = json::Value::array();
    for (const auto& id : ids) array.push_back(id);
    const std::string bytes = json::write(array, json::WriteOptions::canonical());
    if (bytes.size() > kMaximumRevocationsBytes) ledgerUnavailable();

    writeFileAtomically(revocationPath_, bytes);
    kit::PrivateFiles::protect(revocationPath_);

    try {
        FileDescriptor fd = system::open(revocationPath_, kReadFlags);
        const struct stat status = statusOf(fd);
        if (!isTrustedLedgerFile(status) || (status.st_mode & 077) != 0 ||
            static_cast<std::size_t>(status.st_size) != bytes.size()) {
            ledgerUnavailable();
        }
        system::sync(fd, revocationPath_);
        const fs::path folder = revocationPath_.parent_path();
        FileDescriptor folderFD = system::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        system::sync(folderFD, folder);
    } catch (const SystemError&) {
        ledgerUnavailable();
    }
}

} // namespace vesk::tasks
