#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

SQLiteMemoryStore::SQLiteMemoryStore(std::shared_ptr<DatabaseWriter> writer, std::shared_ptr<const Clock> clock)
    : writer_(std::move(writer)), clock_(std::move(clock)) {}

std::int64_t SQLiteMemoryStore::nowMillis() const { return clock_->now().unixMillis(); }

void SQLiteMemoryStore::closeForErasure() { writer_->close(); }

} // namespace vesk::memory
