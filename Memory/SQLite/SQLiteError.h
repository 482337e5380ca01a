#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>

namespace vesk::memory {

/// An error reported by SQLite, carried to the caller unchanged: the extended
/// result code (`resultCode()`), its primary code (`primaryCode()`, the low
/// byte), SQLite's own message and the SQL that failed, when there was one.
/// `code()` is the primary code's name in snake case: "constraint", "busy",
/// "misuse", "error", "ioerr", "full", ...
class SQLiteError : public vesk::Error {
public:
    SQLiteError(int resultCode, std::string message, std::string sql = {});

    int resultCode() const noexcept { return resultCode_; }
    int primaryCode() const noexcept { return resultCode_ & 0xff; }
    /// SQLite's message, without the SQL.
    const std::string& message() const noexcept { return message_; }
    const std::string& sql() const noexcept { return sql_; }

    /// The snake-case name of a primary result code ("sqlite_<n>" for one
    /// this layer does not know).
    static std::string codeName(int resultCode);

private:
    int resultCode_;
    std::string message_;
    std::string sql_;
};

/// An update of a record whose primary key names no row.
class RecordNotFoundError : public vesk::Error {
public:
    RecordNotFoundError(std::string table, std::string key);

    const std::string& table() const noexcept { return table_; }
    const std::string& key() const noexcept { return key_; }

private:
    std::string table_;
    std::string key_;
};

/// A row that does not decode into its record: a required column that is
/// missing or NULL, a value of the wrong storage class, a list column that is
/// not a JSON array of texts, or a stored enumeration name the enumeration
/// does not have. The error names the column.
class DatabaseDecodingError : public vesk::Error {
public:
    DatabaseDecodingError(std::string column, const std::string& reason);

    const std::string& column() const noexcept { return column_; }

private:
    std::string column_;
};

} // namespace vesk::memory
