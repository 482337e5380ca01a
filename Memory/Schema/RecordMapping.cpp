#include "Memory/Schema/RecordMapping.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

namespace vesk::memory {

std::string snakeCaseColumn(std::string_view fieldName) {
    std::string out;
    out.reserve(fieldName.size() + 4);
    for (char c : fieldName) {
        if (c >= 'A' && c <= 'Z') {
            if (!out.empty()) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

std::string encodeTextList(const std::vector<std::string>& values) {
    return json::write(json::Value(values), json::WriteOptions::canonical());
}

void ColumnValues::add(std::string_view fieldName, DatabaseValue value) {
    columns_.push_back(snakeCaseColumn(fieldName));
    values_.push_back(std::move(value));
}

std::string RecordRow::text(std::string_view field) const { return row_.text(snakeCaseColumn(field)); }

std::optional<std::string> RecordRow::optionalText(std::string_view field) const {
    return row_.optionalText(snakeCaseColumn(field));
}

std::int64_t RecordRow::int64(std::string_view field) const { return row_.int64(snakeCaseColumn(field)); }

std::optional<std::int64_t> RecordRow::optionalInt64(std::string_view field) const {
    return row_.optionalInt64(snakeCaseColumn(field));
}

double RecordRow::real(std::string_view field) const { return row_.real(snakeCaseColumn(field)); }

std::optional<double> RecordRow::optionalReal(std::string_view field) const {
    return row_.optionalReal(snakeCaseColumn(field));
}

bool RecordRow::boolean(std::string_view field) const { return row_.boolean(snakeCaseColumn(field)); }

std::optional<bool> RecordRow::optionalBoolean(std::string_view field) const {
    return row_.optionalBoolean(snakeCaseColumn(field));
}

bool RecordRow::has(std::string_view field) const { return row_.hasColumn(snakeCaseColumn(field)); }

std::vector<std::string> RecordRow::textList(std::string_view field) const {
    const std::string column = snakeCaseColumn(field);
    const std::string text = row_.text(column);
    try {
        return json::decode<std::vector<std::string>>(json::parse(text));
    } catch (const json::JsonError& e) {
        throw DatabaseDecodingError(column, std::string("not a JSON array of texts: ") + e.what());
    }
}

namespace detail {

void throwUnknownColumnValue(std::string_view field, const DatabaseValue& raw) {
    std::string value;
    if (const auto* text = raw.text()) {
        value = "\"" + *text + "\"";
    } else if (const auto* number = raw.int64()) {
        value = std::to_string(*number);
    } else if (const auto* real = raw.real()) {
        value = json::formatDouble(*real);
    }
    throw DatabaseDecodingError(snakeCaseColumn(field), "unknown value " + value);
}

RecordStatements makeRecordStatements(std::string_view table, std::string_view primaryKeyColumn,
                                      const std::vector<std::string>& columns) {
    std::string names;
    std::string placeholders;
    std::string assignments;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            names += ", ";
            placeholders += ", ";
            assignments += ", ";
        }
        names += columns[i];
        placeholders += '?';
        assignments += columns[i] + " = ?";
    }
    RecordStatements statements;
    statements.insert = "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + placeholders + ")";
    statements.update =
        "UPDATE " + std::string(table) + " SET " + assignments + " WHERE " + std::string(primaryKeyColumn) + " = ?";
    return statements;
}

std::string multiRowInsert(const std::string& insert, std::size_t rows) {
    const std::size_t tuple = insert.rfind(" VALUES (");
    const std::string row = insert.substr(tuple + 8);
    std::string text = insert;
    text.reserve(insert.size() + (rows - 1) * (row.size() + 2));
    for (std::size_t i = 1; i < rows; ++i) {
        text += ", ";
        text += row;
    }
    return text;
}

std::size_t multiRowInsertLimit(std::size_t columns) {
    // SQLite's default bound on the placeholders of one statement is 32766.
    // Longer statements mean fewer flushes of the full-text index (a capture
    // batch of 500 moments goes in as six statements); powers of two keep the
    // number of cached statement texts small.
    std::size_t rows = 512;
    while (rows > 1 && rows * columns > 32766) rows /= 2;
    return rows;
}

std::string describeKey(std::string_view primaryKeyColumn, const DatabaseValue& key) {
    std::string value;
    if (const auto* text = key.text()) {
        value = "\"" + *text + "\"";
    } else if (const auto* number = key.int64()) {
        value = std::to_string(*number);
    } else {
        value = "NULL";
    }
    return "[" + std::string(primaryKeyColumn) + ":" + value + "]";
}

} // namespace detail

} // namespace vesk::memory
