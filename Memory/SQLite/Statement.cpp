#include "Memory/SQLite/Statement.h"

#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

#include <cmath>
#include <utility>

namespace vesk::memory {

namespace {

bool asciiCaseEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string storageName(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
    }
}

[[noreturn]] void throwWrongType(std::string_view column, std::string_view wanted, int type) {
    throw DatabaseDecodingError(std::string(column), "expected " + std::string(wanted) + ", found " +
                                                         storageName(type));
}

} // namespace

// ---------------------------------------------------------------------------
// Statement

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, std::string sql)
    : db_(db), stmt_(stmt), sql_(std::move(sql)) {}

Statement::Statement(sqlite3* db, std::shared_ptr<detail::CachedStatement> cached, std::string sql)
    : db_(db), stmt_(cached->stmt), sql_(std::move(sql)), cached_(std::move(cached)) {
    cached_->inUse = true;
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)),
      cached_(std::move(other.cached_)),
      columns_(std::move(other.columns_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
        cached_ = std::move(other.cached_);
        columns_ = std::move(other.columns_);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
    if (stmt_ == nullptr) return;
    if (cached_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        cached_->inUse = false;
        cached_.reset();
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

void Statement::bind(const StatementArguments& arguments) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    const int expected = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<int>(arguments.size()) != expected) {
        throw SQLiteError(SQLITE_MISUSE,
                          "wrong number of statement arguments: expected " + std::to_string(expected) +
                              ", got " + std::to_string(arguments.size()),
                          sql_);
    }
    for (int i = 0; i < expected; ++i) {
        const auto& storage = arguments[static_cast<std::size_t>(i)].storage();
        int rc = SQLITE_OK;
        if (const auto* v = std::get_if<std::int64_t>(&storage)) {
            rc = sqlite3_bind_int64(stmt_, i + 1, *v);
        } else if (const auto* d = std::get_if<double>(&storage)) {
            rc = sqlite3_bind_double(stmt_, i + 1, *d);
        } else if (const auto* s = std::get_if<std::string>(&storage)) {
            rc = sqlite3_bind_text64(stmt_, i + 1, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<DatabaseValue::Blob>(&storage)) {
            rc = sqlite3_bind_blob64(stmt_, i + 1, b->data(), b->size(), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt_, i + 1);
        }
        if (rc != SQLITE_OK) throw SQLiteError(rc, sqlite3_errmsg(db_), sql_);
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const int code = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw SQLiteError(code != SQLITE_OK ? code : rc, std::move(message), sql_);
}

void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::execute(const StatementArguments& arguments) {
    bind(arguments);
    while (step()) {
    }
    sqlite3_reset(stmt_);
}

const std::unordered_map<std::string, int>& Statement::columnMap() const {
    auto& slot = columns_;
    if (!slot) {
        auto map = std::make_unique<std::unordered_map<std::string, int>>();
        const int count = sqlite3_column_count(stmt_);
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(stmt_, i);
            // The first column of a name wins, as a name lookup would find it.
            if (name != nullptr) map->emplace(name, i);
        }
        slot = std::move(map);
    }
    return *slot;
}

// ---------------------------------------------------------------------------
// Row

int Row::columnCount() const { return sqlite3_column_count(statement_->stmt_); }

std::string Row::columnName(int index) const {
    const char* name = sqlite3_column_name(statement_->stmt_, index);
    return name ? name : "";
}

std::optional<int> Row::columnIndex(std::string_view column) const {
    const auto& map = statement_->columnMap();
    if (auto it = map.find(std::string(column)); it != map.end()) return it->second;
    for (const auto& [name, index] : map) {
        if (asciiCaseEqual(name, column)) return index;
    }
    return std::nullopt;
}

int Row::requireIndex(std::string_view column) const {
    if (auto index = columnIndex(column)) return *index;
    throw DatabaseDecodingError(std::string(column), "no such column in the row");
}

DatabaseValue Row::value(int index) const {
    sqlite3_stmt* stmt = statement_->stmt_;
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER: return DatabaseValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT: return DatabaseValue(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        return DatabaseValue(std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, index));
        return DatabaseValue(data == nullptr ? DatabaseValue::Blob{} : DatabaseValue::Blob(data, data + size));
    }
    default: return DatabaseValue();
    }
}

DatabaseValue Row::value(std::string_view column) const { return value(requireIndex(column)); }

bool Row::isNull(std::string_view column) const {
    return sqlite3_column_type(statement_->stmt_, requireIndex(column)) == SQLITE_NULL;
}

namespace {

std::optional<std::string> readText(sqlite3_stmt* stmt, int index, std::string_view column) {
    const int type = sqlite3_column_type(stmt, index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) throwWrongType(column, "text", type);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
}

std::optional<std::int64_t> readInt64(sqlite3_stmt* stmt, int index, std::string_view column) {
    const int type = sqlite3_column_type(stmt, index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type == SQLITE_INTEGER) return sqlite3_column_int64(stmt, index);
    if (type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(stmt, index);
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
    }
    throwWrongType(column, "an integer", type);
}

std::optional<double> readReal(sqlite3_stmt* stmt, int index, std::string_view column) {
    const int type = sqlite3_column_type(stmt, index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_column_double(stmt, index);
    throwWrongType(column, "a number", type);
}

template <class T>
T required(std::optional<T> value, std::string_view column) {
    if (!value) throw DatabaseDecodingError(std::string(column), "required value is NULL");
    return std::move(*value);
}

} // namespace

std::string Row::text(std::string_view column) const { return required(optionalText(column), column); }

std::optional<std::string> Row::optionalText(std::string_view column) const {
    return readText(statement_->stmt_, requireIndex(column), column);
}

std::int64_t Row::int64(std::string_view column) const { return required(optionalInt64(column), column); }

std::optional<std::int64_t> Row::optionalInt64(std::string_view column) const {
    return readInt64(statement_->stmt_, requireIndex(column), column);
}

double Row::real(std::string_view column) const { return required(optionalReal(column), column); }

std::optional<double> Row::optionalReal(std::string_view column) const {
    return readReal(statement_->stmt_, requireIndex(column), column);
}

bool Row::boolean(std::string_view column) const { return required(optionalBoolean(column), column); }

std::optional<bool> Row::optionalBoolean(std::string_view column) const {
    auto number = readReal(statement_->stmt_, requireIndex(column), column);
    if (!number) return std::nullopt;
    return *number != 0;
}

DatabaseValue::Blob Row::blob(std::string_view column) const {
    const int index = requireIndex(column);
    sqlite3_stmt* stmt = statement_->stmt_;
    const int type = sqlite3_column_type(stmt, index);
    if (type != SQLITE_BLOB) throwWrongType(column, "a blob", type);
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, index));
    return data == nullptr ? DatabaseValue::Blob{} : DatabaseValue::Blob(data, data + size);
}

std::optional<std::string> Row::optionalTextAt(int index) const {
    return readText(statement_->stmt_, index, columnName(index));
}

std::optional<std::int64_t> Row::optionalInt64At(int index) const {
    return readInt64(statement_->stmt_, index, columnName(index));
}

std::optional<std::span<const std::uint8_t>> Row::blobViewAt(int index) const {
    sqlite3_stmt* stmt = statement_->stmt_;
    if (sqlite3_column_type(stmt, index) != SQLITE_BLOB) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
    const int size = sqlite3_column_bytes(stmt, index);
    if (data == nullptr || size <= 0) return std::span<const std::uint8_t>();
    return std::span<const std::uint8_t>(data, static_cast<std::size_t>(size));
}

} // namespace vesk::memory
