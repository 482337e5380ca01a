#pragma once

// The observed-source fence: the moments a distillation run works from, bound
// to its task while it writes the run's results. A fenced store write checks,
// inside its own write transaction, that every one of those moments is still
// stored exactly as read; any change (the distilled stamp included) or
// deletion makes the write fail with a cancellation error.

#include "Base/Concurrency/TaskLocal.h"
#include "Memory/SQLite/Database.h"
#include "VeskKit/Records/Moment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory::ObservedSourceFence {

/// The fenced moments of the calling task; absent when no fence is bound.
/// Read by the store operation in its caller's task before it enters the
/// writer, and carried into the transaction as an argument.
const TaskLocal<std::optional<std::vector<kit::Moment>>>& moments();

/// Nothing for no fence; otherwise throws CancellationError when a fenced
/// moment is missing, differs in any field or is deleted.
void validate(const std::optional<std::vector<kit::Moment>>& moments, Database& db);

/// Moves the `distilled_at` of every moment linked to the card strictly
/// forward (to at least `nowMillis`), so every fence over them fails.
void invalidatePendingSource(const std::string& cardId, std::int64_t nowMillis, Database& db);

} // namespace vesk::memory::ObservedSourceFence
