#pragma once

// How a stored record becomes a table row and a row becomes a record, from
// the record's one field list (Base/Json/Fields.h).
//
// - Column names are the record's field names converted from lower camel
//   case to snake case (`appBundleId` -> `app_bundle_id`), in field order;
//   rows are decoded by column name, so extra columns are ignored and order
//   does not matter.
// - Texts are TEXT, 64-bit integers (every time) INTEGER, doubles REAL,
//   Booleans INTEGER 1 or 0 (any non-zero reads as true), enumerations TEXT
//   holding the stored name (an unknown name fails the read), absent
//   optionals NULL, written explicitly. A field with its own coder stores its
//   coder's column; a value the coder does not know fails the read.
// - Lists of texts are compact JSON with sorted keys and "/" written as "\/";
//   an empty list is [] and never NULL.
// - A required field's NULL fails the read; an optional's reads as absent; a
//   defaulted field's as the default. A field whose column was added later
//   keeps the record's default when the row lacks the column.
// - Insert writes every column under the default conflict policy (an existing
//   key fails with a constraint error); update sets every column by primary
//   key and fails with RecordNotFoundError when no row has it; save updates,
//   and inserts only when no row had the key.
//
// Each stored record type names its table and primary key field with a
// `kRecordTable<Record>` specialisation; RecordMapping<Record> does the rest.

#include "Base/Json/Fields.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseValue.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/SQLite/Statement.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
    std::optional<double> optionalReal(std::string_view field) const;
    bool boolean(std::string_view field) const;
    std::optional<bool> optionalBoolean(std::string_view field) const;
    std::vector<std::string> textList(std::string_view field) const;
    /// Whether the row has the field's column at all.
    bool has(std::string_view field) const;

    const Row& row() const { return row_; }

private:
    const Row& row_;
};

/// Where a record type is stored: its table and the name of the field that
/// is its primary key.
struct RecordTable {
    std::string_view table;
    std::string_view primaryKey;
};

/// Specialised for every stored record type:
/// `template <> inline constexpr RecordTable kRecordTable<Moment>{"moments", "id"};`
template <class Record>
inline constexpr RecordTable kRecordTable{};

namespace detail {

template <class T>
constexpr bool kIsOptional = json::detail::OptionalValue<T>::isOptional;

/// The column value of one field value, by its field's coder.
template <class Coder, class T>
DatabaseValue columnValue(const Coder& coder, const T& value) {
    if constexpr (!std::is_same_v<Coder, json::PlainCoder>) {
        return DatabaseValue(coder.toColumn(value));
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return encodeTextList(value);
    } else {
        return DatabaseValue(value);
    }
}

/// The column value of field `f` of `record`; NULL for an absent optional.
template <class F, class Record>
DatabaseValue fieldColumn(const F& f, const Record& record) {
    const auto& value = record.*(f.member);
    if constexpr (kIsOptional<std::decay_t<decltype(value)>>) {
        return value ? columnValue(f.coder, *value) : DatabaseValue();
    } else {
        return columnValue(f.coder, value);
    }
}

/// The column of `field` as a T, NULL reading as nothing.
template <class T>
std::optional<T> readColumn(const RecordRow& row, std::string_view field) {
    if constexpr (std::is_same_v<T, std::string>) {
        return row.optionalText(field);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return row.optionalInt64(field);
    } else if constexpr (std::is_same_v<T, double>) {
        return row.optionalReal(field);
    } else if constexpr (std::is_same_v<T, bool>) {
        return row.optionalBoolean(field);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (row.row().isNull(snakeCaseColumn(field))) return std::nullopt;
        return row.textList(field);
    } else {
        static_assert(sizeof(T) == 0, "no column type for this field; give the field a coder");
    }
}

/// The column of `field` as a T; NULL fails the read.
template <class T>
T requireColumn(const RecordRow& row, std::string_view field) {
    if constexpr (std::is_same_v<T, std::string>) {
        return row.text(field);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return row.int64(field);
    } else if constexpr (std::is_same_v<T, double>) {
        return row.real(field);
    } else if constexpr (std::is_same_v<T, bool>) {
        return row.boolean(field);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return row.textList(field);
    } else {
        static_assert(sizeof(T) == 0, "no column type for this field; give the field a coder");
    }
}

[[noreturn]] void throwUnknownColumnValue(std::string_view field, const DatabaseValue& raw);

/// The value a coder makes of a stored column; DatabaseDecodingError
/// ("unknown value ...") when the coder knows none.
template <class T, class Coder, class Column>
T fromColumnValue(const Coder& coder, const Column& raw, std::string_view field) {
    if (auto value = coder.fromColumn(raw)) return *value;
    throwUnknownColumnValue(field, DatabaseValue(raw));
}

/// Field `f` of a row as its value type: `require` (NULL fails) or nothing
/// for NULL.
template <class F>
auto readField(const F& f, const RecordRow& row, bool require) -> std::optional<typename F::ValueType> {
    using T = typename F::ValueType;
    if constexpr (std::is_same_v<std::decay_t<decltype(f.coder)>, json::PlainCoder>) {
        if (require) return requireColumn<T>(row, f.name);
        return readColumn<T>(row, f.name);
    } else {
        using Column = typename std::decay_t<decltype(f.coder)>::Column;
        if (require) return fromColumnValue<T>(f.coder, requireColumn<Column>(row, f.name), f.name);
        auto raw = readColumn<Column>(row, f.name);
        if (!raw) return std::nullopt;
        return fromColumnValue<T>(f.coder, *raw, f.name);
    }
}

template <class F, class Record>
void decodeField(const F& f, const RecordRow& row, Record& record) {
    if (f.columnMayBeMissing && !row.has(f.name)) return;
    auto& target = record.*(f.member);
    if constexpr (kIsOptional<std::decay_t<decltype(target)>>) {
        target = readField(f, row, false);
    } else if (f.presence == json::Presence::defaulted) {
        target = readField(f, row, false).value_or(typename F::ValueType{});
    } else {
        target = *readField(f, row, true);
    }
}

} // namespace detail

/// The row mapping of a stored record type, made from its field list and
/// its kRecordTable entry.
template <class Record>
struct RecordMapping {
    static_assert(!kRecordTable<Record>.table.empty(), "the record type has no kRecordTable entry");
    static constexpr std::string_view kTable = kRecordTable<Record>.table;
    /// The primary key's field name.
    static constexpr std::string_view kPrimaryKey = kRecordTable<Record>.primaryKey;

    static DatabaseValue primaryKey(const Record& record) {
        DatabaseValue key;
        json::forEachField<Record>([&](const auto& f) {
            if (f.name == kPrimaryKey) key = detail::fieldColumn(f, record);
        });
        return key;
    }

    static void encode(const Record& record, ColumnValues& values) {
        json::forEachField<Record>([&](const auto& f) { values.add(f.name, detail::fieldColumn(f, record)); });
    }

    static Record decode(const RecordRow& row) {
        Record record;
        json::forEachField<Record>([&](const auto& f) { detail::decodeField(f, row, record); });
        return record;
    }
};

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
/// The single-row INSERT text `insert` ("... VALUES (?, ?)") with its row of
/// placeholders repeated for `rows` rows.
std::string multiRowInsert(const std::string& insert, std::size_t rows);
/// The most rows one multi-row INSERT of `columns` columns carries: a power
/// of two, so that a few statement texts serve every batch size.
std::size_t multiRowInsertLimit(std::size_t columns);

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

/// INSERT of every column of each record, in order, as multi-row statements:
/// the same rows, row ids and trigger work as one `insertRecord` per record,
/// with far fewer statements. A row with an existing key (or a key repeated
/// in `records`) fails with SQLite's constraint error; the caller's
/// transaction then holds none of them once rolled back.
template <class Record>
void insertRecords(Database& db, const std::vector<Record>& records) {
    if (records.empty()) return;
    // The columns (and the statement text) once; then only values per row.
    const ColumnValues first = detail::encodeRecord(records.front());
    const std::string& insert = detail::recordStatements<Record>(first).insert;
    const std::size_t columns = first.columns().size();
    const std::size_t limit = detail::multiRowInsertLimit(columns);
    std::size_t done = 0;
    StatementArguments arguments;
    while (done < records.size()) {
        // The largest power of two that fits what is left, up to the limit.
        std::size_t rows = limit;
        while (rows > records.size() - done) rows /= 2;
        arguments.clear();
        arguments.reserve(rows * columns);
        for (std::size_t r = done; r < done + rows; ++r) {
            json::forEachField<Record>(
                [&](const auto& f) { arguments.push_back(detail::fieldColumn(f, records[r])); });
        }
        db.execute(rows == 1 ? insert : detail::multiRowInsert(insert, rows), arguments);
        done += rows;
    }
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
