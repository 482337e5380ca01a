#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

SQLiteMemoryStore::SQLiteMemoryStore(std::shared_ptr<DatabaseWriter> writer, std::shared_ptr<const Clock> clock)
    : writer_(std::move(writer)), clock_(std::move(clock)) {
    // Each committed write to the vectors is followed on its own, on the
    // writing thread, once the index is in use.
    std::weak_ptr<CardVectorIndex> index = cardVectors_;
    std::weak_ptr<DatabaseWriter> database = writer_;
    cardVectorsObservation_ = writer_->observe({"card_vectors"}, [index, database](const std::set<std::string>&) {
        auto alive = index.lock();
        if (!alive) return;
        alive->invalidate();
        auto writer = database.lock();
        if (writer && alive->isLoaded()) writer->read([&](Database& db) { alive->follow(db); });
    });
}

std::int64_t SQLiteMemoryStore::nowMillis() const { return clock_->now().unixMillis(); }

void SQLiteMemoryStore::closeForErasure() { writer_->close(); }

} // namespace vesk::memory
