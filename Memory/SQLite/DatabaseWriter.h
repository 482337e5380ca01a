#pragma once

#include "Memory/SQLite/Database.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk::memory {

class ObserverRegistry;

/// A live observation of table changes. Cancelled when destroyed or when
/// `cancel()` is called; after that its callback is not called again (a call
/// already running on another thread may still finish).
class DatabaseObservation {
public:
    DatabaseObservation() = default;
    DatabaseObservation(std::weak_ptr<ObserverRegistry> registry, std::uint64_t id);
    DatabaseObservation(DatabaseObservation&& other) noexcept;
    DatabaseObservation& operator=(DatabaseObservation&& other) noexcept;
    DatabaseObservation(const DatabaseObservation&) = delete;
    DatabaseObservation& operator=(const DatabaseObservation&) = delete;
    ~DatabaseObservation();

    void cancel() noexcept;

private:
    std::weak_ptr<ObserverRegistry> registry_;
    std::uint64_t id_ = 0;
};

/// The observers of one database and the tables each one watches.
class ObserverRegistry : public std::enable_shared_from_this<ObserverRegistry> {
public:
    using Callback = std::function<void(const std::set<std::string>& changedTables)>;

    DatabaseObservation add(std::vector<std::string> tables, Callback callback);
    void remove(std::uint64_t id) noexcept;
    /// Calls every observer that watches one of `changedTables`, outside the
    /// registry's lock, on the calling thread.
    void notify(const std::set<std::string>& changedTables);

private:
    struct Entry {
        std::uint64_t id;
        std::set<std::string> tables;
        std::shared_ptr<Callback> callback;
    };
    std::mutex mutex_;
    std::uint64_t nextID_ = 1;
    std::vector<Entry> entries_;
};

/// Access to a database through which every read and write of the memory
/// runs. Writes go one at a time through a single writer connection; reads
/// see one committed snapshot each. The store, the retention janitor and the
/// clean-up share one writer.
///
/// Every access is a blocking call on the caller's thread that returns the
/// closure's result or rethrows its error. A write inside a write on the same
/// thread is refused with SQLite's misuse error instead of deadlocking.
class DatabaseWriter {
public:
    virtual ~DatabaseWriter() = default;

    /// Runs `fn(Database&)` in one read transaction on a reader connection:
    /// every statement of it sees the same committed snapshot. Reads run
    /// concurrently with each other and with the running write.
    template <class F>
    auto read(F&& fn) -> std::invoke_result_t<F&, Database&> {
        return run(AccessKind::read, std::forward<F>(fn));
    }

    /// Runs `fn(Database&)` in one write transaction (BEGIN IMMEDIATE) on
    /// the writer: committed when it returns, rolled back when it throws.
    template <class F>
    auto write(F&& fn) -> std::invoke_result_t<F&, Database&> {
        return run(AccessKind::write, std::forward<F>(fn));
    }

    /// Runs `fn(Database&)` on the writer outside any transaction, serialised
    /// with the other writes (VACUUM, checkpoints).
    template <class F>
    auto writeWithoutTransaction(F&& fn) -> std::invoke_result_t<F&, Database&> {
        return run(AccessKind::writeWithoutTransaction, std::forward<F>(fn));
    }

    /// As `writeWithoutTransaction`, and in addition it waits until running
    /// reads have finished, and no read starts until it is done (migrations).
    template <class F>
    auto barrierWriteWithoutTransaction(F&& fn) -> std::invoke_result_t<F&, Database&> {
        return run(AccessKind::barrierWrite, std::forward<F>(fn));
    }

    /// Calls `onChange` with the changed tables after every committed write
    /// that changed one of `tables` (names compared case-insensitively). The
    /// call comes on the writing thread once the writer is free again, so it
    /// may read the database; it must not block for long.
    virtual DatabaseObservation observe(std::vector<std::string> tables, ObserverRegistry::Callback onChange) = 0;

    /// Closes every connection. Afterwards every access fails with SQLite's
    /// misuse error ("Connection is closed"); closing again does nothing.
    /// Throws when a connection cannot be closed.
    virtual void close() = 0;

    /// The database file's path (":memory:" for an in-memory database).
    virtual const std::string& path() const = 0;

protected:
    enum class AccessKind { read, write, writeWithoutTransaction, barrierWrite };

    virtual void access(AccessKind kind, const std::function<void(Database&)>& body) = 0;

private:
    template <class F>
    auto run(AccessKind kind, F&& fn) -> std::invoke_result_t<F&, Database&> {
        using R = std::invoke_result_t<F&, Database&>;
        if constexpr (std::is_void_v<R>) {
            access(kind, [&](Database& db) { fn(db); });
        } else {
            std::optional<R> result;
            access(kind, [&](Database& db) { result.emplace(fn(db)); });
            return std::move(*result);
        }
    }
};

} // namespace vesk::memory
