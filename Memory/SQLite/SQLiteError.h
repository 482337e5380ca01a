#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::memory {

/// The cases of SQLiteError: SQLite's primary result codes, with their
/// values. The enumeration names the ones this layer tells apart; a primary
/// code it does not name is still a value of it, with the raw code
/// "sqlite_<n>".
enum class SQLiteErrorCase : int {
    error = 1,
    internal = 2,
    perm = 3,
    abort = 4,
    busy = 5,
    locked = 6,
    nomem = 7,
    readonly = 8,
    interrupt = 9,
    ioerr = 10,
    corrupt = 11,
    notfound = 12,
    full = 13,
    cantopen = 14,
    protocol = 15,
    schema = 17,
    toobig = 18,
    constraint = 19,
    mismatch = 20,
    misuse = 21,
    auth = 23,
    range = 25,
    notadb = 26,
};

inline constexpr std::pair<SQLiteErrorCase, std::string_view> kSQLiteErrorCaseRaw[] = {
    {SQLiteErrorCase::error, "error"},
    {SQLiteErrorCase::internal, "internal"},
    {SQLiteErrorCase::perm, "perm"},
    {SQLiteErrorCase::abort, "abort"},
    {SQLiteErrorCase::busy, "busy"},
    {SQLiteErrorCase::locked, "locked"},
    {SQLiteErrorCase::nomem, "nomem"},
    {SQLiteErrorCase::readonly, "readonly"},
    {SQLiteErrorCase::interrupt, "interrupt"},
    {SQLiteErrorCase::ioerr, "ioerr"},
    {SQLiteErrorCase::corrupt, "corrupt"},
    {SQLiteErrorCase::notfound, "notfound"},
    {SQLiteErrorCase::full, "full"},
    {SQLiteErrorCase::cantopen, "cantopen"},
    {SQLiteErrorCase::protocol, "protocol"},
    {SQLiteErrorCase::schema, "schema"},
    {SQLiteErrorCase::toobig, "toobig"},
    {SQLiteErrorCase::constraint, "constraint"},
    {SQLiteErrorCase::mismatch, "mismatch"},
    {SQLiteErrorCase::misuse, "misuse"},
    {SQLiteErrorCase::auth, "auth"},
    {SQLiteErrorCase::range, "range"},
    {SQLiteErrorCase::notadb, "notadb"},
};

/// The case's raw code from the table, "sqlite_<n>" for a primary code the
/// table does not name.
std::string toString(SQLiteErrorCase errorCase);

/// An error reported by SQLite, carried to the caller unchanged: the extended
/// result code (`resultCode()`), its primary code (`primaryCode()`, the low
/// byte, which is also the case), SQLite's own message and the SQL that
/// failed, when there was one.
class SQLiteError : public vesk::CaseError<SQLiteErrorCase> {
public:
    SQLiteError(int resultCode, std::string message, std::string sql = {});

    int resultCode() const noexcept { return resultCode_; }
    int primaryCode() const noexcept { return resultCode_ & 0xff; }
    /// SQLite's message, without the SQL.
    const std::string& message() const noexcept { return message_; }
    const std::string& sql() const noexcept { return sql_; }

private:
    int resultCode_;
    std::string message_;
    std::string sql_;
};

/// The one case of RecordNotFoundError.
enum class RecordNotFoundErrorCase { recordNotFound };

inline constexpr std::pair<RecordNotFoundErrorCase, std::string_view> kRecordNotFoundErrorCaseRaw[] = {
    {RecordNotFoundErrorCase::recordNotFound, "record_not_found"},
};

constexpr std::string_view toString(RecordNotFoundErrorCase errorCase) {
    return rawCode(kRecordNotFoundErrorCaseRaw, errorCase);
}

/// An update of a record whose primary key names no row.
class RecordNotFoundError : public vesk::CaseError<RecordNotFoundErrorCase> {
public:
    RecordNotFoundError(std::string table, std::string key);

    const std::string& table() const noexcept { return table_; }
    const std::string& key() const noexcept { return key_; }

private:
    std::string table_;
    std::string key_;
};

/// The one case of DatabaseDecodingError.
enum class DatabaseDecodingErrorCase { decodingFailed };

inline constexpr std::pair<DatabaseDecodingErrorCase, std::string_view> kDatabaseDecodingErrorCaseRaw[] = {
    {DatabaseDecodingErrorCase::decodingFailed, "decoding_failed"},
};

constexpr std::string_view toString(DatabaseDecodingErrorCase errorCase) {
    return rawCode(kDatabaseDecodingErrorCaseRaw, errorCase);
}

/// A row that does not decode into its record: a required column that is
/// missing or NULL, a value of the wrong storage class, a list column that is
/// not a JSON array of texts, or a stored enumeration name the enumeration
/// does not have. The error names the column.
class DatabaseDecodingError : public vesk::CaseError<DatabaseDecodingErrorCase> {
public:
    DatabaseDecodingError(std::string column, const std::string& reason);

    const std::string& column() const noexcept { return column_; }

private:
    std::string column_;
};

} // namespace vesk::memory
