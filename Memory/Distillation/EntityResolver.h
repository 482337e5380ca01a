#pragma once

#include "Memory/Distillation/ExtractedEntity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk::memory {

class EntityGraphStore;

/// The answer of entity resolution for one extracted entity.
struct EntityResolution {
    /// It is this stored entity.
    struct Matched {
        std::string entityId;
        double confidence = 0;
        bool operator==(const Matched&) const = default;
    };
    /// It may be any of these stored entities (identifiers sorted ascending).
    struct Ambiguous {
        std::vector<std::string> candidateIds;
        bool operator==(const Ambiguous&) const = default;
    };
    /// No stored entity fits; a new one is to be made.
    struct Create {
        bool operator==(const Create&) const = default;
    };

    std::variant<Matched, Ambiguous, Create> value;

    bool operator==(const EntityResolution&) const = default;
};

/// Ties an entity that distillation extracted to a stored entity: candidates
/// are found by name, alias and (for a person) name form, scored by how they
/// were found plus context (shared cards with co-occurring names, the app it
/// was seen in, recency), and matched only when the best is clear. Reads the
/// entity graph (entities, their lookup and the cards naming them) and writes
/// nothing; no state outlives a call.
class EntityResolver {
public:
    static constexpr double kExactNameScore = 0.6;
    static constexpr double kPersonFormScore = 0.25;
    static constexpr double kCoOccurrenceScore = 0.2;
    static constexpr double kAppContextScore = 0.1;
    static constexpr double kRecencyScore = 0.05;
    static constexpr double kRecencyWindowDays = 30.0;
    static constexpr double kMatchThreshold = 0.75;
    static constexpr double kDecisiveMargin = 0.2;
    /// Least total score at which a lone candidate is matched.
    static constexpr double kSingleCandidateThreshold = 0.55;

    /// Resolves `entity`, seen at `at` (Unix ms) together with
    /// `coOccurringNames` in the app `appBundleId`. Throws the store's error.
    EntityResolution resolve(const ExtractedEntity& entity, const std::vector<std::string>& coOccurringNames,
                             const std::optional<std::string>& appBundleId, std::int64_t at,
                             const EntityGraphStore& store) const;
};

} // namespace vesk::memory
