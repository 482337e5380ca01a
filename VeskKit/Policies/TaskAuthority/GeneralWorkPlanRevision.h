#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"

namespace vesk::kit {

/// What the user asked a general task to achieve. It has no check of its
/// own: the store that creates tasks applies the limits.
struct GeneralTaskIntent {
    UUID taskID;
    /// In the user's words.
    std::string requestedOutcome;
    std::vector<std::string> acceptanceCriteria;
    Date createdAt;

    bool operator==(const GeneralTaskIntent&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralTaskIntent::fields() {
    using R = GeneralTaskIntent;
    return json::fieldList(json::field("taskID", &R::taskID), json::field("requestedOutcome", &R::requestedOutcome),
                           json::field("acceptanceCriteria", &R::acceptanceCriteria),
                           json::field("createdAt", &R::createdAt, json::ReferenceSecondsCoder{}));
}

/// The cases of GeneralTaskPlanError.
enum class GeneralTaskPlanErrorCase { invalidRevision, duplicateStep, missingDependency, cycle };

inline constexpr std::pair<GeneralTaskPlanErrorCase, std::string_view> kGeneralTaskPlanErrorCaseRaw[] = {
    {GeneralTaskPlanErrorCase::invalidRevision, "invalidRevision"},
    {GeneralTaskPlanErrorCase::duplicateStep, "duplicateStep"},
    {GeneralTaskPlanErrorCase::missingDependency, "missingDependency"},
    {GeneralTaskPlanErrorCase::cycle, "cycle"},
};

constexpr std::string_view toString(GeneralTaskPlanErrorCase errorCase) {
    return rawCode(kGeneralTaskPlanErrorCaseRaw, errorCase);
}

/// The error of `GeneralWorkPlanRevision::validate()`; no detail of which
/// step or field failed.
class GeneralTaskPlanError : public vesk::CaseError<GeneralTaskPlanErrorCase> {
public:
    explicit GeneralTaskPlanError(Case errorCase);
};

/// One complete work plan of a general task. Revision 1 is the first plan;
/// each later revision replaces the whole plan.
struct GeneralWorkPlanRevision {
    struct Step {
        UUID id;
        /// Steps that must be done before this one.
        std::vector<UUID> dependencies;
        std::string capabilityID;
        std::string purpose;

        bool operator==(const Step&) const = default;

        /// The fields in declaration order: the JSON keys.
        static constexpr auto fields();
    };

    UUID taskID;
    /// Valid from 1 to 2^63 - 1.
    std::uint64_t revision = 0;
    std::vector<Step> steps;
    std::string reason;

    bool operator==(const GeneralWorkPlanRevision&) const = default;

    /// Checks limits, then that the steps form a graph without duplicate
    /// identities, dangling dependencies or cycles. Throws
    /// GeneralTaskPlanError with the first fault in that order; a missing
    /// dependency and a cycle are reported as a depth-first search over the
    /// steps in array order meets them.
    void validate() const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneralWorkPlanRevision::Step::fields() {
    using R = GeneralWorkPlanRevision::Step;
    return json::fieldList(json::field("id", &R::id), json::field("dependencies", &R::dependencies),
                           json::field("capabilityID", &R::capabilityID), json::field("purpose", &R::purpose));
}

constexpr auto GeneralWorkPlanRevision::fields() {
    using R = GeneralWorkPlanRevision;
    return json::fieldList(json::field("taskID", &R::taskID), json::field("revision", &R::revision),
                           json::field("steps", &R::steps), json::field("reason", &R::reason));
}

// JSON form: keys are the field names, every key required, instants as
// seconds since 2001, UUIDs upper-case. Decoding checks types only.
void to_json(nlohmann::json& j, const GeneralTaskIntent& value);
void from_json(const nlohmann::json& j, GeneralTaskIntent& value);
void to_json(nlohmann::json& j, const GeneralWorkPlanRevision::Step& value);
void from_json(const nlohmann::json& j, GeneralWorkPlanRevision::Step& value);
void to_json(nlohmann::json& j, const GeneralWorkPlanRevision& value);
void from_json(const nlohmann::json& j, GeneralWorkPlanRevision& value);

} // namespace vesk::kit
