#include "TaskRuntime/Authority/GeneralGrantEvaluator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk::tasks {
namespace {

using kit::GeneralTaskAuthorityManifest;
using kit::GeneralTaskAuthorityRule;
using kit::GeneralTaskDataSink;
using kit::GeneralTaskOperation;
using kit::GeneralTaskResourceHandle;
using Denial = GeneralTaskPermitDenial;
using Op = GeneralTaskOperation;
using SinkKind = GeneralTaskDataSink::Kind;

const Date kIssued = Date::fromReferenceSeconds(700000000);
const Date kNow = kIssued.addingTimeInterval(10);
const std::string kPayload(64, 'c');
const std::string kPreview(64, 'd');

/// A grant of three resources (a folder, a public origin, a mail account) and
/// three rules, valid for an hour, and a context and proposal that it allows.
struct Inputs {
    UUID folder = UUID::random();
    UUID site = UUID::random();
    UUID account = UUID::random();
    UUID filesRule = UUID::random();
    UUID webRule = UUID::random();
    UUID mailRule = UUID::random();
    GeneralTaskAuthorityManifest grant;
    GeneralTaskAuthorityContext context;
    GeneralTaskStepProposal proposal;
    std::optional<GeneralTaskExactEffectApproval> approval;
    /// Leave `context.expectedGrantSHA256` as the case set it.
    bool keepExpectedDigest = false;

    Inputs() {
        grant.schemaVersion = GeneralTaskAuthorityManifest::currentSchemaVersion;
        grant.id = UUID::random();
        grant.taskID = UUID::random();
        grant.runID = UUID::random();
        grant.policyVersion = 1;
        grant.issuedAt = kIssued;
        grant.expiresAt = kIssued.addingTimeInterval(3600);
        grant.approvedPresentationSHA256 = std::string(64, 'e');
        grant.resources = {
            {folder, GeneralTaskResourceHandle::Kind::selectedFolder, std::nullopt, std::nullopt, std::nullopt},
            {site, GeneralTaskResourceHandle::Kind::publicOrigin, std::nullopt, std::nullopt, std::nullopt},
            {account, GeneralTaskResourceHandle::Kind::connectedAccount, "me@example.org", "tenant", std::nullopt},
        };
        grant.rules = {
            {filesRule, "files.write", 1,
             {Op::read, Op::compute, Op::createPrivateFile, Op::updateConditional, Op::delete_, Op::guiInput},
             {folder}, {{SinkKind::local, std::nullopt}}, 2},
            {webRule, "web.read", 1, {Op::read}, {site}, {{SinkKind::publicWeb, site}}, 1},
            {mailRule, "mail.send", 1, {Op::send, Op::createPrivateFile}, {account, folder},
             {{SinkKind::connectedProvider, account}, {SinkKind::local, std::nullopt}}, 1},
        };
        grant.budget = {600, 100, 5};

        context.now = kNow;
        context.currentPolicyVersion = 1;
        context.enabledCapabilityVersions = {{"files.write", 1}, {"web.read", 1}, {"mail.send", 1}};
        context.currentFence = 42;

        proposal.taskID = grant.taskID;
        proposal.runID = grant.runID;
        proposal.stepID = UUID::random();
        proposal.capabilityID = "files.write";
        proposal.capabilityVersion = 1;
        proposal.operation = Op::read;
        proposal.resourceIDs = {folder};
        proposal.sink = {SinkKind::local, std::nullopt};
        proposal.estimatedCostUnits = 10;
    }

    /// Turns the proposal into an effect of `operation` under `capability`.
    void effect(Op operation, const std::string& capability = "files.write") {
        proposal.operation = operation;
        proposal.capabilityID = capability;
        proposal.effectID = UUID::random();
        proposal.payloadSHA256 = kPayload;
        proposal.previewSHA256 = kPreview;
    }

    void send() {
        effect(Op::send, "mail.send");
        proposal.resourceIDs = {account};
        proposal.sink = {SinkKind::connectedProvider, account};
        approval = GeneralTaskExactEffectApproval{proposal.taskID, *proposal.effectID, kPayload, kPreview,
                                                  kNow.addingTimeInterval(60)};
    }

    void readWeb() {
        proposal.capabilityID = "web.read";
        proposal.resourceIDs = {site};
        proposal.sink = {SinkKind::publicWeb, site};
    }

    GeneralTaskPermitDecision evaluate() {
        if (!keepExpectedDigest) {
            try {
                context.expectedGrantSHA256 = grant.canonicalSHA256();
            } catch (...) {
            }
        }
        return GeneralGrantEvaluator::evaluate(proposal, grant, context, approval);
    }
};

struct Case {
    std::string name;
    std::function<void(Inputs&)> change;
    /// Nothing: allowed.
    std::optional<Denial> expected;
};

TEST(GeneralGrantEvaluatorTest, EachCheckDeniesInOrder) {
    const std::vector<Case> cases = {
        {"the base read", [](Inputs&) {}, std::nullopt},
        {"grant not yet valid", [](Inputs& in) { in.grant.issuedAt = kNow.addingTimeInterval(1); },
         Denial::invalidGrant},
        {"malformed grant", [](Inputs& in) { in.grant.policyVersion = 0; }, Denial::invalidGrant},
        {"grant ends now", [](Inputs& in) { in.grant.expiresAt = kNow; }, Denial::expiredGrant},
        {"another grant digest expected",
         [](Inputs& in) {
             in.context.expectedGrantSHA256 = std::string(64, '0');
             in.keepExpectedDigest = true;
         },
         Denial::staleGrant},
        {"policy moved on", [](Inputs& in) { in.context.currentPolicyVersion = 2; }, Denial::staleGrant},
        {"revocations moved on", [](Inputs& in) { in.context.currentRevocationGeneration = 1; }, Denial::staleGrant},
        {"another task", [](Inputs& in) { in.proposal.taskID = UUID::random(); }, Denial::wrongTask},
        {"another run", [](Inputs& in) { in.proposal.runID = UUID::random(); }, Denial::wrongTask},
        {"capability enabled at another version",
         [](Inputs& in) { in.context.enabledCapabilityVersions["files.write"] = 2; }, Denial::unregisteredCapability},
        {"unsafe operation of an unregistered capability",
         [](Inputs& in) {
             in.proposal.operation = Op::guiInput;
             in.context.enabledCapabilityVersions.erase("files.write");
         },
         Denial::unregisteredCapability},
        {"GUI input although a rule lists it", [](Inputs& in) { in.proposal.operation = Op::guiInput; },
         Denial::unsafeExecutionProfile},
        {"code execution", [](Inputs& in) { in.proposal.operation = Op::executeCode; }, Denial::unsafeExecutionProfile},
        {"capability without a rule",
         [](Inputs& in) {
             in.proposal.capabilityID = "notes.read";
             in.context.enabledCapabilityVersions["notes.read"] = 1;
         },
         Denial::operationOutsideGrant},
        {"operation no rule of the capability lists",
         [](Inputs& in) {
             in.readWeb();
             in.proposal.operation = Op::compute;
         },
         Denial::operationOutsideGrant},
        {"no resources", [](Inputs& in) { in.proposal.resourceIDs.clear(); }, Denial::resourceOutsideGrant},
        {"a source outside the rule", [](Inputs& in) { in.proposal.sourceIDs = {in.site}; },
         Denial::resourceOutsideGrant},
        {"a source within the rule but not among the proposal's resources",
         [](Inputs& in) {
             in.effect(Op::createPrivateFile, "mail.send");
             in.proposal.resourceIDs = {in.account};
             in.proposal.sourceIDs = {in.folder};
         },
         std::nullopt},
        {"a sink no rule allows", [](Inputs& in) { in.proposal.sink = {SinkKind::firstPartyModel, std::nullopt}; },
         Denial::dataFlowOutsideGrant},
        {"a local creation towards a provider the rule lists",
         [](Inputs& in) {
             in.effect(Op::createPrivateFile, "mail.send");
             in.proposal.resourceIDs = {in.account};
             in.proposal.sink = {SinkKind::connectedProvider, in.account};
         },
         Denial::dataFlowOutsideGrant},
        {"a send kept local although the rule lists local",
         [](Inputs& in) {
             in.send();
             in.proposal.sink = {SinkKind::local, std::nullopt};
         },
         Denial::dataFlowOutsideGrant},
        {"a public read while holding private evidence",
         [](Inputs& in) {
             in.readWeb();
             in.context.containsPrivateEvidence = true;
         },
         Denial::privateDataEgress},
        {"the same public read without private evidence", [](Inputs& in) { in.readWeb(); }, std::nullopt},
        {"spending reaches the ceiling exactly", [](Inputs& in) { in.context.consumedCostUnits = 90; }, std::nullopt},
        {"spending passes the ceiling by one", [](Inputs& in) { in.context.consumedCostUnits = 91; },
         Denial::budgetExceeded},
        {"an estimate above the ceiling", [](Inputs& in) { in.proposal.estimatedCostUnits = 101; },
         Denial::budgetExceeded},
        {"active time at its ceiling", [](Inputs& in) { in.context.activeSeconds = 600; }, Denial::budgetExceeded},
        {"a read without effect ignores a spent effect budget", [](Inputs& in) { in.context.consumedEffects = 5; },
         std::nullopt},
        {"a conditional update without effect identity",
         [](Inputs& in) { in.proposal.operation = Op::updateConditional; }, Denial::changedEffect},
        {"an effect whose payload digest is upper-case",
         [](Inputs& in) {
             in.effect(Op::updateConditional);
             in.proposal.payloadSHA256 = std::string(64, 'C');
         },
         Denial::changedEffect},
        {"an effect without payload digest",
         [](Inputs& in) {
             in.effect(Op::updateConditional);
             in.proposal.payloadSHA256.reset();
         },
         Denial::changedEffect},
        {"an effect when the task's effects are spent",
         [](Inputs& in) {
             in.effect(Op::updateConditional);
             in.context.consumedEffects = 5;
         },
         Denial::budgetExceeded},
        {"an effect when its only rule is spent",
         [](Inputs& in) {
             in.effect(Op::updateConditional);
             in.context.consumedEffectsByRule[in.filesRule] = 2;
         },
         Denial::budgetExceeded},
        {"a delete without approval",
         [](Inputs& in) { in.effect(Op::delete_); }, Denial::exactApprovalRequired},
        {"a send with its exact approval", [](Inputs& in) { in.send(); }, std::nullopt},
        {"an approval of another task", [](Inputs& in) {
             in.send();
             in.approval->taskID = UUID::random();
         },
         Denial::changedEffect},
        {"an approval of another effect", [](Inputs& in) {
             in.send();
             in.approval->effectID = UUID::random();
         },
         Denial::changedEffect},
        {"an approval of another payload", [](Inputs& in) {
             in.send();
             in.approval->payloadSHA256 = std::string(64, '1');
         },
         Denial::changedEffect},
        {"an upper-case presentation digest", [](Inputs& in) {
             in.send();
             in.approval->presentationSHA256 = std::string(64, 'D');
             in.proposal.previewSHA256 = std::string(64, 'D');
         },
         Denial::changedEffect},
        {"a preview other than the one approved", [](Inputs& in) {
             in.send();
             in.proposal.previewSHA256 = std::string(64, '2');
         },
         Denial::changedEffect},
        {"an approval that ends now", [](Inputs& in) {
             in.send();
             in.approval->expiresAt = kNow;
         },
         Denial::changedEffect},
        {"an approval given with a read is ignored",
         [](Inputs& in) {
             in.approval = GeneralTaskExactEffectApproval{UUID::random(), UUID::random(), "", "", kNow};
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        Inputs in;
        c.change(in);
        const auto decision = in.evaluate();
        EXPECT_EQ(decision.denial(), c.expected) << c.name;
        EXPECT_EQ(decision.isAllowed(), !c.expected) << c.name;
    }
}

TEST(GeneralGrantEvaluatorTest, ThePermitBindsTheProposalGrantAndFenceForAtMostThirtySeconds) {
    Inputs in;
    in.send();
    const auto decision = in.evaluate();
    ASSERT_TRUE(decision.isAllowed());
    const auto& permit = *decision.permit();
    EXPECT_EQ(permit.taskID, in.proposal.taskID);
    EXPECT_EQ(permit.runID, in.proposal.runID);
    EXPECT_EQ(permit.stepID, in.proposal.stepID);
    EXPECT_EQ(permit.effectID, in.proposal.effectID);
    EXPECT_EQ(permit.ruleID, in.mailRule);
    EXPECT_EQ(permit.grantID, in.grant.id);
    EXPECT_EQ(permit.grantSHA256, in.grant.canonicalSHA256());
    EXPECT_EQ(permit.proposalSHA256, in.proposal.canonicalSHA256());
    EXPECT_EQ(permit.payloadSHA256, kPayload);
    EXPECT_EQ(permit.fence, 42u);
    EXPECT_EQ(permit.expiresAt, kNow.addingTimeInterval(30));

    // Same inputs: only the nonce differs.
    auto again = *in.evaluate().permit();
    EXPECT_NE(again.nonce, permit.nonce);
    again.nonce = permit.nonce;
    EXPECT_EQ(again, permit);

    // The grant's end caps the permit when it comes first.
    for (const double grantLeft : {10.0, 30.0}) {
        Inputs near;
        near.grant.expiresAt = kNow.addingTimeInterval(grantLeft);
        EXPECT_EQ(near.evaluate().permit()->expiresAt, near.grant.expiresAt) << grantLeft;
    }
    Inputs later;
    later.grant.expiresAt = kNow.addingTimeInterval(30.5);
    EXPECT_EQ(later.evaluate().permit()->expiresAt, kNow.addingTimeInterval(30));
}

TEST(GeneralGrantEvaluatorTest, AnEffectTakesTheFirstRuleWithEffectsLeft) {
    Inputs in;
    const UUID second = UUID::random();
    auto copy = in.grant.rules[0];
    copy.id = second;
    in.grant.rules.push_back(copy);
    in.effect(Op::updateConditional);

    EXPECT_EQ(in.evaluate().permit()->ruleID, in.filesRule);
    in.context.consumedEffectsByRule[in.filesRule] = 2;
    EXPECT_EQ(in.evaluate().permit()->ruleID, second);
    in.context.consumedEffectsByRule[second] = 2;
    EXPECT_EQ(in.evaluate().denial(), Denial::budgetExceeded);

    // Without an effect the first surviving rule authorises, used up or not.
    in.proposal.effectID.reset();
    in.proposal.operation = Op::read;
    EXPECT_EQ(in.evaluate().permit()->ruleID, in.filesRule);
}

TEST(GeneralGrantEvaluatorTest, DenialsReadBackFromTheirRawValues) {
    for (const auto denial : kAllGeneralTaskPermitDenials) {
        EXPECT_EQ(permitDenialFromString(toString(denial)), denial);
    }
    EXPECT_EQ(toString(Denial::dataFlowOutsideGrant), "dataFlowOutsideGrant");
    EXPECT_FALSE(permitDenialFromString("StaleGrant"));
}

TEST(GeneralGrantEvaluatorTest, AChildGrantStaysWithinItsParent) {
    const Inputs parentInputs;
    const auto& parent = parentInputs.grant;
    auto narrowed = [&] {
        auto child = parent;
        child.id = UUID::random();
        child.parentGrantID = parent.id;
        child.issuedAt = parent.issuedAt.addingTimeInterval(1);
        child.expiresAt = parent.expiresAt.addingTimeInterval(-1);
        child.budget = {60, 10, 1};
        child.resources = {parent.resources[0]};
        child.rules = {parent.rules[0]};
        child.rules[0].operations = {Op::read};
        child.rules[0].maximumEffects = 1;
        return child;
    };
    EXPECT_TRUE(GeneralGrantEvaluator::childIsWithinParent(narrowed(), parent, kNow));

    const std::vector<std::pair<std::string, std::function<void(kit::GeneralTaskAuthorityManifest&)>>> breaches = {
        {"no parent link", [](auto& c) { c.parentGrantID.reset(); }},
        {"another parent", [](auto& c) { c.parentGrantID = UUID::random(); }},
        {"another policy", [](auto& c) { c.policyVersion = 2; }},
        {"issued before the parent", [&](auto& c) { c.issuedAt = parent.issuedAt.addingTimeInterval(-1); }},
        {"outlives the parent", [&](auto& c) { c.expiresAt = parent.expiresAt.addingTimeInterval(1); }},
        {"more cost", [](auto& c) { c.budget.maximumCostUnits = 101; }},
        {"a resource the parent lacks",
         [](auto& c) {
             c.resources.push_back({UUID::random(), GeneralTaskResourceHandle::Kind::selectedFolder, std::nullopt,
                                    std::nullopt, std::nullopt});
         }},
        {"an operation the parent rule lacks", [](auto& c) { c.rules[0].operations = {Op::send}; }},
        {"more effects than the parent rule", [](auto& c) {
             c.budget.maximumEffects = 5;
             c.rules[0].maximumEffects = 3;
         }},
        {"not valid at the instant", [](auto& c) { c.issuedAt = kNow.addingTimeInterval(1); }},
    };
    for (const auto& [name, breach] : breaches) {
        auto child = narrowed();
        breach(child);
        EXPECT_FALSE(GeneralGrantEvaluator::childIsWithinParent(child, parent, kNow)) << name;
    }
}

} // namespace
} // namespace vesk::tasks
