#include "Memory/Store/Operations/SourceFence.h"

#include "Base/Concurrency/Cancellation.h"
#include "Memory/Schema/RecordMappings.h"

namespace vesk::memory::ObservedSourceFence {

const TaskLocal<std::optional<std::vector<kit::Moment>>>& moments() {
    static const TaskLocal<std::optional<std::vector<kit::Moment>>> fence{std::nullopt};
    return fence;
}

void validate(const std::optional<std::vector<kit::Moment>>& moments, Database& db) {
    if (!moments) return;
    for (const auto& moment : *moments) {
        auto stored = fetchRecord<kit::Moment>(db, moment.id);
        if (!stored || !(*stored == moment) || stored->deletedAt) throw CancellationError();
    }
}

void invalidatePendingSource(const std::string& cardId, std::int64_t nowMillis, Database& db) {
    db.execute(
        "UPDATE moments SET distilled_at = max(coalesce(distilled_at, 0) + 1, ?) "
        "WHERE id IN (SELECT moment_id FROM card_moments WHERE card_id = ?)",
        {nowMillis, cardId});
}

} // namespace vesk::memory::ObservedSourceFence
