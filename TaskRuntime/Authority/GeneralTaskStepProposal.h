#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// What one plan step of a running general task intends to do, stated
/// exactly before it may have any effect. A transient value: what is stored
/// and compared is its canonical digest, which execution permits carry so a
/// permit serves only the byte-identical proposal it was issued for. It
/// checks nothing itself; the grant evaluator checks what a permit needs.
struct GeneralTaskStepProposal {
    UUID taskID;
    UUID runID;
    UUID stepID;
    /// The effect this proposal would commit; absent for a step that only
    /// reads or computes.
    std::optional<UUID> effectID;
    std::string capabilityID;
    std::uint32_t capabilityVersion = 0;
    kit::GeneralTaskOperation operation = kit::GeneralTaskOperation::read;
    /// The grant's resources the step touches.
    std::set<UUID> resourceIDs;
    /// The grant's resources whose data flows into the step.
    std::set<UUID> sourceIDs;
    kit::GeneralTaskDataSink sink;
    /// Digest of the exact payload of the effect.
    std::optional<std::string> payloadSHA256;
    /// Digest of the preview the user was shown for this effect.
    std::optional<std::string> previewSHA256;
    std::uint32_t estimatedCostUnits = 0;

    bool operator==(const GeneralTaskStepProposal&) const = default;

    /// The serialised form of the digest: the same fields, the two sets as
    /// lists ascending by their upper-case text. Encoded only, never read.
    struct CanonicalRecord {
        UUID taskID;
        UUID runID;
        UUID stepID;
        std::optional<UUID> effectID;
        std::string capabilityID;
        std::uint32_t capabilityVersion = 0;
        kit::GeneralTaskOperation operation = kit::GeneralTaskOperation::read;
        std::vector<UUID> resourceIDs;
        std::vector<UUID> sourceIDs;
        kit::GeneralTaskDataSink sink;
        std::optional<std::string> payloadSHA256;
        std::optional<std::string> previewSHA256;
        std::uint32_t estimatedCostUnits = 0;

        /// The fields in declaration order: the JSON keys.
        static constexpr auto fields();
    };

    CanonicalRecord canonicalRecord() const;

    /// The canonical JSON of the canonical record: compact, keys sorted,
    /// "/" not escaped, absent optionals left out, UUIDs upper-case.
    std::string canonicalData() const;

    /// SHA-256 of canonicalData() as 64 lower-case hexadecimal digits. Throws
    /// only when the JSON cannot be written; callers treat that as a changed
    /// effect.
    std::string canonicalSHA256() const;
};

constexpr auto GeneralTaskStepProposal::CanonicalRecord::fields() {
    using R = CanonicalRecord;
    return json::fieldList(json::field("taskID", &R::taskID), json::field("runID", &R::runID),
                           json::field("stepID", &R::stepID), json::field("effectID", &R::effectID),
                           json::field("capabilityID", &R::capabilityID),
                           json::field("capabilityVersion", &R::capabilityVersion),
                           json::field("operation", &R::operation), json::field("resourceIDs", &R::resourceIDs),
                           json::field("sourceIDs", &R::sourceIDs), json::field("sink", &R::sink),
                           json::field("payloadSHA256", &R::payloadSHA256),
                           json::field("previewSHA256", &R::previewSHA256),
                           json::field("estimatedCostUnits", &R::estimatedCostUnits));
}

void to_json(nlohmann::json& j, const GeneralTaskStepProposal::CanonicalRecord& value);

} // namespace vesk::tasks
