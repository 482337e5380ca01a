#pragma once

// Helpers shared by the memory tests: the shared temporary folder and raw SQL
// reads.

#include "Base/tests/TestSupport.h"
#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseWriter.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace vesk::memory::testing {

using vesk::testing::TemporaryFolder;

/// The first column of the first row as text, read in one read access.
inline std::optional<std::string> readText(DatabaseWriter& writer, const std::string& sql,
                                           const StatementArguments& arguments = {}) {
    return writer.read([&](Database& db) -> std::optional<std::string> {
        auto value = db.fetchValue(sql, arguments);
        if (!value || value->isNull()) return std::nullopt;
        if (const auto* text = value->text()) return *text;
        if (const auto* number = value->int64()) return std::to_string(*number);
        return std::nullopt;
    });
}

inline std::int64_t readCount(DatabaseWriter& writer, const std::string& sql, const StatementArguments& arguments = {}) {
    return writer.read([&](Database& db) { return db.fetchInt64(sql, arguments); });
}

} // namespace vesk::memory::testing
