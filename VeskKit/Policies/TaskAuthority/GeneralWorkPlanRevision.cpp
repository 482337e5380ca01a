#include "VeskKit/Policies/TaskAuthority/GeneralWorkPlanRevision.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Base/Json/FieldCoding.h"

namespace vesk::kit {

namespace {

using Case = GeneralTaskPlanError::Case;

constexpr std::size_t kMaximumSteps = 128;
constexpr std::size_t kMaximumDependencies = 128;
constexpr std::size_t kMaximumReasonBytes = 2000;
constexpr std::size_t kMaximumPurposeBytes = 2000;
constexpr std::size_t kMaximumCapabilityBytes = 80;

[[noreturn]] void fail(Case errorCase) { throw GeneralTaskPlanError(errorCase); }

bool stepIsValid(const GeneralWorkPlanRevision::Step& step) {
    if (step.purpose.empty() || step.purpose.size() > kMaximumPurposeBytes) {
        return false;
    }
    if (step.capabilityID.empty() || step.capabilityID.size() > kMaximumCapabilityBytes) {
        return false;
    }
    if (step.dependencies.size() > kMaximumDependencies) {
        return false;
    }
    std::unordered_set<UUID> seen;
    for (const auto& dependency : step.dependencies) {
        if (!seen.insert(dependency).second) {
            return false;
        }
    }
    return true;
}

/// Depth-first search over the dependency edges. The first fault met in
/// this order is the one reported, so a missing dependency reached before a
/// cycle wins and vice versa. The depth is bounded by the number of steps
/// (at most 128), so recursion is safe.
class DependencySearch {
public:
    explicit DependencySearch(const std::unordered_map<UUID, const std::vector<UUID>*>& graph)
        : graph_(graph) {}

    void visit(const UUID& id) {
        const auto found = graph_.find(id);
        if (found == graph_.end()) {
            fail(Case::missingDependency);
        }
        if (finished_.contains(id)) {
            return;
        }
        if (onPath_.contains(id)) {
            fail(Case::cycle);
        }
        onPath_.insert(id);
        for (const auto& dependency : *found->second) {
            visit(dependency);
        }
        onPath_.erase(id);
        finished_.insert(id);
    }

private:
    const std::unordered_map<UUID, const std::vector<UUID>*>& graph_;
    std::unordered_set<UUID> finished_;
    std::unordered_set<UUID> onPath_;
};

} // namespace

GeneralTaskPlanError::GeneralTaskPlanError(Case errorCase)
    : CaseError(errorCase, "general task plan rejected: " + std::string(toString(errorCase))) {}

void GeneralWorkPlanRevision::validate() const {
    // Read as a signed number: 0 and everything from 2^63 up are out of range.
    if (static_cast<std::int64_t>(revision) < 1) {
        fail(Case::invalidRevision);
    }
    if (steps.size() > kMaximumSteps) {
        fail(Case::invalidRevision);
    }
    if (reason.size() > kMaximumReasonBytes) {
        fail(Case::invalidRevision);
    }
    for (const auto& step : steps) {
        if (!stepIsValid(step)) {
            fail(Case::invalidRevision);
        }
    }
    std::unordered_map<UUID, const std::vector<UUID>*> graph;
    for (const auto& step : steps) {
        if (!graph.emplace(step.id, &step.dependencies).second) {
            fail(Case::duplicateStep);
        }
    }
    DependencySearch search(graph);
    for (const auto& step : steps) {
        search.visit(step.id);
    }
}

void to_json(nlohmann::json& j, const GeneralTaskIntent& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, GeneralTaskIntent& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralWorkPlanRevision::Step& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, GeneralWorkPlanRevision::Step& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const GeneralWorkPlanRevision& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, GeneralWorkPlanRevision& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
