#pragma once

#include "Memory/SQLite/DatabaseWriter.h"

#include <memory>
#include <mutex>
#include <string>

namespace vesk::memory {

/// A database on one connection: every access, read or write, runs on it one
/// after another. Used for the in-memory database and for copies of the
/// memory database file opened with the default configuration.
class DatabaseQueue final : public DatabaseWriter {
public:
    /// Opens (creating when missing) the file at `path`, or ":memory:" for a
    /// new unnamed in-memory database.
    static std::shared_ptr<DatabaseQueue> open(const std::string& path, const Database::Options& options = {});

    DatabaseObservation observe(std::vector<std::string> tables, ObserverRegistry::Callback onChange) override;
    void close() override;
    const std::string& path() const override { return path_; }

protected:
    void access(AccessKind kind, const std::function<void(Database&)>& body) override;

private:
    DatabaseQueue(std::string path, std::unique_ptr<Database> db);

    const std::string path_;
    std::mutex mutex_;
    std::unique_ptr<Database> db_;
    bool closed_ = false;
    std::shared_ptr<ObserverRegistry> observers_ = std::make_shared<ObserverRegistry>();
};

} // namespace vesk::memory
