#include "TaskRuntime/Authority/GeneralTaskStepProposal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk::tasks {
namespace {

using kit::GeneralTaskDataSink;
using kit::GeneralTaskOperation;

UUID uuid(const char* text) { return *UUID::fromString(text); }

const UUID kTask = uuid("00000000-0000-4000-8000-000000000001");
const UUID kRun = uuid("00000000-0000-4000-8000-000000000002");
const UUID kStep = uuid("00000000-0000-4000-8000-000000000003");
const UUID kEffect = uuid("00000000-0000-4000-8000-000000000004");
const UUID kResourceA = uuid("AAAAAAAA-0000-4000-8000-000000000000");
const UUID kResourceB = uuid("BBBBBBBB-0000-4000-8000-000000000000");

GeneralTaskStepProposal minimalProposal() {
    GeneralTaskStepProposal proposal;
    proposal.taskID = kTask;
    proposal.runID = kRun;
    proposal.stepID = kStep;
    proposal.capabilityID = "research.read";
    proposal.capabilityVersion = 1;
    proposal.operation = GeneralTaskOperation::read;
    proposal.resourceIDs = {kResourceA};
    proposal.sink = {GeneralTaskDataSink::Kind::local, std::nullopt};
    proposal.estimatedCostUnits = 3;
    return proposal;
}

TEST(GeneralTaskStepProposalTest, CanonicalFormsPinKeyOrderEscapingAndOmittedOptionals) {
    struct Case {
        std::string name;
        std::function<void(GeneralTaskStepProposal&)> change;
        std::string expected;
    };
    const std::string ids = R"("runID":"00000000-0000-4000-8000-000000000002",)";
    const std::vector<Case> cases = {
        {"minimal: ten members, sink with kind only",
         [](GeneralTaskStepProposal&) {},
         R"({"capabilityID":"research.read","capabilityVersion":1,"estimatedCostUnits":3,"operation":"read",)"
         R"("resourceIDs":["AAAAAAAA-0000-4000-8000-000000000000"],)" +
             ids +
             R"("sink":{"kind":"local"},"sourceIDs":[],"stepID":"00000000-0000-4000-8000-000000000003",)"
             R"("taskID":"00000000-0000-4000-8000-000000000001"})"},
        {"full: every optional, sorted sets, sink resource, raw operation name",
         [](GeneralTaskStepProposal& p) {
             p.effectID = kEffect;
             p.operation = GeneralTaskOperation::delete_;
             p.resourceIDs = {kResourceB, kResourceA};
             p.sourceIDs = {kResourceB};
             p.sink = {GeneralTaskDataSink::Kind::connectedProvider, kResourceB};
             p.payloadSHA256 = std::string(64, 'a');
             p.previewSHA256 = std::string(64, 'b');
             p.capabilityVersion = 4294967295u;
         },
         R"({"capabilityID":"research.read","capabilityVersion":4294967295,)"
         R"("effectID":"00000000-0000-4000-8000-000000000004","estimatedCostUnits":3,"operation":"delete",)"
         R"("payloadSHA256":")" +
             std::string(64, 'a') + R"(","previewSHA256":")" + std::string(64, 'b') +
             R"(","resourceIDs":["AAAAAAAA-0000-4000-8000-000000000000","BBBBBBBB-0000-4000-8000-000000000000"],)" +
             ids +
             R"("sink":{"kind":"connectedProvider","resourceID":"BBBBBBBB-0000-4000-8000-000000000000"},)"
             R"("sourceIDs":["BBBBBBBB-0000-4000-8000-000000000000"],"stepID":"00000000-0000-4000-8000-000000000003",)"
             R"("taskID":"00000000-0000-4000-8000-000000000001"})"},
        {"escaping: slash bare, quote and backslash escaped, controls short or lower-case hex, Unicode as UTF-8",
         [](GeneralTaskStepProposal& p) { p.capabilityID = "a/b \"q\" \\ \n\t\x1f\x7f å 😀"; },
         R"({"capabilityID":"a/b \"q\" \\ \n\t\u001f)" "\x7f" R"( å 😀","capabilityVersion":1,)"
         R"("estimatedCostUnits":3,"operation":"read","resourceIDs":["AAAAAAAA-0000-4000-8000-000000000000"],)" +
             ids +
             R"("sink":{"kind":"local"},"sourceIDs":[],"stepID":"00000000-0000-4000-8000-000000000003",)"
             R"("taskID":"00000000-0000-4000-8000-000000000001"})"},
        {"an empty payload digest is a member, not an absence",
         [](GeneralTaskStepProposal& p) { p.payloadSHA256 = ""; },
         R"({"capabilityID":"research.read","capabilityVersion":1,"estimatedCostUnits":3,"operation":"read",)"
         R"("payloadSHA256":"","resourceIDs":["AAAAAAAA-0000-4000-8000-000000000000"],)" +
             ids +
             R"("sink":{"kind":"local"},"sourceIDs":[],"stepID":"00000000-0000-4000-8000-000000000003",)"
             R"("taskID":"00000000-0000-4000-8000-000000000001"})"},
    };
    for (const auto& c : cases) {
        auto proposal = minimalProposal();
        c.change(proposal);
        EXPECT_EQ(proposal.canonicalData(), c.expected) << c.name;
        const std::string digest = proposal.canonicalSHA256();
        EXPECT_EQ(digest.size(), 64u) << c.name;
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << c.name;
    }
}

TEST(GeneralTaskStepProposalTest, DigestPinsTheBytes) {
    // SHA-256 of the minimal form above, taken with sha256sum.
    EXPECT_EQ(minimalProposal().canonicalSHA256(),
              "20fd8bd6b1a43804237458d6f4dc39a54d7a80ab85320bd9cdee72f245513d4f");
}

TEST(GeneralTaskStepProposalTest, EveryFieldChangesTheDigestButBuildOrderAndUUIDSpellingDoNot) {
    const auto base = minimalProposal();
    const std::string digest = base.canonicalSHA256();

    auto reordered = base;
    reordered.resourceIDs.clear();
    reordered.resourceIDs.insert(kResourceB);
    reordered.resourceIDs.insert(kResourceA);
    auto ordered = base;
    ordered.resourceIDs = {kResourceA, kResourceB};
    EXPECT_EQ(reordered.canonicalSHA256(), ordered.canonicalSHA256());

    auto lowerSpelled = base;
    lowerSpelled.resourceIDs = {*UUID::fromString("aaaaaaaa-0000-4000-8000-000000000000")};
    EXPECT_EQ(lowerSpelled.canonicalSHA256(), digest);

    const std::vector<std::function<void(GeneralTaskStepProposal&)>> changes = {
        [](auto& p) { p.taskID = kEffect; },
        [](auto& p) { p.runID = kEffect; },
        [](auto& p) { p.stepID = kEffect; },
        [](auto& p) { p.effectID = kEffect; },
        [](auto& p) { p.capabilityID = "research.reads"; },
        [](auto& p) { p.capabilityVersion = 2; },
        [](auto& p) { p.operation = GeneralTaskOperation::compute; },
        [](auto& p) { p.resourceIDs.insert(kResourceB); },
        [](auto& p) { p.sourceIDs.insert(kResourceB); },
        [](auto& p) { p.sink.kind = GeneralTaskDataSink::Kind::firstPartyModel; },
        [](auto& p) { p.sink.resourceID = kResourceB; },
        [](auto& p) { p.payloadSHA256 = std::string(64, '0'); },
        [](auto& p) { p.previewSHA256 = std::string(64, '0'); },
        [](auto& p) { p.estimatedCostUnits = 4; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto changed = base;
        changes[i](changed);
        EXPECT_NE(changed.canonicalSHA256(), digest) << "change " << i;
        EXPECT_NE(changed, base) << "change " << i;
    }
}

} // namespace
} // namespace vesk::tasks
