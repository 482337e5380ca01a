#pragma once

// Checks of a record's JSON coding against a description of its keys that a
// test writes out by hand, apart from the record's field list: which keys
// are required (missing, null or of another type fails the record, with the
// key in the error) and which optional (missing or null reads as absent).
// A record's exact bytes are pinned by its own golden texts; these checks
// pin how it reads everything else.

#include "Base/Json/Coding.h"
#include "Base/Json/Fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::json::testing {

enum class KeyRule {
    required,   ///< always written; missing, null or mistyped fails
    optional,   ///< written only when present; missing or null reads as absent
    defaulted,  ///< always written; missing or null reads as the default
};

struct KeyExpectation {
    std::string key;
    KeyRule rule;
};

inline KeyExpectation req(std::string key) { return {std::move(key), KeyRule::required}; }
inline KeyExpectation opt(std::string key) { return {std::move(key), KeyRule::optional}; }

/// A value of another JSON type than `value`'s.
inline Value mistyped(const Value& value) {
    if (value.is_string()) return 7;
    if (value.is_number()) return "7";
    if (value.is_boolean()) return 1;
    if (value.is_array()) return Value::object();
    return Value::array();
}

/// `full` and `minimal` write exactly `fullJson` and `minimalJson` with
/// `options`, and those texts read back as the records.
template <class Record>
void expectGoldenTexts(const Record& full, std::string_view fullJson, const Record& minimal,
                       std::string_view minimalJson, const WriteOptions& options = WriteOptions::canonical()) {
    const std::string fullWritten = write(Value(full), options);
    const std::string minimalWritten = write(Value(minimal), options);
    EXPECT_EQ(fullWritten, fullJson) << "written: " << fullWritten;
    EXPECT_EQ(minimalWritten, minimalJson) << "written: " << minimalWritten;
    EXPECT_EQ(decode<Record>(parse(fullJson)), full);
    EXPECT_EQ(decode<Record>(parse(minimalJson)), minimal);
}

template <class Record>
JsonError decodeFailure(const Value& input) {
    try {
        (void)decode<Record>(input);
    } catch (const JsonError& e) {
        return e;
    }
    ADD_FAILURE() << "decoded without error: " << input.dump();
    return JsonError(JsonError::Case::malformed, "none");
}

/// `full` (a record with every optional present) writes exactly `keys`, and
/// each key reads by its rule.
template <class Record>
void expectKeyRules(const Record& full, const std::vector<KeyExpectation>& keys) {
    using Case = JsonError::Case;
    const Value encoded = Value(full);
    std::set<std::string> written;
    for (const auto& item : encoded.items()) written.insert(item.key());
    std::set<std::string> listed;
    for (const KeyExpectation& entry : keys) listed.insert(entry.key);
    EXPECT_EQ(written, listed);

    for (const KeyExpectation& entry : keys) {
        SCOPED_TRACE(entry.key);
        Value missing = encoded;
        missing.erase(entry.key);
        Value null = encoded;
        null[entry.key] = nullptr;
        Value wrong = encoded;
        wrong[entry.key] = mistyped(encoded.at(entry.key));

        JsonError e = decodeFailure<Record>(wrong);
        EXPECT_EQ(e.errorCase(), Case::typeMismatch) << e.what();
        EXPECT_EQ(e.path(), entry.key);

        if (entry.rule == KeyRule::required) {
            e = decodeFailure<Record>(missing);
            EXPECT_EQ(e.errorCase(), Case::keyNotFound) << e.what();
            EXPECT_EQ(e.path(), "");
            EXPECT_EQ(e.description(), "No value associated with key \"" + entry.key + "\".");
            e = decodeFailure<Record>(null);
            EXPECT_EQ(e.errorCase(), Case::valueNotFound) << e.what();
            EXPECT_EQ(e.path(), entry.key);
        } else {
            for (const Value& input : {missing, null}) {
                const Value again = Value(decode<Record>(input));
                if (entry.rule == KeyRule::optional) {
                    EXPECT_EQ(again, missing);
                } else {
                    EXPECT_TRUE(again.contains(entry.key)) << "a defaulted key is always written";
                }
            }
        }
    }
    for (const Value& notAnObject : {Value::array(), Value("x"), Value(nullptr)}) {
        (void)decodeFailure<Record>(notAnObject);
    }
}

/// A value that `full` with `key` set to `value` must fail to read with.
struct RejectedValue {
    std::string key;
    Value value;
    JsonError::Case errorCase;
    /// Where the error names the failure ("usage.output", "entries[0].id").
    std::string path;
    std::string description;
};

/// Each row's value, put under its key in `full`'s JSON, fails the read as
/// the row says: raw values outside an enumeration, integers out of range or
/// not whole, errors of nested records.
template <class Record>
void expectRejectedValues(const Record& full, const std::vector<RejectedValue>& rows) {
    for (const RejectedValue& row : rows) {
        SCOPED_TRACE(row.key + " = " + row.value.dump());
        Value input = Value(full);
        input[row.key] = row.value;
        const JsonError e = decodeFailure<Record>(input);
        EXPECT_EQ(e.errorCase(), row.errorCase) << e.what();
        EXPECT_EQ(e.path(), row.path);
        EXPECT_EQ(e.description(), row.description);
    }
}

/// The record's field list names `keys`, in order, with their rules.
template <class Record>
void expectFieldList(const std::vector<KeyExpectation>& keys) {
    std::vector<std::pair<std::string, KeyRule>> listed;
    forEachField<Record>([&](const auto& f) {
        const KeyRule rule = f.presence == Presence::required   ? KeyRule::required
                             : f.presence == Presence::optional ? KeyRule::optional
                                                                : KeyRule::defaulted;
        listed.emplace_back(std::string(f.name), rule);
    });
    std::vector<std::pair<std::string, KeyRule>> specified;
    for (const KeyExpectation& entry : keys) specified.emplace_back(entry.key, entry.rule);
    EXPECT_EQ(listed, specified);
}

} // namespace vesk::json::testing
