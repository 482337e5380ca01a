#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::kit {

/// A relation of the knowledge graph between two entities, taken from a card
/// and valid over a span of time. Times are Unix milliseconds.
///
/// JSON: the field names are the keys; absent optionals are left out and read
/// as absent when missing or null; every other key is required; unknown keys
/// are ignored.
struct Edge {
    std::string id;
    /// `id` of the entity the relation starts from.
    std::string src;
    /// The relation's name, from the knowledge graph's vocabulary.
    std::string rel;
    /// `id` of the entity the relation points to.
    std::string dst;
    /// Start of the span in which the relation holds; absent: no start.
    std::optional<std::int64_t> validFrom;
    /// End of that span, exclusive; absent: no end.
    std::optional<std::int64_t> validTo;
    std::int64_t observedAt = 0;
    /// How certain the relation is, from 0 to 1.
    double confidence = 0;
    /// `id` of the card the relation was taken from.
    std::optional<std::string> sourceCard;

    /// Whether the relation holds at `atMillis`: `validFrom` absent or at most
    /// the time, and `validTo` absent or later than it.
    bool holds(std::int64_t atMillis) const {
        return (!validFrom || *validFrom <= atMillis) && (!validTo || *validTo > atMillis);
    }

    bool operator==(const Edge&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto Edge::fields() {
    return json::fieldList(
        json::field("id", &Edge::id),
        json::field("src", &Edge::src),
        json::field("rel", &Edge::rel),
        json::field("dst", &Edge::dst),
        json::field("validFrom", &Edge::validFrom),
        json::field("validTo", &Edge::validTo),
        json::field("observedAt", &Edge::observedAt),
        json::field("confidence", &Edge::confidence),
        json::field("sourceCard", &Edge::sourceCard));
}

void to_json(nlohmann::json& j, const Edge& edge);
void to_json(nlohmann::ordered_json& j, const Edge& edge);
void from_json(const nlohmann::json& j, Edge& edge);

} // namespace vesk::kit
