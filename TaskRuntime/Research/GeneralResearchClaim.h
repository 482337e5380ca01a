#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// How a candidate claim is anchored. Raw values equal the case names.
enum class GeneralResearchClaimKind {
    /// Rests on an exact quote from the source's excerpt.
    quotedSource,
    /// Inferred from the source without a quote.
    inference,
};

std::string_view toString(GeneralResearchClaimKind kind);
std::optional<GeneralResearchClaimKind> researchClaimKindFromString(std::string_view text);

/// One value a stored research source is read as giving for one checklist
/// cell, under a machine claim key. An unverified interpretation: the
/// research store checks its bounds when it records it, nothing here does.
struct GeneralResearchClaim {
    UUID id;
    UUID taskID;
    UUID stepID;
    /// The source it was read from.
    UUID sourceID;
    std::string subject;
    std::string criterion;
    /// 1 to 100 bytes of a-z, 0-9, "_" and ".".
    std::string claimKey;
    std::string value;
    std::string statement;
    GeneralResearchClaimKind kind = GeneralResearchClaimKind::inference;
    /// Present exactly for `quotedSource`.
    std::optional<std::string> exactQuote;

    bool operator==(const GeneralResearchClaim&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralResearchClaim::fields() {
    using R = GeneralResearchClaim;
    return json::fieldList(json::field("id", &R::id), json::field("taskID", &R::taskID),
                           json::field("stepID", &R::stepID), json::field("sourceID", &R::sourceID),
                           json::field("subject", &R::subject), json::field("criterion", &R::criterion),
                           json::field("claimKey", &R::claimKey), json::field("value", &R::value),
                           json::field("statement", &R::statement), json::field("kind", &R::kind),
                           json::field("exactQuote", &R::exactQuote));
}

/// A group of candidate claims on one cell and claim key whose values
/// differ and that come from at least two sources.
struct GeneralResearchCandidateConflict {
    /// The grouping key: exact text of all three, no trimming or folding.
    struct GroupKey {
        std::string subject;
        std::string criterion;
        std::string claimKey;

        bool operator==(const GroupKey& other) const;
    };

    std::string subject;
    std::string criterion;
    std::string claimKey;
    /// Every claim of the group, ascending by upper-case UUID text.
    std::vector<UUID> claimIDs;

    bool operator==(const GeneralResearchCandidateConflict&) const = default;

    /// The conflicts among `claims`, sorted by subject, criterion and claim
    /// key (NFC text by scalar values). Values compare trimmed of white space
    /// and line breaks and lower-cased; a group conflicts when it holds two
    /// different values and claims of two sources. Pure and total.
    static std::vector<GeneralResearchCandidateConflict> detect(const std::vector<GeneralResearchClaim>& claims);
};

void to_json(nlohmann::json& j, const GeneralResearchClaimKind& value);
void from_json(const nlohmann::json& j, GeneralResearchClaimKind& value);
/// JSON: the eleven field names as keys, `exactQuote` left out when absent.
void to_json(nlohmann::json& j, const GeneralResearchClaim& value);
void from_json(const nlohmann::json& j, GeneralResearchClaim& value);

} // namespace vesk::tasks
