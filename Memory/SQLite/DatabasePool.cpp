#include "Memory/SQLite/DatabasePool.h"

#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

#include <optional>
#include <utility>

namespace vesk::memory {

namespace {

/// Set while the current thread is inside a write of some pool, so that a
/// nested write fails instead of deadlocking on the writer.
thread_local const void* tlsWritingPool = nullptr;
/// Set while the current thread holds a pool's read barrier: a read started
/// there would wait for the barrier forever.
thread_local const void* tlsBarrierPool = nullptr;

[[noreturn]] void throwClosed() { throw SQLiteError(SQLITE_MISUSE, "Connection is closed"); }

} // namespace

std::shared_ptr<DatabasePool> DatabasePool::open(const std::string& path, const Configuration& configuration) {
    Database::Options options;
    options.foreignKeys = configuration.foreignKeys;
    options.busyTimeoutSeconds = configuration.writerBusyTimeoutSeconds;
    auto writer = Database::open(path, options);
    auto mode = writer->fetchValue("PRAGMA journal_mode = WAL");
    const std::string* reported = mode ? mode->text() : nullptr;
    if (reported == nullptr || *reported != "wal") {
        throw SQLiteError(SQLITE_ERROR, "could not activate WAL mode at path: " + path);
    }
    writer->execute("PRAGMA synchronous = NORMAL");
    writer->enableChangeTracking();
    return std::shared_ptr<DatabasePool>(new DatabasePool(path, configuration, std::move(writer)));
}

DatabasePool::DatabasePool(std::string path, Configuration configuration, std::unique_ptr<Database> writer)
    : path_(std::move(path)), configuration_(configuration), writer_(std::move(writer)) {}

DatabasePool::~DatabasePool() = default;

DatabaseObservation DatabasePool::observe(std::vector<std::string> tables, ObserverRegistry::Callback onChange) {
    return observers_->add(std::move(tables), std::move(onChange));
}

int DatabasePool::openReaderCount() const {
    std::lock_guard lock(readersMutex_);
    return openReaders_;
}

void DatabasePool::access(AccessKind kind, const std::function<void(Database&)>& body) {
    if (kind == AccessKind::read) {
        readAccess(body);
    } else {
        writeAccess(kind, body);
    }
}

void DatabasePool::writeAccess(AccessKind kind, const std::function<void(Database&)>& body) {
    if (tlsWritingPool == this) {
        throw SQLiteError(SQLITE_MISUSE, "a write was started inside a write of the same database");
    }
    std::set<std::string> changed;
    std::exception_ptr failure;
    {
        std::lock_guard writerLock(writerMutex_);
        std::optional<ReadGate::Barrier> barrier;
        if (kind == AccessKind::barrierWrite) barrier.emplace(readGate_);
        if (closed_) throwClosed();

        struct Marker {
            const void* previous;
            const void* previousBarrier;
            Marker(const void* pool, bool barrier)
                : previous(std::exchange(tlsWritingPool, pool)),
                  previousBarrier(barrier ? std::exchange(tlsBarrierPool, pool) : tlsBarrierPool) {}
            ~Marker() {
                tlsWritingPool = previous;
                tlsBarrierPool = previousBarrier;
            }
        } marker(this, kind == AccessKind::barrierWrite);

        Database& db = *writer_;
        try {
            if (kind == AccessKind::write) {
                db.inTransaction(Database::TransactionKind::immediate, [&] { body(db); });
            } else {
                body(db);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Changes committed before a failure (a migration run that stops half
        // way) are reported too.
        changed = db.takeCommittedChanges();
    }
    observers_->notify(changed);
    if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<Database> DatabasePool::acquireReader() {
    std::unique_lock lock(readersMutex_);
    readerReturned_.wait(lock, [&] {
        return !idleReaders_.empty() || openReaders_ < configuration_.maximumReaderCount || closed_;
    });
    if (closed_) throwClosed();
    if (!idleReaders_.empty()) {
        auto reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return reader;
    }
    ++openReaders_;
    lock.unlock();
    try {
        Database::Options options;
        options.readOnly = true;
        options.foreignKeys = configuration_.foreignKeys;
        options.busyTimeoutSeconds = configuration_.readerBusyTimeoutSeconds;
        return Database::open(path_, options);
    } catch (...) {
        lock.lock();
        --openReaders_;
        lock.unlock();
        readerReturned_.notify_one();
        throw;
    }
}

void DatabasePool::releaseReader(std::unique_ptr<Database> reader) {
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(std::move(reader));
    }
    readerReturned_.notify_one();
}

void DatabasePool::readAccess(const std::function<void(Database&)>& body) {
    if (tlsBarrierPool == this) {
        throw SQLiteError(SQLITE_MISUSE, "a read was started inside a barrier write of the same database");
    }
    ReadGate::Read gate(readGate_);
    if (closed_) throwClosed();
    auto reader = acquireReader();
    try {
        reader->beginTransaction(Database::TransactionKind::deferred);
        body(*reader);
        reader->commit();
    } catch (...) {
        reader->rollback();
        releaseReader(std::move(reader));
        throw;
    }
    releaseReader(std::move(reader));
}

void DatabasePool::close() {
    std::lock_guard writerLock(writerMutex_);
    ReadGate::Barrier gate(readGate_);
    if (closed_) return;
    {
        std::lock_guard lock(readersMutex_);
        // No read runs while the gate is held, so every reader is idle.
        for (auto& reader : idleReaders_) reader->close();
        idleReaders_.clear();
        openReaders_ = 0;
    }
    writer_->close();
    closed_ = true;
    readerReturned_.notify_all();
}

} // namespace vesk::memory
