#include "Memory/SQLite/DatabaseQueue.h"

#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

namespace vesk::memory {

namespace {
thread_local const void* tlsAccessingQueue = nullptr;
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const std::string& path, const Database::Options& options) {
    auto db = Database::open(path, options);
    db->enableChangeTracking();
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(path, std::move(db)));
}

DatabaseQueue::DatabaseQueue(std::string path, std::unique_ptr<Database> db)
    : path_(std::move(path)), db_(std::move(db)) {}

DatabaseObservation DatabaseQueue::observe(std::vector<std::string> tables, ObserverRegistry::Callback onChange) {
    return observers_->add(std::move(tables), std::move(onChange));
}

void DatabaseQueue::access(AccessKind kind, const std::function<void(Database&)>& body) {
    // One connection serves everything, so an access inside an access would
    // nest transactions on it: refused, as the pool refuses nested writes.
    if (tlsAccessingQueue == this) {
        throw SQLiteError(SQLITE_MISUSE, "a database access was started inside another access of the same queue");
    }
    std::set<std::string> changed;
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw SQLiteError(SQLITE_MISUSE, "Connection is closed");
        struct Marker {
            const void* previous;
            explicit Marker(const void* queue) : previous(std::exchange(tlsAccessingQueue, queue)) {}
            ~Marker() { tlsAccessingQueue = previous; }
        } marker(this);
        Database& db = *db_;
        try {
            switch (kind) {
            case AccessKind::read:
                db.inTransaction(Database::TransactionKind::deferred, [&] { body(db); });
                break;
            case AccessKind::write:
                db.inTransaction(Database::TransactionKind::immediate, [&] { body(db); });
                break;
            case AccessKind::writeWithoutTransaction:
            case AccessKind::barrierWrite: body(db); break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        changed = db.takeCommittedChanges();
    }
    observers_->notify(changed);
    if (failure) std::rethrow_exception(failure);
}

void DatabaseQueue::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    db_->close();
    closed_ = true;
}

} // namespace vesk::memory
