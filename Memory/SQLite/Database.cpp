#include "Memory/SQLite/Database.h"

#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

namespace vesk::memory {

namespace {

/// More cached statements than this on one connection means callers build
/// SQL dynamically (IN lists of varying length); the cache is then dropped
/// rather than grown without bound.
constexpr std::size_t kStatementCacheLimit = 256;

std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isBlankSQL(const char* text) {
    // Only white space and comments remain.
    std::string_view rest(text);
    while (!rest.empty()) {
        if (std::isspace(static_cast<unsigned char>(rest.front()))) {
            rest.remove_prefix(1);
        } else if (rest.starts_with("--")) {
            auto end = rest.find('\n');
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        } else if (rest.starts_with("/*")) {
            auto end = rest.find("*/");
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        } else {
            return false;
        }
    }
    return true;
}

bool isSymbolicLink(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
}

/// The path SQLite is given for a database file: its folder resolved (a
/// data folder may live behind a link, which is the user's own setup),
/// the file name kept, so that SQLite's refusal of links applies to the
/// database file alone. Names SQLite treats specially pass unchanged.
std::string openingPath(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return path;
    const std::filesystem::path given(path);
    std::error_code failed;
    const auto folder = std::filesystem::canonical(given.parent_path().empty() ? "." : given.parent_path(), failed);
    if (failed || !given.has_filename()) return path;
    return (folder / given.filename()).string();
}

/// Refuses a database whose file, rollback journal, write-ahead log or
/// shared-memory file is a symbolic link: SQLite would otherwise create or
/// write them wherever the link points. SQLite itself refuses to follow
/// such links too (SQLITE_OPEN_NOFOLLOW and O_NOFOLLOW); this check only
/// gives the refusal a clear message before it tries.
void refuseLinkedFiles(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (isSymbolicLink(path + suffix)) {
            throw SQLiteError(SQLITE_CANTOPEN_SYMLINK,
                              "the database file " + path + suffix + " is a symbolic link, which is never followed");
        }
    }
}

} // namespace

Database::Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

std::unique_ptr<Database> Database::open(const std::string& path, const Options& options) {
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (options.readOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (options.create) flags |= SQLITE_OPEN_CREATE;
    }
    const std::string resolved = openingPath(path);
    refuseLinkedFiles(resolved);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(resolved.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw SQLiteError(code, message + " (" + path + ")");
    }
    std::unique_ptr<Database> database(new Database(db, path));
    sqlite3_extended_result_codes(db, 1);
    // String literals take single quotes only: a double-quoted word is always
    // an identifier, so a misspelt column never silently becomes text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    if (options.busyTimeoutSeconds) {
        sqlite3_busy_timeout(db, static_cast<int>(std::lround(*options.busyTimeoutSeconds * 1000.0)));
    }
    // Outside any transaction, where the pragma takes effect.
    database->execute(options.foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
    return database;
}

Database::~Database() {
    if (db_ == nullptr) return;
    for (auto& [sql, entry] : cache_) sqlite3_finalize(entry->stmt);
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Database::ensureOpen() const {
    if (db_ == nullptr) throw SQLiteError(SQLITE_MISUSE, "Connection is closed");
}

void Database::throwLastError(std::string_view sql) const {
    throw SQLiteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), std::string(sql));
}

void Database::execute(std::string_view sql) {
    ensureOpen();
    std::string text(sql);
    const char* cursor = text.c_str();
    const char* end = cursor + text.size();
    while (cursor < end && !isBlankSQL(cursor)) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, cursor, static_cast<int>(end - cursor), &stmt, &tail);
        if (rc != SQLITE_OK) throwLastError(std::string_view(cursor, static_cast<std::size_t>(end - cursor)));
        if (stmt == nullptr) break;  // only a comment or white space was left
        Statement statement(db_, stmt, std::string(cursor, static_cast<std::size_t>(tail - cursor)));
        statement.execute();
        cursor = tail;
    }
}

void Database::execute(std::string_view sql, const StatementArguments& arguments) {
    Statement statement = cachedStatement(sql);
    statement.execute(arguments);
}

Statement Database::prepare(std::string_view sql) {
    ensureOpen();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) throwLastError(sql);
    if (stmt == nullptr) throw SQLiteError(SQLITE_MISUSE, "no statement in SQL text", std::string(sql));
    Statement statement(db_, stmt, std::string(sql));
    if (tail != nullptr && !isBlankSQL(std::string(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail)).c_str())) {
        throw SQLiteError(SQLITE_MISUSE, "more than one statement in SQL text", std::string(sql));
    }
    return statement;
}

Statement Database::cachedStatement(std::string_view sql) {
    ensureOpen();
    std::string key(sql);
    if (auto it = cache_.find(key); it != cache_.end()) {
        if (it->second->inUse) return prepare(sql);
        return Statement(db_, it->second, std::move(key));
    }
    Statement fresh = prepare(sql);
    if (cache_.size() >= kStatementCacheLimit) dropIdleCachedStatements();
    auto entry = std::make_shared<detail::CachedStatement>();
    entry->stmt = std::exchange(fresh.stmt_, nullptr);
    cache_.emplace(key, entry);
    return Statement(db_, std::move(entry), std::move(key));
}

void Database::dropIdleCachedStatements() noexcept {
    // Entries lent out stay until handed back.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (!it->second->inUse) {
            sqlite3_finalize(it->second->stmt);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

void Database::forEachRow(std::string_view sql, const StatementArguments& arguments,
                          const std::function<void(const Row&)>& visit) {
    Statement statement = cachedStatement(sql);
    statement.bind(arguments);
    while (statement.step()) visit(statement.row());
    statement.reset();
}

std::optional<DatabaseValue> Database::fetchValue(std::string_view sql, const StatementArguments& arguments) {
    return fetchOne(sql, arguments, [](const Row& row) { return row.value(0); });
}

std::vector<std::string> Database::fetchTexts(std::string_view sql, const StatementArguments& arguments) {
    std::vector<std::string> out;
    forEachRow(sql, arguments, [&](const Row& row) {
        if (auto text = row.optionalTextAt(0)) out.push_back(std::move(*text));
    });
    return out;
}

std::int64_t Database::fetchInt64(std::string_view sql, const StatementArguments& arguments) {
    auto value = fetchOne(sql, arguments, [](const Row& row) { return row.optionalInt64At(0); });
    return value && *value ? **value : 0;
}

std::int64_t Database::changes() const {
    ensureOpen();
    return sqlite3_changes64(db_);
}

std::int64_t Database::lastInsertedRowID() const {
    ensureOpen();
    return sqlite3_last_insert_rowid(db_);
}

bool Database::isInsideTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

void Database::beginTransaction(TransactionKind kind) {
    switch (kind) {
    case TransactionKind::deferred: execute("BEGIN DEFERRED TRANSACTION"); break;
    case TransactionKind::immediate: execute("BEGIN IMMEDIATE TRANSACTION"); break;
    case TransactionKind::exclusive: execute("BEGIN EXCLUSIVE TRANSACTION"); break;
    }
}

void Database::commit() { execute("COMMIT TRANSACTION"); }

void Database::rollback() noexcept {
    if (!isInsideTransaction()) return;
    sqlite3_exec(db_, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
}

void Database::inTransaction(TransactionKind kind, const std::function<void()>& body) {
    beginTransaction(kind);
    try {
        body();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

bool Database::tableExists(std::string_view table) {
    return fetchValue("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                      {table})
        .has_value();
}

std::vector<std::string> Database::columnNames(std::string_view table) {
    std::vector<std::string> names;
    forEachRow("SELECT name FROM pragma_table_info(?)", {table}, [&](const Row& row) {
        if (auto name = row.optionalTextAt(0)) names.push_back(std::move(*name));
    });
    return names;
}

void Database::checkpoint(CheckpointMode mode, const std::string& schema) {
    ensureOpen();
    int sqliteMode = SQLITE_CHECKPOINT_PASSIVE;
    switch (mode) {
    case CheckpointMode::passive: sqliteMode = SQLITE_CHECKPOINT_PASSIVE; break;
    case CheckpointMode::full: sqliteMode = SQLITE_CHECKPOINT_FULL; break;
    case CheckpointMode::restart: sqliteMode = SQLITE_CHECKPOINT_RESTART; break;
    case CheckpointMode::truncate: sqliteMode = SQLITE_CHECKPOINT_TRUNCATE; break;
    }
    const int rc = sqlite3_wal_checkpoint_v2(db_, schema.c_str(), sqliteMode, nullptr, nullptr);
    if (rc != SQLITE_OK) throwLastError("checkpoint of " + schema);
}

void Database::close() {
    if (db_ == nullptr) return;
    dropIdleCachedStatements();
    if (sqlite3_close(db_) != SQLITE_OK) throwLastError("close");
    db_ = nullptr;
}

// ---------------------------------------------------------------------------
// Change tracking

namespace {

void onUpdate(void* context, int, const char*, const char* table, sqlite3_int64) {
    auto* tracking = static_cast<detail::ChangeTracking*>(context);
    if (table == nullptr || (!tracking->pending.empty() && tracking->lastPending == table)) return;
    tracking->pending.insert(lowercasedASCII(table));
    tracking->lastPending = table;
}

int onCommit(void* context) {
    auto* tracking = static_cast<detail::ChangeTracking*>(context);
    tracking->committed.merge(tracking->pending);
    tracking->pending.clear();
    return 0;
}

void onRollback(void* context) { static_cast<detail::ChangeTracking*>(context)->pending.clear(); }

int authorize(void* context, int action, const char* table, const char*, const char*, const char*) {
    // A DELETE without WHERE empties a table without visiting its rows, and
    // the update hook would not see it. Ignoring the action keeps the
    // statement but makes SQLite delete row by row.
    //
    // A DROP asks for a delete too: of the schema table, then the drop
    // itself, then a delete of the dropped table or view, and an ignored
    // answer to any of them skips the whole DROP without an error. So the
    // delete that directly follows a drop of the same name is allowed, as
    // are deletes of SQLite's own tables.
    auto& pendingDrop = static_cast<detail::ChangeTracking*>(context)->pendingDrop;
    const std::string_view name = table != nullptr ? std::string_view(table) : std::string_view();
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
        pendingDrop = name;
        return SQLITE_OK;
    case SQLITE_DELETE: {
        const bool ofTheDrop = !pendingDrop.empty() && pendingDrop == name;
        pendingDrop.clear();
        if (ofTheDrop || table == nullptr || name.rfind("sqlite_", 0) == 0) return SQLITE_OK;
        return SQLITE_IGNORE;
    }
    default:
        pendingDrop.clear();
        return SQLITE_OK;
    }
}

} // namespace

void Database::enableChangeTracking() {
    ensureOpen();
    if (tracking_) return;
    tracking_ = std::make_unique<detail::ChangeTracking>();
    sqlite3_update_hook(db_, onUpdate, tracking_.get());
    sqlite3_commit_hook(db_, onCommit, tracking_.get());
    sqlite3_rollback_hook(db_, onRollback, tracking_.get());
    sqlite3_set_authorizer(db_, authorize, tracking_.get());
}

std::set<std::string> Database::takeCommittedChanges() {
    if (!tracking_) return {};
    return std::exchange(tracking_->committed, {});
}

} // namespace vesk::memory
