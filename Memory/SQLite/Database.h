#pragma once

#include "Memory/SQLite/DatabaseValue.h"
#include "Memory/SQLite/Statement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace vesk::memory {

namespace detail {
/// Tables written in the open transaction, and in transactions committed
/// since they were last taken.
struct ChangeTracking {
    std::set<std::string> pending;
    std::set<std::string> committed;
    /// The table name (as SQLite spelled it) last added to `pending`: a run
    /// of rows of one table costs one comparison each.
    std::string lastPending;
    /// The table or view named by the drop the authorizer was last asked
    /// about, until its next question.
    std::string pendingDrop;
};
} // namespace detail

/// One SQLite connection, with the settings every connection of the memory
/// database shares: extended result codes, double-quoted string literals
/// refused in both DDL and DML, foreign-key enforcement as configured and an
/// optional busy time-out. Not thread-safe: a pool or queue hands it to one
/// access at a time.
///
/// Static routines of the store take the connection of their caller's open
/// transaction as a `Database&` and never begin one of their own.
class Database {
public:
    struct Options {
        bool readOnly = false;
        /// Create the file when missing (ignored for read-only connections).
        bool create = true;
        bool foreignKeys = true;
        /// Wait this long for a lock before failing with SQLite's busy error;
        /// nothing means fail at once.
        std::optional<double> busyTimeoutSeconds;
    };

    enum class TransactionKind { deferred, immediate, exclusive };
    enum class CheckpointMode { passive, full, restart, truncate };

    /// Opens `path` (":memory:" for an unnamed in-memory database). Throws
    /// SQLiteError when SQLite cannot open it, and SQLite's cantopen error
    /// (extended code SQLITE_CANTOPEN_SYMLINK) when the database file or its
    /// journal, write-ahead log or shared-memory file is a symbolic link;
    /// links in the folders above it are followed.
    static std::unique_ptr<Database> open(const std::string& path, const Options& options);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    /// Runs one or more statements separated by semicolons, in order, as one
    /// execution of the text. Nothing is bound.
    void execute(std::string_view sql);
    /// Runs one statement with `arguments` bound to its placeholders.
    void execute(std::string_view sql, const StatementArguments& arguments);

    /// A new prepared statement (one statement; trailing text is refused).
    Statement prepare(std::string_view sql);
    /// A statement from this connection's cache, prepared on first use. Falls
    /// back to a fresh statement when the cached one is already in use.
    Statement cachedStatement(std::string_view sql);

    /// Calls `visit(const Row&)` for each row of the query.
    void forEachRow(std::string_view sql, const StatementArguments& arguments,
                    const std::function<void(const Row&)>& visit);

    /// Every row of the query decoded with `decode(const Row&)`.
    template <class F>
    auto fetchAll(std::string_view sql, const StatementArguments& arguments, F&& decode)
        -> std::vector<std::decay_t<std::invoke_result_t<F&, const Row&>>> {
        std::vector<std::decay_t<std::invoke_result_t<F&, const Row&>>> out;
        forEachRow(sql, arguments, [&](const Row& row) { out.push_back(decode(row)); });
        return out;
    }

    /// The first row decoded with `decode`, or nothing when there is none.
    template <class F>
    auto fetchOne(std::string_view sql, const StatementArguments& arguments, F&& decode)
        -> std::optional<std::decay_t<std::invoke_result_t<F&, const Row&>>> {
        Statement statement = cachedStatement(sql);
        statement.bind(arguments);
        if (!statement.step()) return std::nullopt;
        auto value = decode(statement.row());
        statement.reset();
        return value;
    }

    /// The first column of the first row; nothing when there is no row. A
    /// NULL value is a present, null DatabaseValue.
    std::optional<DatabaseValue> fetchValue(std::string_view sql, const StatementArguments& arguments = {});
    /// The first column of every row, as text (NULLs skipped).
    std::vector<std::string> fetchTexts(std::string_view sql, const StatementArguments& arguments = {});
    /// The first column of the first row as an integer (0 when there is no
    /// row or it is NULL): for COUNT(*) and the like.
    std::int64_t fetchInt64(std::string_view sql, const StatementArguments& arguments = {});

    /// Rows changed by the last completed INSERT, UPDATE or DELETE, not
    /// counting rows changed by triggers or foreign-key actions.
    std::int64_t changes() const;
    std::int64_t lastInsertedRowID() const;

    bool isInsideTransaction() const;
    void beginTransaction(TransactionKind kind = TransactionKind::deferred);
    void commit();
    /// Rolls back when a transaction is open; never throws.
    void rollback() noexcept;
    /// Runs `body` in a transaction of `kind`: commits when it returns, rolls
    /// back and rethrows when it throws.
    void inTransaction(TransactionKind kind, const std::function<void()>& body);

    /// Whether the main schema has a table (or view, or virtual table) named so.
    bool tableExists(std::string_view table);
    /// The column names of a table, as PRAGMA table_info reports them.
    std::vector<std::string> columnNames(std::string_view table);

    /// A checkpoint of the write-ahead log of `schema`. Throws SQLiteError
    /// when SQLite refuses it (busy included).
    void checkpoint(CheckpointMode mode, const std::string& schema = "main");

    /// Closes the connection; later use fails with SQLite's misuse error.
    /// Throws SQLiteError when SQLite refuses to close it. Closing twice does
    /// nothing.
    void close();
    bool isClosed() const { return db_ == nullptr; }

    // ---- change tracking --------------------------------------------------

    /// Starts recording which tables committed transactions change: every
    /// row written through INSERT, UPDATE or DELETE, by statements, triggers
    /// or foreign-key actions, counts for its table. Whole-table deletes are
    /// made row by row so that they are seen too.
    void enableChangeTracking();
    /// The tables (lower-case names) changed by transactions committed since
    /// the last call; emptied by the call.
    std::set<std::string> takeCommittedChanges();

private:
    Database(sqlite3* db, std::string path);
    [[noreturn]] void throwLastError(std::string_view sql = {}) const;
    void ensureOpen() const;
    void dropIdleCachedStatements() noexcept;

    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, std::shared_ptr<detail::CachedStatement>> cache_;

    std::unique_ptr<detail::ChangeTracking> tracking_;
};

} // namespace vesk::memory
