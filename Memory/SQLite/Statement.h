#pragma once

#include "Memory/SQLite/DatabaseValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vesk::memory {

class Statement;

namespace detail {
/// A statement kept by a connection for reuse. The column map is not kept
/// with it: a schema change can re-prepare it with other result columns.
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};
} // namespace detail

/// The current row of a stepping statement. Valid until the statement steps
/// again. Columns are found by name (exact, then ASCII case-insensitive, as
/// SQLite names them), so decoders do not depend on column order and extra
/// columns are ignored.
///
/// The typed readers enforce the record-mapping rules and throw
/// DatabaseDecodingError naming the column: text reads TEXT only; integers
/// read INTEGER, or REAL when it holds a whole value; doubles read INTEGER or
/// REAL; booleans read any numeric value, non-zero being true. A required
/// reader fails on NULL; an optional reader gives nothing for NULL. Every
/// reader fails on a column the row does not have.
class Row {
public:
    explicit Row(const Statement& statement) : statement_(&statement) {}

    int columnCount() const;
    std::string columnName(int index) const;
    /// The index of the named column, or nothing.
    std::optional<int> columnIndex(std::string_view column) const;
    bool hasColumn(std::string_view column) const { return columnIndex(column).has_value(); }

    DatabaseValue value(int index) const;
    DatabaseValue value(std::string_view column) const;
    bool isNull(std::string_view column) const;

    std::string text(std::string_view column) const;
    std::optional<std::string> optionalText(std::string_view column) const;
    std::int64_t int64(std::string_view column) const;
    std::optional<std::int64_t> optionalInt64(std::string_view column) const;
    double real(std::string_view column) const;
    std::optional<double> optionalReal(std::string_view column) const;
    bool boolean(std::string_view column) const;
    std::optional<bool> optionalBoolean(std::string_view column) const;
    DatabaseValue::Blob blob(std::string_view column) const;

    /// Column `index` read by the same rules (for positional reads of
    /// single-column queries).
    std::optional<std::string> optionalTextAt(int index) const;
    std::optional<std::int64_t> optionalInt64At(int index) const;
    /// The bytes of column `index` when it holds a blob (an empty blob gives
    /// an empty view), or nothing for any other value. The view is valid
    /// until the statement steps, resets or reads the column as another type.
    std::optional<std::span<const std::uint8_t>> blobViewAt(int index) const;

private:
    int requireIndex(std::string_view column) const;
    const Statement* statement_;
};

/// One prepared statement. Move-only; finalised on destruction, or handed
/// back to its connection's cache when it came from there (reset, bindings
/// cleared). Not thread-safe: it lives inside one access to a connection.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    const std::string& sql() const { return sql_; }

    /// Binds `arguments` to the placeholders in order, after a reset. Throws
    /// SQLiteError when the count does not match the placeholders.
    void bind(const StatementArguments& arguments);

    /// Steps once: true with a row available, false when done. Throws
    /// SQLiteError on failure (the statement is reset).
    bool step();
    /// Resets so it can run again (bindings are kept).
    void reset();

    /// Runs to completion with `arguments`, ignoring any rows.
    void execute(const StatementArguments& arguments = {});

    Row row() const { return Row(*this); }

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Database;
    friend class Row;
    Statement(sqlite3* db, sqlite3_stmt* stmt, std::string sql);
    Statement(sqlite3* db, std::shared_ptr<detail::CachedStatement> cached, std::string sql);

    const std::unordered_map<std::string, int>& columnMap() const;
    void release() noexcept;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    /// Set for a statement lent out by the connection's cache.
    std::shared_ptr<detail::CachedStatement> cached_;
    mutable std::unique_ptr<std::unordered_map<std::string, int>> columns_;
};

} // namespace vesk::memory
