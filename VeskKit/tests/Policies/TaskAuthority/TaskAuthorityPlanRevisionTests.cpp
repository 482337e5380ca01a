#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Json/Coding.h"
#include "VeskKit/Policies/TaskAuthority/GeneralWorkPlanRevision.h"

namespace vesk::kit {
namespace {

using Case = GeneralTaskPlanError::Case;
using Step = GeneralWorkPlanRevision::Step;

UUID stepID(int n) {
    UUID::Bytes bytes{};
    bytes[0] = 0x5A;
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return UUID(bytes);
}

const UUID A = stepID(1);
const UUID B = stepID(2);
const UUID C = stepID(3);
const UUID D = stepID(4);
const UUID kMissing = stepID(999);

Step step(UUID id, std::vector<UUID> dependencies = {}) {
    return {id, std::move(dependencies), "research.read", "Read the listed public pages"};
}

GeneralWorkPlanRevision plan(std::vector<Step> steps, std::uint64_t revision = 1) {
    return {*UUID::fromString("22222222-2222-4222-8222-222222222222"), revision, std::move(steps),
            "first plan"};
}

std::optional<Case> errorOf(const GeneralWorkPlanRevision& p) {
    try {
        p.validate();
    } catch (const GeneralTaskPlanError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

std::vector<Step> chain(int count) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back(i == 0 ? step(stepID(1000)) : step(stepID(1000 + i), {stepID(999 + i)}));
    }
    return steps;
}

struct PlanCase {
    const char* name;
    std::function<GeneralWorkPlanRevision()> make;
    std::optional<Case> expected;
};

class TaskAuthorityPlanValidation : public testing::TestWithParam<PlanCase> {};

TEST_P(TaskAuthorityPlanValidation, FirstFaultInCheckOrder) {
    EXPECT_EQ(errorOf(GetParam().make()), GetParam().expected);
}

constexpr std::uint64_t k2To63 = std::uint64_t{1} << 63;

const PlanCase kPlanCases[] = {
    // Revision numbers.
    {"RevisionZero", [] { return plan({}, 0); }, Case::invalidRevision},
    {"EmptyFirstPlanWithEmptyReason",
     [] {
         auto p = plan({}, 1);
         p.reason = "";
         return p;
     },
     std::nullopt},
    {"Revision2To63", [] { return plan({}, k2To63); }, Case::invalidRevision},
    {"RevisionMax", [] { return plan({}, std::numeric_limits<std::uint64_t>::max()); },
     Case::invalidRevision},
    {"Revision2To63Minus1", [] { return plan({}, k2To63 - 1); }, std::nullopt},
    // Plan limits come before any step fault.
    {"128StepsChain", [] { return plan(chain(128)); }, std::nullopt},
    {"129Steps", [] { return plan(chain(129)); }, Case::invalidRevision},
    {"Reason2000", [] {
         auto p = plan({step(A)});
         p.reason = std::string(2000, 'r');
         return p;
     },
     std::nullopt},
    {"Reason2001WithDuplicateSteps",
     [] {
         auto p = plan({step(A), step(A)});
         p.reason = std::string(2001, 'r');
         return p;
     },
     Case::invalidRevision},
    {"ReasonLimitCountsBytes",
     [] {
         auto p = plan({});
         for (int i = 0; i < 1001; ++i) p.reason += "\xC3\xB8"; // 1001 characters, 2002 bytes
         return p;
     },
     Case::invalidRevision},
    // Step limits come before duplicates and graph faults.
    {"EmptyPurposeWithDuplicates",
     [] {
         auto bad = step(B);
         bad.purpose = "";
         return plan({step(A), step(A), bad});
     },
     Case::invalidRevision},
    {"Purpose2000",
     [] {
         auto s = step(A);
         s.purpose = std::string(2000, 'p');
         return plan({s});
     },
     std::nullopt},
    {"Purpose2001",
     [] {
         auto s = step(A);
         s.purpose = std::string(2001, 'p');
         return plan({s});
     },
     Case::invalidRevision},
    {"EmptyCapabilityWithCycle",
     [] {
         auto bad = step(B);
         bad.capabilityID = "";
         return plan({step(A, {A}), bad});
     },
     Case::invalidRevision},
    {"Capability81",
     [] {
         auto s = step(A);
         s.capabilityID = std::string(81, 'c');
         return plan({s});
     },
     Case::invalidRevision},
    {"CapabilityCharactersAreNotTested",
     [] {
         auto s = step(A);
         s.capabilityID = "Research Read" + std::string(67, 'X');
         return plan({s});
     },
     std::nullopt},
    {"129Dependencies",
     [] {
         std::vector<Step> steps = {step(A)};
         for (int i = 0; i < 129; ++i) steps[0].dependencies.push_back(stepID(2000 + i));
         return plan(steps);
     },
     Case::invalidRevision},
    {"128DependenciesStillCheckedAsGraph",
     [] {
         std::vector<Step> steps = {step(A)};
         for (int i = 0; i < 128; ++i) steps[0].dependencies.push_back(stepID(2000 + i));
         return plan(steps);
     },
     Case::missingDependency},
    {"RepeatedDependencyWithMissingOne", [] { return plan({step(A, {B, B, kMissing}), step(B)}); },
     Case::invalidRevision},
    // Duplicates before the graph.
    {"DuplicateStepWithMissingDependency",
     [] { return plan({step(A, {kMissing}), step(B), step(A)}); }, Case::duplicateStep},
    // The graph.
    {"MissingDependency", [] { return plan({step(A, {B})}); }, Case::missingDependency},
    {"TwoStepCycle", [] { return plan({step(A, {B}), step(B, {A})}); }, Case::cycle},
    {"SelfDependency", [] { return plan({step(A, {A})}); }, Case::cycle},
    {"ThreeStepCycle", [] { return plan({step(A, {B}), step(B, {C}), step(C, {A})}); },
     Case::cycle},
    {"MissingMetBeforeCycle", [] { return plan({step(A, {kMissing}), step(B, {B})}); },
     Case::missingDependency},
    {"CycleMetBeforeMissing", [] { return plan({step(B, {B}), step(A, {kMissing})}); },
     Case::cycle},
    {"DependencyOrderDecidesWithinAStep", [] { return plan({step(A, {A, kMissing})}); },
     Case::cycle},
    {"Diamond", [] { return plan({step(A, {B, C}), step(B, {D}), step(C, {D}), step(D)}); },
     std::nullopt},
    {"DependencyListedAfterItsDependent", [] { return plan({step(A, {B}), step(B)}); },
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, TaskAuthorityPlanValidation, testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskAuthorityPlanRevision, ErrorsCarryTheirCaseNameAsCode) {
    try {
        plan({step(A, {A})}).validate();
        FAIL();
    } catch (const vesk::Error& e) {
        EXPECT_EQ(e.code(), "cycle");
    }
}

TEST(TaskAuthorityPlanRevision, JsonRoundTrip) {
    auto p = plan({step(A, {B, C}), step(B), step(C)}, k2To63 - 1);
    p.steps[0].purpose = "Les sidene / skriv notat \xC3\xA6\xC3\xB8\xC3\xA5";
    const std::string text = json::write(nlohmann::json(p));
    EXPECT_NE(text.find(R"("revision":9223372036854775807)"), std::string::npos);
    EXPECT_EQ(json::parse(text).get<GeneralWorkPlanRevision>(), p);

    const GeneralTaskIntent intent{A, "Find three sources", {"Cited", ""}, Date::fromReferenceSeconds(757382400.25)};
    const std::string intentText = json::write(nlohmann::json(intent));
    EXPECT_EQ(intentText,
              R"({"acceptanceCriteria":["Cited",""],"createdAt":757382400.25,"requestedOutcome":"Find three sources",)"
              R"("taskID":"5A000000-0000-0000-0000-000000000001"})");
    EXPECT_EQ(json::parse(intentText).get<GeneralTaskIntent>(), intent);
}

TEST(TaskAuthorityPlanRevision, DecodingIsStrictAboutTypesOnly) {
    // Decoding accepts a plan that validate() refuses.
    const auto decoded = json::parse(
        R"({"taskID":"5a000000-0000-0000-0000-000000000001","revision":0,"steps":[],"reason":"","x":1})")
                             .get<GeneralWorkPlanRevision>();
    EXPECT_EQ(errorOf(decoded), Case::invalidRevision);

    const auto base = nlohmann::json(plan({step(A)}));
    const std::vector<std::function<void(nlohmann::json&)>> breaks = {
        [](auto& j) { j.erase("reason"); },
        [](auto& j) { j["reason"] = nullptr; },
        [](auto& j) { j["revision"] = -1; },
        [](auto& j) { j["revision"] = 1.5; },
        [](auto& j) { j["revision"] = "1"; },
        [](auto& j) { j["steps"] = nullptr; },
        [](auto& j) { j["steps"][0].erase("dependencies"); },
        [](auto& j) { j["steps"][0]["dependencies"] = {"nope"}; },
        [](auto& j) { j["steps"][0]["purpose"] = 3; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        auto j = base;
        breaks[i](j);
        EXPECT_THROW((void)json::decode<GeneralWorkPlanRevision>(j), json::JsonError) << "case " << i;
    }
    auto intent = nlohmann::json(GeneralTaskIntent{A, "x", {}, Date{}});
    intent.erase("acceptanceCriteria");
    EXPECT_THROW((void)json::decode<GeneralTaskIntent>(intent), json::JsonError);
}

} // namespace
} // namespace vesk::kit
