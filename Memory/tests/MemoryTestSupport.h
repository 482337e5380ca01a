#pragma once

// Helpers shared by the memory tests: a fresh temporary folder, records with
// every field set, and raw SQL reads.

#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseWriter.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace vesk::memory::testing {

/// A new empty folder, removed with everything in it at the end of the scope.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-memory-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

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
