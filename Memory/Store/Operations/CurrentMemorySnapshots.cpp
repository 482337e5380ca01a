// A live view of what the user's memory currently holds, for the memory
// dashboard: the current cards and the active profile facts, read again
// after every commit that touches the tables they come from, and delivered
// only when they changed.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <mutex>

namespace vesk::memory {

using namespace kit;

namespace {

using SnapshotStream = AsyncStream<CurrentMemorySnapshot>;

/// One observation: the stream it feeds, the database registration, and the
/// last snapshot it delivered.
struct SnapshotObserver {
    SnapshotStream::Continuation continuation;
    std::function<CurrentMemorySnapshot()> fetch;

    /// Held across fetch, comparison and yield, so a snapshot read earlier is
    /// never delivered after one read later.
    std::mutex emitting;
    std::optional<CurrentMemorySnapshot> last;
    bool ended = false;

    std::mutex registration;
    DatabaseObservation observation;

    explicit SnapshotObserver(SnapshotStream::Continuation c) : continuation(std::move(c)) {}

    void emit() {
        std::lock_guard lock(emitting);
        if (ended) return;
        std::exception_ptr error;
        try {
            CurrentMemorySnapshot snapshot = fetch();
            if (last && *last == snapshot) return;
            last = snapshot;
            continuation.yield(std::move(snapshot));
            return;
        } catch (...) {
            error = std::current_exception();
        }
        // Handed over after the catch block, so the exception is never freed
        // here behind the reader's back.
        ended = true;
        continuation.finish(std::move(error));
    }

    void stop() {
        DatabaseObservation ending;
        {
            std::lock_guard lock(registration);
            ending = std::move(observation);
        }
        ending.cancel();
    }
};

/// The current cards of every known type and source, newest first.
std::vector<Card> snapshotCards(Database& db, std::int64_t now) {
    std::vector<std::string> types;
    for (auto type : kAllCardTypes) types.emplace_back(toString(type));
    StatementArguments arguments = textArguments(types);
    for (auto source : {"distiller", "user_explicit", "journal", "agent"}) arguments.emplace_back(source);
    return fetchRecords<Card>(db,
                                        "WHERE type IN (" + placeholders(types.size()) +
                                            ") AND source IN (?,?,?,?) AND deleted_at IS NULL AND superseded_by IS "
                                            "NULL AND " +
                                            SQLiteMemoryStore::currentCardEvidenceSQL(now) +
                                            " ORDER BY created_at DESC, id DESC",
                                        arguments);
}

} // namespace

AsyncStream<CurrentMemorySnapshot> SQLiteMemoryStore::currentMemorySnapshots() {
    auto [stream, continuation] = SnapshotStream::makeStream(AsyncStreamBuffering::bufferingNewest(1));
    auto observer = std::make_shared<SnapshotObserver>(continuation);
    std::weak_ptr<DatabaseWriter> weakWriter = writer_;
    auto clock = clock_;
    observer->fetch = [weakWriter, clock]() {
        auto writer = weakWriter.lock();
        if (!writer) throw CancellationError();
        const std::int64_t now = clock->now().unixMillis();
        return writer->read([&](Database& db) {
            return CurrentMemorySnapshot{snapshotCards(db, now), activeProfileFacts(db, now)};
        });
    };

    std::weak_ptr<SnapshotObserver> weakObserver = observer;
    DatabaseObservation observation =
        writer_->observe({"cards", "profile_facts", "profile_fact_sources"}, [observer](const std::set<std::string>&) {
            observer->emit();
        });
    {
        std::lock_guard lock(observer->registration);
        observer->observation = std::move(observation);
    }
    // The registration keeps the observer alive; ending the stream drops it.
    continuation.onTermination([weakObserver](AsyncStreamTermination) {
        if (auto alive = weakObserver.lock()) alive->stop();
    });
    observer->emit();
    return std::move(stream);
}

} // namespace vesk::memory
