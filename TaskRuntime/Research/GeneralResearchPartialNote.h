#pragma once

#include "Base/Identifiers/UUID.h"
#include "TaskRuntime/Research/GeneralResearchRecords.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesk::tasks {

/// The plain-text result of a research step that ends partially: counts,
/// every stored source with its excerpt (labelled untrusted), coverage,
/// candidate claims, possible conflicts and missing cells. Deterministic:
/// the same progress gives the same text. Every field taken from pages is
/// scrubbed of control and direction-override characters and cut to 9000
/// characters.
struct GeneralResearchPartialNote {
    /// The note, ending in a line feed.
    std::string text;
    /// Lower-case hexadecimal SHA-256 of `text`.
    std::string sha256;
    /// Every source of the progress, in its order.
    std::vector<UUID> sourceIDs;

    bool operator==(const GeneralResearchPartialNote&) const = default;

    /// Claims and conflicts listed at most.
    static constexpr std::size_t kMaximumListedItems = 32;
    /// Characters of one shown field at most.
    static constexpr std::size_t kMaximumFieldCharacters = 9000;

    /// The note of `progress`. Cannot fail; reads nothing else.
    static GeneralResearchPartialNote make(const GeneralResearchProgress& progress);

    /// Untrusted text as the note shows it: tab and carriage return as a
    /// space, line feed kept, other C0 and C1 controls and the bidirectional
    /// embeddings, overrides and isolates as U+FFFD, then the first 9000
    /// characters.
    static std::string safe(std::string_view text);
};

} // namespace vesk::tasks
