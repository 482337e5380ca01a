#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

#include <utility>

namespace vesk::memory {

namespace {

static_assert(static_cast<int>(SQLiteErrorCase::error) == SQLITE_ERROR);
static_assert(static_cast<int>(SQLiteErrorCase::internal) == SQLITE_INTERNAL);
static_assert(static_cast<int>(SQLiteErrorCase::perm) == SQLITE_PERM);
static_assert(static_cast<int>(SQLiteErrorCase::abort) == SQLITE_ABORT);
static_assert(static_cast<int>(SQLiteErrorCase::busy) == SQLITE_BUSY);
static_assert(static_cast<int>(SQLiteErrorCase::locked) == SQLITE_LOCKED);
static_assert(static_cast<int>(SQLiteErrorCase::nomem) == SQLITE_NOMEM);
static_assert(static_cast<int>(SQLiteErrorCase::readonly) == SQLITE_READONLY);
static_assert(static_cast<int>(SQLiteErrorCase::interrupt) == SQLITE_INTERRUPT);
static_assert(static_cast<int>(SQLiteErrorCase::ioerr) == SQLITE_IOERR);
static_assert(static_cast<int>(SQLiteErrorCase::corrupt) == SQLITE_CORRUPT);
static_assert(static_cast<int>(SQLiteErrorCase::notfound) == SQLITE_NOTFOUND);
static_assert(static_cast<int>(SQLiteErrorCase::full) == SQLITE_FULL);
static_assert(static_cast<int>(SQLiteErrorCase::cantopen) == SQLITE_CANTOPEN);
static_assert(static_cast<int>(SQLiteErrorCase::protocol) == SQLITE_PROTOCOL);
static_assert(static_cast<int>(SQLiteErrorCase::schema) == SQLITE_SCHEMA);
static_assert(static_cast<int>(SQLiteErrorCase::toobig) == SQLITE_TOOBIG);
static_assert(static_cast<int>(SQLiteErrorCase::constraint) == SQLITE_CONSTRAINT);
static_assert(static_cast<int>(SQLiteErrorCase::mismatch) == SQLITE_MISMATCH);
static_assert(static_cast<int>(SQLiteErrorCase::misuse) == SQLITE_MISUSE);
static_assert(static_cast<int>(SQLiteErrorCase::auth) == SQLITE_AUTH);
static_assert(static_cast<int>(SQLiteErrorCase::range) == SQLITE_RANGE);
static_assert(static_cast<int>(SQLiteErrorCase::notadb) == SQLITE_NOTADB);

std::string describe(int resultCode, const std::string& message, const std::string& sql) {
    std::string text = "SQLite error " + std::to_string(resultCode) + ": " + message;
    if (!sql.empty()) text += " - while executing `" + sql + "`";
    return text;
}

} // namespace

std::string toString(SQLiteErrorCase errorCase) {
    if (auto raw = findRawCode(kSQLiteErrorCaseRaw, errorCase)) return std::string(*raw);
    return "sqlite_" + std::to_string(static_cast<int>(errorCase));
}

SQLiteError::SQLiteError(int resultCode, std::string message, std::string sql)
    : CaseError(static_cast<Case>(resultCode & 0xff), describe(resultCode, message, sql)),
      resultCode_(resultCode),
      message_(std::move(message)),
      sql_(std::move(sql)) {}

RecordNotFoundError::RecordNotFoundError(std::string table, std::string key)
    : CaseError(Case::recordNotFound, "Key not found in table " + table + ": " + key),
      table_(std::move(table)),
      key_(std::move(key)) {}

DatabaseDecodingError::DatabaseDecodingError(std::string column, const std::string& reason)
    : CaseError(Case::decodingFailed, "Could not decode column " + column + ": " + reason),
      column_(std::move(column)) {}

} // namespace vesk::memory
