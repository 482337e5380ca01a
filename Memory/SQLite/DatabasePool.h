#pragma once

#include "Memory/SQLite/DatabaseWriter.h"
#include "Memory/SQLite/ReadGate.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk::memory {

/// A database file in write-ahead-log mode with one writer connection and up
/// to `maximumReaderCount` read-only reader connections, opened on demand.
/// Writes run strictly one after another on the writer; reads run in
/// parallel with each other and with the write, each on its own reader in
/// one read transaction.
class DatabasePool final : public DatabaseWriter {
public:
    struct Configuration {
        bool foreignKeys = true;
        /// How long the writer waits for a lock held by another process.
        double writerBusyTimeoutSeconds = 3.0;
        /// How long a reader waits.
        double readerBusyTimeoutSeconds = 10.0;
        int maximumReaderCount = 5;
    };

    /// Opens (creating when missing) the file at `path`, switches it to WAL
    /// and synchronous NORMAL on the writer and checks that SQLite reports
    /// "wal". Throws SQLiteError when opening fails, and an error naming the
    /// path when the journal mode cannot be switched.
    static std::shared_ptr<DatabasePool> open(const std::string& path, const Configuration& configuration);

    ~DatabasePool() override;

    DatabaseObservation observe(std::vector<std::string> tables, ObserverRegistry::Callback onChange) override;
    void close() override;
    const std::string& path() const override { return path_; }

    /// Reader connections opened so far (at most maximumReaderCount).
    int openReaderCount() const;

protected:
    void access(AccessKind kind, const std::function<void(Database&)>& body) override;

private:
    DatabasePool(std::string path, Configuration configuration, std::unique_ptr<Database> writer);

    void writeAccess(AccessKind kind, const std::function<void(Database&)>& body);
    void readAccess(const std::function<void(Database&)>& body);
    std::unique_ptr<Database> acquireReader();
    void releaseReader(std::unique_ptr<Database> reader);

    const std::string path_;
    const Configuration configuration_;

    std::mutex writerMutex_;
    std::unique_ptr<Database> writer_;

    /// Reads pass it together; a barrier write passes it alone.
    ReadGate readGate_;

    mutable std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<std::unique_ptr<Database>> idleReaders_;
    int openReaders_ = 0;

    std::atomic<bool> closed_{false};
    std::shared_ptr<ObserverRegistry> observers_ = std::make_shared<ObserverRegistry>();
};

} // namespace vesk::memory
