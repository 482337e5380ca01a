#pragma once

// How a stored record becomes a table row and a row becomes a record.
//
// - Column names are the record's field names converted from lower camel
//   case to snake case (`appBundleId` -> `app_bundle_id`); rows are decoded
//   by column name, so extra columns are ignored and order does not matter.
// - Texts are TEXT, 64-bit integers (every time) INTEGER, doubles REAL,
//   Booleans INTEGER 1 or 0 (any non-zero reads as true), enumerations TEXT
//   holding the stored name (an unknown name fails the read), absent
//   optionals NULL, written explicitly.
// - Lists of texts are compact JSON with sorted keys and "/" written as "\/";
//   an empty list is [] and never NULL.
// - Insert writes every column under the default conflict policy (an existing
//   key fails with a constraint error); update sets every column by primary
//   key and fails with RecordNotFoundError when no row has it; save updates,
//   and inserts only when no row had the key.
//
// Each record type has a `RecordMapping<Record>` specialisation naming its
// table and primary key and encoding and decoding its fields.

#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseValue.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/SQLite/Statement.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::memory {

/// `appBundleId` -> `app_bundle_id`: each upper-case ASCII letter starts a
/// new word; the words are lower-cased and joined with "_".
std::string snakeCaseColumn(std::string_view fieldName);

/// The text of a list field: compact JSON array, "/" escaped.
std::string encodeTextList(const std::vector<std::string>& values);

/// The column values of one record, in field order.
class ColumnValues {
public:
    /// Adds the value of the field named `fieldName` (its column is the
    /// snake-case form).
    void add(std::string_view fieldName, DatabaseValue value);
    void addTextList(std::string_view fieldName, const std::vector<std::string>& values) {
        add(fieldName, encodeTextList(values));
    }

    const std::vector<std::string>& columns() const { return columns_; }
    const StatementArguments& values() const { return values_; }
    StatementArguments& values() { return values_; }

private:
    std::vector<std::string> columns_;
    StatementArguments values_;
};

/// A row read by field name, with the mapping's decoding rules; every error
/// is a DatabaseDecodingError naming the column.
class RecordRow {
public:
    explicit RecordRow(const Row& row) : row_(row) {}

    std::string text(std::string_view field) const;
    std::optional<std::string> optionalText(std::string_view field) const;
    std::int64_t int64(std::string_view field) const;
    std::optional<std::int64_t> optionalInt64(std::string_view field) const;
    double real(std::string_view field) const;
    bool boolean(std::string_view field) const;
    std::vector<std::string> textList(std::string_view field) const;
    /// Whether the row has the field's column at all.
    bool has(std::string_view field) const;

    /// An enumeration stored by name, read with `fromString(raw)`.
    template <class FromString>
    auto enumeration(std::string_view field, FromString fromString) const
        -> std::decay_t<decltype(*fromString(std::string_view{}))> {
        const std::string raw = text(field);
        if (auto value = fromString(raw)) return *value;
        throw DatabaseDecodingError(snakeCaseColumn(field), "unknown value \"" + raw + "\"");
    }

    template <class FromString>
    auto optionalEnumeration(std::string_view field, FromString fromString) const
        -> std::optional<std::decay_t<decltype(*fromString(std::string_view{}))>> {
        auto raw = optionalText(field);
        if (!raw) return std::nullopt;
        if (auto value = fromString(*raw)) return *value;
        throw DatabaseDecodingError(snakeCaseColumn(field), "unknown value \"" + *raw + "\"");
    }

    const Row& row() const { return row_; }

private:
    const Row& row_;
};

template <class Record>
struct RecordMapping;

namespace detail {

/// The "INSERT INTO t (a, b) VALUES (?, ?)" and "UPDATE t SET a = ?, b = ?
/// WHERE k = ?" texts of a record type, built once from its columns.
struct RecordStatements {
    std::string insert;
    std::string update;
};
RecordStatements makeRecordStatements(std::string_view table, std::string_view primaryKeyColumn,
                                      const std::vector<std::string>& columns);
std::string describeKey(std::string_view primaryKeyColumn, const DatabaseValue& key);

template <class Record>
const RecordStatements& recordStatements(const ColumnValues& values) {
    using M = RecordMapping<Record>;
    static const RecordStatements statements =
        makeRecordStatements(M::kTable, snakeCaseColumn(M::kPrimaryKey), values.columns());
    return statements;
}

template <class Record>
ColumnValues encodeRecord(const Record& record) {
    ColumnValues values;
    RecordMapping<Record>::encode(record, values);
    return values;
}

} // namespace detail

/// Decodes a row of `Record`'s table.
template <class Record>
Record decodeRecord(const Row& row) {
    return RecordMapping<Record>::decode(RecordRow(row));
}

/// INSERT of every column; a row with the same key fails with SQLite's
/// constraint error.
template <class Record>
void insertRecord(Database& db, const Record& record) {
    ColumnValues values = detail::encodeRecord(record);
    db.execute(detail::recordStatements<Record>(values).insert, values.values());
}

/// UPDATE of every column by primary key; RecordNotFoundError when no row has
/// the key.
template <class Record>
void updateRecord(Database& db, const Record& record) {
    using M = RecordMapping<Record>;
    ColumnValues values = detail::encodeRecord(record);
    const auto& statements = detail::recordStatements<Record>(values);
    DatabaseValue key = M::primaryKey(record);
    values.values().push_back(key);
    db.execute(statements.update, values.values());
    if (db.changes() == 0) {
        throw RecordNotFoundError(std::string(M::kTable), detail::describeKey(snakeCaseColumn(M::kPrimaryKey), key));
    }
}

/// Update-or-insert: the update, and the insert only when no row had the key.
template <class Record>
void saveRecord(Database& db, const Record& record) {
    using M = RecordMapping<Record>;
    ColumnValues values = detail::encodeRecord(record);
    const auto& statements = detail::recordStatements<Record>(values);
    StatementArguments updateArguments = values.values();
    updateArguments.push_back(M::primaryKey(record));
    db.execute(statements.update, updateArguments);
    if (db.changes() == 0) db.execute(statements.insert, values.values());
}

/// DELETE by primary key; whether a row was deleted.
template <class Record>
bool deleteRecord(Database& db, const DatabaseValue& key) {
    using M = RecordMapping<Record>;
    db.execute("DELETE FROM " + std::string(M::kTable) + " WHERE " + snakeCaseColumn(M::kPrimaryKey) + " = ?",
               {key});
    return db.changes() > 0;
}

/// The record with that primary key, or nothing.
template <class Record>
std::optional<Record> fetchRecord(Database& db, const DatabaseValue& key) {
    using M = RecordMapping<Record>;
    return db.fetchOne("SELECT * FROM " + std::string(M::kTable) + " WHERE " + snakeCaseColumn(M::kPrimaryKey) +
                           " = ?",
                       {key}, decodeRecord<Record>);
}

/// "SELECT * FROM <table> " followed by `clauses` (conditions, order,
/// limit), every row decoded.
template <class Record>
std::vector<Record> fetchRecords(Database& db, std::string_view clauses = {}, const StatementArguments& arguments = {}) {
    using M = RecordMapping<Record>;
    std::string sql = "SELECT * FROM " + std::string(M::kTable);
    if (!clauses.empty()) {
        sql += ' ';
        sql += clauses;
    }
    return db.fetchAll(sql, arguments, decodeRecord<Record>);
}

} // namespace vesk::memory
