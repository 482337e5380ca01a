#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

#include <utility>

namespace vesk::memory {

namespace {

std::string describe(int resultCode, const std::string& message, const std::string& sql) {
    std::string text = "SQLite error " + std::to_string(resultCode) + ": " + message;
    if (!sql.empty()) text += " - while executing `" + sql + "`";
    return text;
}

} // namespace

SQLiteError::SQLiteError(int resultCode, std::string message, std::string sql)
    : vesk::Error(codeName(resultCode), describe(resultCode, message, sql)),
      resultCode_(resultCode),
      message_(std::move(message)),
      sql_(std::move(sql)) {}

std::string SQLiteError::codeName(int resultCode) {
    switch (resultCode & 0xff) {
    case SQLITE_ERROR: return "error";
    case SQLITE_INTERNAL: return "internal";
    case SQLITE_PERM: return "perm";
    case SQLITE_ABORT: return "abort";
    case SQLITE_BUSY: return "busy";
    case SQLITE_LOCKED: return "locked";
    case SQLITE_NOMEM: return "nomem";
    case SQLITE_READONLY: return "readonly";
    case SQLITE_INTERRUPT: return "interrupt";
    case SQLITE_IOERR: return "ioerr";
    case SQLITE_CORRUPT: return "corrupt";
    case SQLITE_NOTFOUND: return "notfound";
    case SQLITE_FULL: return "full";
    case SQLITE_CANTOPEN: return "cantopen";
    case SQLITE_PROTOCOL: return "protocol";
    case SQLITE_SCHEMA: return "schema";
    case SQLITE_TOOBIG: return "toobig";
    case SQLITE_CONSTRAINT: return "constraint";
    case SQLITE_MISMATCH: return "mismatch";
    case SQLITE_MISUSE: return "misuse";
    case SQLITE_AUTH: return "auth";
    case SQLITE_RANGE: return "range";
    case SQLITE_NOTADB: return "notadb";
    default: return "sqlite_" + std::to_string(resultCode & 0xff);
    }
}

RecordNotFoundError::RecordNotFoundError(std::string table, std::string key)
    : vesk::Error("record_not_found", "Key not found in table " + table + ": " + key),
      table_(std::move(table)),
      key_(std::move(key)) {}

DatabaseDecodingError::DatabaseDecodingError(std::string column, const std::string& reason)
    : vesk::Error("decoding_failed", "Could not decode column " + column + ": " + reason),
      column_(std::move(column)) {}

} // namespace vesk::memory
