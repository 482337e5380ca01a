#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Json/Coding.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"

namespace vesk::kit {
namespace {

using Case = GeneralTaskAuthorityError::Case;
using ResourceKind = GeneralTaskResourceHandle::Kind;
using SinkKind = GeneralTaskDataSink::Kind;
using Op = GeneralTaskOperation;

UUID uuid(const char* text) { return *UUID::fromString(text); }

const UUID kPrivateResultID = uuid("A0000000-0000-4000-8000-000000000001");
const UUID kPublicOriginID = uuid("B0000000-0000-4000-8000-000000000002");
const UUID kRuleID = uuid("C0000000-0000-4000-8000-000000000003");

// 2025-01-01T00:00:00Z in seconds since 2001.
constexpr double kIssued = 757382400;
constexpr double kExpires = kIssued + 3600.5;

/// The worked example: a private result area and a public origin, one
/// research rule, written here with every array in non-canonical order.
GeneralTaskAuthorityManifest exampleManifest() {
    GeneralTaskAuthorityManifest m;
    m.schemaVersion = 1;
    m.id = uuid("11111111-1111-4111-8111-111111111111");
    m.taskID = uuid("22222222-2222-4222-8222-222222222222");
    m.runID = uuid("33333333-3333-4333-8333-333333333333");
    m.policyVersion = 1;
    m.revocationGeneration = 0;
    m.issuedAt = Date::fromReferenceSeconds(kIssued);
    m.expiresAt = Date::fromReferenceSeconds(kExpires);
    m.approvedPresentationSHA256 =
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    m.resources = {
        {kPublicOriginID, ResourceKind::publicOrigin, {}, {}, {}},
        {kPrivateResultID, ResourceKind::privateResult, {}, {}, {}},
    };
    m.rules = {{kRuleID,
                "research.read",
                1,
                {Op::read, Op::compute},
                {kPublicOriginID, kPrivateResultID},
                {{SinkKind::publicWeb, kPublicOriginID}, {SinkKind::local, {}}},
                10}};
    m.budget = {900, 100, 20};
    return m;
}

constexpr const char* kExampleCanonical =
    R"({"approvedPresentationSHA256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
    R"("budget":{"maximumActiveSeconds":900,"maximumCostUnits":100,"maximumEffects":20},)"
    R"("expiresAt":757386000.5,"id":"11111111-1111-4111-8111-111111111111","issuedAt":757382400,)"
    R"("policyVersion":1,"resources":[{"id":"A0000000-0000-4000-8000-000000000001","kind":"privateResult"},)"
    R"({"id":"B0000000-0000-4000-8000-000000000002","kind":"publicOrigin"}],"revocationGeneration":0,)"
    R"("rules":[{"allowedSinks":[{"kind":"local"},{"kind":"publicWeb","resourceID":"B0000000-0000-4000-8000-000000000002"}],)"
    R"("capabilityID":"research.read","capabilityVersion":1,"id":"C0000000-0000-4000-8000-000000000003",)"
    R"("maximumEffects":10,"operations":["compute","read"],)"
    R"("resourceIDs":["A0000000-0000-4000-8000-000000000001","B0000000-0000-4000-8000-000000000002"]}],)"
    R"("runID":"33333333-3333-4333-8333-333333333333","schemaVersion":1,)"
    R"("taskID":"22222222-2222-4222-8222-222222222222"})";

// SHA-256 of the bytes above, computed independently of this code.
constexpr const char* kExampleDigest =
    "a3e5e0fea78f27df9d069aeac5ee96bba4217797be6b7e0fb7dbf48d4ca6987d";

Case structuralError(const GeneralTaskAuthorityManifest& m) {
    try {
        m.validateStructure();
    } catch (const GeneralTaskAuthorityError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "expected a structural error";
    return Case::expired;
}

std::optional<Case> errorAt(const GeneralTaskAuthorityManifest& m, double now) {
    try {
        m.validate(Date::fromReferenceSeconds(now));
    } catch (const GeneralTaskAuthorityError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

TEST(TaskAuthorityManifest, WorkedExampleHasTheExactCanonicalBytesAndDigest) {
    const auto m = exampleManifest();
    EXPECT_EQ(m.canonicalData(), kExampleCanonical);
    EXPECT_EQ(m.canonicalSHA256(), kExampleDigest);
    EXPECT_TRUE(GeneralTaskAuthorityManifest::isSHA256(m.canonicalSHA256()));
}

TEST(TaskAuthorityManifest, DigestIgnoresArrayOrderButEqualityDoesNot) {
    const auto a = exampleManifest();
    auto b = a;
    std::swap(b.resources[0], b.resources[1]);
    std::swap(b.rules[0].operations[0], b.rules[0].operations[1]);
    std::swap(b.rules[0].resourceIDs[0], b.rules[0].resourceIDs[1]);
    std::swap(b.rules[0].allowedSinks[0], b.rules[0].allowedSinks[1]);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.canonicalData(), b.canonicalData());

    // A second rule listed first still comes out after the smaller identifier.
    auto c = a;
    auto second = a.rules[0];
    second.id = uuid("0C000000-0000-4000-8000-000000000004");
    c.rules.push_back(second);
    auto d = c;
    std::swap(d.rules[0], d.rules[1]);
    EXPECT_EQ(c.canonicalSHA256(), d.canonicalSHA256());
    EXPECT_LT(c.canonicalData().find("0C000000-0000-4000-8000-000000000004"),
              c.canonicalData().find("C0000000-0000-4000-8000-000000000003"));
}

TEST(TaskAuthorityManifest, SinksSortByKindThenAbsentIdentifierFirst) {
    auto m = exampleManifest();
    const UUID account = uuid("D0000000-0000-4000-8000-000000000005");
    const UUID object = uuid("E0000000-0000-4000-8000-000000000006");
    m.resources.push_back({account, ResourceKind::connectedAccount, "acct", "tenant", {}});
    m.resources.push_back({object, ResourceKind::remoteObject, "acct", "tenant", account});
    m.rules[0].allowedSinks = {{SinkKind::publicWeb, kPublicOriginID},
                               {SinkKind::connectedProvider, object},
                               {SinkKind::local, {}},
                               {SinkKind::firstPartyModel, {}},
                               {SinkKind::connectedProvider, account}};
    const std::string bytes = m.canonicalData();
    const auto at = [&](const std::string& s) { return bytes.find(s); };
    const std::string d = R"({"kind":"connectedProvider","resourceID":"D0000000)";
    const std::string e = R"({"kind":"connectedProvider","resourceID":"E0000000)";
    EXPECT_LT(at(d), at(e));
    EXPECT_LT(at(e), at(R"({"kind":"firstPartyModel"})"));
    EXPECT_LT(at(R"({"kind":"firstPartyModel"})"), at(R"({"kind":"local"})"));
    EXPECT_LT(at(R"({"kind":"local"})"), at(R"({"kind":"publicWeb")"));
}

TEST(TaskAuthorityManifest, OperationsSortByRawValue) {
    auto m = exampleManifest();
    m.rules[0].operations.assign(kAllGeneralTaskOperations.begin(), kAllGeneralTaskOperations.end());
    const std::string bytes = m.canonicalData();
    EXPECT_NE(bytes.find(R"("operations":["compute","createCandidate","createPrivateFile","delete",)"
                         R"("executeCode","guiInput","prepareDraft","publish","purchase","read",)"
                         R"("remoteCreate","remoteUpdate","send","updateConditional"])"),
              std::string::npos);
}

TEST(TaskAuthorityManifest, PlainJsonRoundTripKeepsValueAndDigest) {
    auto m = exampleManifest();
    m.parentGrantID = uuid("44444444-4444-4444-8444-444444444444");
    m.revocationGeneration = std::numeric_limits<std::uint64_t>::max();
    m.issuedAt = Date::fromReferenceSeconds(757382400.123456789);
    const std::string text = json::write(nlohmann::json(m));
    const auto back = json::parse(text).get<GeneralTaskAuthorityManifest>();
    EXPECT_EQ(back, m);
    EXPECT_EQ(back.canonicalSHA256(), m.canonicalSHA256());
}

TEST(TaskAuthorityManifest, AbsentOptionalsAreLeftOutAndParentGrantIsWrittenWhenPresent) {
    auto m = exampleManifest();
    EXPECT_EQ(m.canonicalData().find("parentGrantID"), std::string::npos);
    m.parentGrantID = uuid("44444444-4444-4444-8444-444444444444");
    EXPECT_NE(m.canonicalData().find(
                  R"("parentGrantID":"44444444-4444-4444-8444-444444444444","policyVersion")"),
              std::string::npos);
}

TEST(TaskAuthorityManifest, StringsKeepSolidusAndNonAsciiAndEscapeControls) {
    auto m = exampleManifest();
    const UUID account = uuid("D0000000-0000-4000-8000-000000000005");
    m.resources.push_back(
        {account, ResourceKind::connectedAccount, "a/b\"c\\\n\x01\x7f", "tenant/\xC3\xB8", {}});
    const std::string bytes = m.canonicalData();
    EXPECT_NE(bytes.find(R"("accountID":"a/b\"c\\\n\u0001)"
                         "\x7f"
                         R"(","id":"D0000000-0000-4000-8000-000000000005","kind":"connectedAccount",)"
                         R"("tenantID":"tenant/)"
                         "\xC3\xB8\"}"),
              std::string::npos)
        << bytes;
}

TEST(TaskAuthorityManifest, PlainJsonDecodingChecksTypesOnly) {
    // A manifest that fails every check still decodes.
    const std::string text =
        R"({"schemaVersion":7,"id":"11111111-1111-4111-8111-111111111111",)"
        R"("taskID":"22222222-2222-4222-8222-222222222222","runID":"33333333-3333-4333-8333-333333333333",)"
        R"("parentGrantID":null,"policyVersion":0,"revocationGeneration":0,"issuedAt":5,"expiresAt":1,)"
        R"("approvedPresentationSHA256":"X","resources":[],"rules":[],"extra":true,)"
        R"("budget":{"maximumActiveSeconds":0,"maximumCostUnits":0,"maximumEffects":0}})";
    const auto m = json::parse(text).get<GeneralTaskAuthorityManifest>();
    EXPECT_EQ(m.schemaVersion, 7u);
    EXPECT_FALSE(m.parentGrantID);
    EXPECT_EQ(structuralError(m), Case::unsupportedVersion);

    // Lower-case UUID text is read; written back upper-case.
    auto j = nlohmann::json(exampleManifest());
    j["id"] = "11111111-1111-4111-8111-11111111111a";
    EXPECT_EQ(json::write(nlohmann::json(j.get<GeneralTaskAuthorityManifest>().id)),
              "\"11111111-1111-4111-8111-11111111111A\"");
}

TEST(TaskAuthorityManifest, PlainJsonDecodingFailures) {
    const auto base = nlohmann::json(exampleManifest());
    const std::vector<std::function<void(nlohmann::json&)>> breaks = {
        [](auto& j) { j.erase("taskID"); },
        [](auto& j) { j["runID"] = nullptr; },
        [](auto& j) { j["id"] = "not-a-uuid"; },
        [](auto& j) { j["schemaVersion"] = 4294967296ull; },
        [](auto& j) { j["policyVersion"] = -1; },
        [](auto& j) { j["revocationGeneration"] = 1.5; },
        [](auto& j) { j["issuedAt"] = "757382400"; },
        [](auto& j) { j["resources"][0]["kind"] = "PrivateResult"; },
        [](auto& j) { j["rules"][0]["operations"][0] = "Read"; },
        [](auto& j) { j["rules"][0]["allowedSinks"][0]["kind"] = "web"; },
        [](auto& j) { j["budget"]["maximumEffects"] = true; },
        [](auto& j) { j["rules"][0]["capabilityVersion"] = "1"; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        auto j = base;
        breaks[i](j);
        EXPECT_THROW((void)json::decode<GeneralTaskAuthorityManifest>(j), json::JsonError)
            << "case " << i;
    }
}

// ---------------------------------------------------------------------------
// Structural check

struct StructureCase {
    const char* name;
    std::function<void(GeneralTaskAuthorityManifest&)> change;
    std::optional<Case> expected; // nullopt: passes
};

class TaskAuthorityManifestStructure : public testing::TestWithParam<StructureCase> {};

TEST_P(TaskAuthorityManifestStructure, FirstFailingCheckIsReported) {
    auto m = exampleManifest();
    GetParam().change(m);
    if (GetParam().expected) {
        EXPECT_EQ(structuralError(m), *GetParam().expected);
        // The structural error also comes out of the other entry points.
        try {
            (void)m.canonicalSHA256();
            ADD_FAILURE() << "digest of an invalid manifest";
        } catch (const GeneralTaskAuthorityError& e) {
            EXPECT_EQ(e.errorCase(), *GetParam().expected);
        }
        EXPECT_EQ(errorAt(m, kIssued), GetParam().expected);
    } else {
        EXPECT_NO_THROW(m.validateStructure());
    }
}

const UUID kAccountID = uuid("D0000000-0000-4000-8000-000000000005");
const UUID kObjectID = uuid("E0000000-0000-4000-8000-000000000006");
const UUID kFolderID = uuid("F0000000-0000-4000-8000-000000000007");
const UUID kFileID = uuid("F0000000-0000-4000-8000-000000000008");

void addAccount(GeneralTaskAuthorityManifest& m, std::string tenant = "tenant") {
    m.resources.push_back({kAccountID, ResourceKind::connectedAccount, "acct", tenant, {}});
}

void addRemoteObject(GeneralTaskAuthorityManifest& m, std::optional<UUID> parent,
                     std::string tenant = "tenant") {
    m.resources.push_back({kObjectID, ResourceKind::remoteObject, "acct", tenant, parent});
}

void addPublicOrigins(GeneralTaskAuthorityManifest& m, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        UUID::Bytes bytes{};
        bytes[0] = 0x70;
        bytes[14] = static_cast<std::uint8_t>(i >> 8);
        bytes[15] = static_cast<std::uint8_t>(i);
        m.resources.push_back({UUID(bytes), ResourceKind::publicOrigin, {}, {}, {}});
    }
}

void addRuleCopies(GeneralTaskAuthorityManifest& m, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        auto rule = m.rules[0];
        UUID::Bytes bytes{};
        bytes[0] = 0x71;
        bytes[15] = static_cast<std::uint8_t>(i);
        rule.id = UUID(bytes);
        m.rules.push_back(rule);
    }
}

GeneralTaskAuthorityRule& rule(GeneralTaskAuthorityManifest& m) { return m.rules[0]; }

const std::string kNfcTenant = "Bj\xC3\xB8rn \xC3\xA5s";   // "Bjørn ås", precomposed å
const std::string kNfdTenant = "Bj\xC3\xB8rn a\xCC\x8As";  // same text, decomposed å

const StructureCase kStructureCases[] = {
    // Versions come first, whatever else is wrong.
    {"SchemaVersion2WithEverythingBroken",
     [](auto& m) {
         m.schemaVersion = 2;
         m.expiresAt = m.issuedAt;
         m.approvedPresentationSHA256 = "X";
         m.budget = {0, 0, 0};
         m.rules.clear();
     },
     Case::unsupportedVersion},
    {"PolicyVersionZero", [](auto& m) { m.policyVersion = 0; }, Case::unsupportedVersion},
    // Window of validity.
    {"IssuedEqualsExpires", [](auto& m) { m.expiresAt = m.issuedAt; }, Case::invalidIdentity},
    {"IssuedAfterExpires",
     [](auto& m) { m.issuedAt = m.expiresAt.addingTimeInterval(1); },
     Case::invalidIdentity},
    {"InfiniteExpiry",
     [](auto& m) { m.expiresAt = Date::fromReferenceSeconds(INFINITY); },
     Case::invalidIdentity},
    {"NaNIssued", [](auto& m) { m.issuedAt = Date::fromReferenceSeconds(NAN); },
     Case::invalidIdentity},
    {"NaNExpiry", [](auto& m) { m.expiresAt = Date::fromReferenceSeconds(NAN); },
     Case::invalidIdentity},
    {"IdentityBeforePresentation",
     [](auto& m) {
         m.expiresAt = m.issuedAt;
         m.approvedPresentationSHA256 = "";
     },
     Case::invalidIdentity},
    // Presentation digest.
    {"UpperCaseDigest",
     [](auto& m) { m.approvedPresentationSHA256 = std::string(64, 'A'); },
     Case::invalidPresentation},
    {"Digest63", [](auto& m) { m.approvedPresentationSHA256.pop_back(); },
     Case::invalidPresentation},
    {"Digest65", [](auto& m) { m.approvedPresentationSHA256 += "0"; }, Case::invalidPresentation},
    {"PresentationBeforeBudget",
     [](auto& m) {
         m.approvedPresentationSHA256 = "g";
         m.budget.maximumEffects = 0;
     },
     Case::invalidPresentation},
    // Budget.
    {"ZeroCostUnitsPass", [](auto& m) { m.budget.maximumCostUnits = 0; }, std::nullopt},
    {"ZeroEffects", [](auto& m) { m.budget.maximumEffects = 0; }, Case::invalidBudget},
    {"ZeroActiveSeconds", [](auto& m) { m.budget.maximumActiveSeconds = 0; }, Case::invalidBudget},
    {"128ResourcesPass", [](auto& m) { addPublicOrigins(m, 126); }, std::nullopt},
    {"129Resources", [](auto& m) { addPublicOrigins(m, 127); }, Case::invalidBudget},
    {"129DuplicateResourcesAreABudgetFault",
     [](auto& m) {
         for (int i = 0; i < 127; ++i) m.resources.push_back(m.resources[0]);
     },
     Case::invalidBudget},
    {"64RulesPass", [](auto& m) { addRuleCopies(m, 63); }, std::nullopt},
    {"65Rules", [](auto& m) { addRuleCopies(m, 64); }, Case::invalidBudget},
    // Duplicate identities.
    {"DuplicateResourceBeforeInvalidResource",
     [](auto& m) {
         m.resources.push_back(m.resources[0]);
         m.resources[0].accountID = "";
     },
     Case::duplicateIdentity},
    {"DuplicateRuleID", [](auto& m) { m.rules.push_back(m.rules[0]); }, Case::invalidRule},
    // Resources.
    {"FolderWithEmptyAccount",
     [](auto& m) {
         m.resources.push_back({kFolderID, ResourceKind::selectedFolder, "", {}, {}});
     },
     Case::invalidResource},
    {"PublicOriginWithTenant", [](auto& m) { m.resources[0].tenantID = "t"; },
     Case::invalidResource},
    {"InvalidResourceBeforeMissingRules",
     [](auto& m) {
         m.resources[1].tenantID = "t";
         m.rules.clear();
     },
     Case::invalidResource},
    {"AccountTenant256Pass", [](auto& m) { addAccount(m, std::string(256, 't')); }, std::nullopt},
    {"AccountTenant257", [](auto& m) { addAccount(m, std::string(257, 't')); },
     Case::invalidResource},
    {"AccountEmptyTenant", [](auto& m) { addAccount(m, ""); }, Case::invalidResource},
    {"AccountWithoutAccountID",
     [](auto& m) {
         addAccount(m);
         m.resources.back().accountID.reset();
     },
     Case::invalidResource},
    {"AccountWithParent",
     [](auto& m) {
         addAccount(m);
         m.resources.back().parentID = kPublicOriginID;
     },
     Case::invalidResource},
    {"RemoteObjectUnderMatchingAccountPass",
     [](auto& m) {
         addAccount(m);
         addRemoteObject(m, kAccountID);
     },
     std::nullopt},
    {"RemoteObjectBeforeItsAccountPass",
     [](auto& m) {
         addRemoteObject(m, kAccountID);
         addAccount(m);
     },
     std::nullopt},
    {"RemoteObjectUnderCanonicallyEquivalentTenantPass",
     [](auto& m) {
         addAccount(m, kNfcTenant);
         addRemoteObject(m, kAccountID, kNfdTenant);
     },
     std::nullopt},
    {"RemoteObjectBeforeAccountMissingItsIdentifiers",
     [](auto& m) {
         addRemoteObject(m, kAccountID);
         m.resources.push_back({kAccountID, ResourceKind::connectedAccount, {}, {}, {}});
     },
     Case::invalidResource},
    {"RemoteObjectOtherTenant",
     [](auto& m) {
         addAccount(m);
         addRemoteObject(m, kAccountID, "other");
     },
     Case::invalidResource},
    {"RemoteObjectWithoutParent", [](auto& m) { addRemoteObject(m, std::nullopt); },
     Case::invalidResource},
    {"RemoteObjectUnderPublicOrigin", [](auto& m) { addRemoteObject(m, kPublicOriginID); },
     Case::invalidResource},
    {"ParentIsItself",
     [](auto& m) {
         m.resources.push_back({kFileID, ResourceKind::selectedFile, {}, {}, kFileID});
     },
     Case::invalidResource},
    {"ParentMissing",
     [](auto& m) {
         m.resources.push_back({kFileID, ResourceKind::selectedFile, {}, {}, kFolderID});
     },
     Case::invalidResource},
    {"FileUnderFolderPass",
     [](auto& m) {
         m.resources.push_back({kFileID, ResourceKind::selectedFile, {}, {}, kFolderID});
         m.resources.push_back({kFolderID, ResourceKind::selectedFolder, {}, {}, {}});
     },
     std::nullopt},
    {"FolderUnderFolder",
     [](auto& m) {
         m.resources.push_back({kFolderID, ResourceKind::selectedFolder, {}, {}, {}});
         m.resources.push_back({kFileID, ResourceKind::selectedFolder, {}, {}, kFolderID});
     },
     Case::invalidResource},
    {"FileUnderPublicOrigin",
     [](auto& m) {
         m.resources.push_back({kFileID, ResourceKind::selectedFile, {}, {}, kPublicOriginID});
     },
     Case::invalidResource},
    // Rules.
    {"NoRules", [](auto& m) { m.rules.clear(); }, Case::invalidRule},
    {"NoResources", [](auto& m) { m.resources.clear(); }, Case::invalidRule},
    {"CapabilityCapital", [](auto& m) { rule(m).capabilityID = "Research.read"; },
     Case::invalidRule},
    {"CapabilityHyphen", [](auto& m) { rule(m).capabilityID = "research-read"; },
     Case::invalidRule},
    {"CapabilityEmpty", [](auto& m) { rule(m).capabilityID = ""; }, Case::invalidRule},
    {"Capability80Pass", [](auto& m) { rule(m).capabilityID = std::string(80, 'a'); },
     std::nullopt},
    {"Capability81", [](auto& m) { rule(m).capabilityID = std::string(81, 'a'); },
     Case::invalidRule},
    {"CapabilityDigitsUnderscorePass", [](auto& m) { rule(m).capabilityID = "a_1.b2"; },
     std::nullopt},
    {"CapabilityVersionZero", [](auto& m) { rule(m).capabilityVersion = 0; }, Case::invalidRule},
    {"NoOperations", [](auto& m) { rule(m).operations.clear(); }, Case::invalidRule},
    {"NoRuleResources", [](auto& m) { rule(m).resourceIDs.clear(); }, Case::invalidRule},
    {"NoSinks", [](auto& m) { rule(m).allowedSinks.clear(); }, Case::invalidRule},
    {"RuleZeroEffects", [](auto& m) { rule(m).maximumEffects = 0; }, Case::invalidRule},
    {"RepeatedOperation", [](auto& m) { rule(m).operations.push_back(Op::read); },
     Case::invalidRule},
    {"RepeatedResource", [](auto& m) { rule(m).resourceIDs.push_back(kPublicOriginID); },
     Case::invalidRule},
    {"RepeatedSink", [](auto& m) { rule(m).allowedSinks.push_back({SinkKind::local, {}}); },
     Case::invalidRule},
    {"RuleEffectsAboveBudget", [](auto& m) { rule(m).maximumEffects = 21; }, Case::invalidRule},
    {"RuleEffectsEqualBudgetPass", [](auto& m) { rule(m).maximumEffects = 20; }, std::nullopt},
    {"UnknownRuleResource", [](auto& m) { rule(m).resourceIDs.push_back(kFolderID); },
     Case::invalidRule},
    {"LocalSinkWithResource",
     [](auto& m) { rule(m).allowedSinks[1].resourceID = kPrivateResultID; }, Case::invalidRule},
    {"FirstPartyModelSinkWithResource",
     [](auto& m) {
         rule(m).allowedSinks.push_back({SinkKind::firstPartyModel, kPrivateResultID});
     },
     Case::invalidRule},
    {"PublicWebSinkWithoutResource",
     [](auto& m) { rule(m).allowedSinks[0].resourceID.reset(); }, Case::invalidRule},
    {"PublicWebSinkNamingAccount",
     [](auto& m) {
         addAccount(m);
         rule(m).allowedSinks[0].resourceID = kAccountID;
     },
     Case::invalidRule},
    {"ConnectedProviderSinkNamingUnlistedRemoteObjectPass",
     [](auto& m) {
         addAccount(m);
         addRemoteObject(m, kAccountID);
         rule(m).allowedSinks.push_back({SinkKind::connectedProvider, kObjectID});
     },
     std::nullopt},
    {"ConnectedProviderSinkNamingPublicOrigin",
     [](auto& m) {
         rule(m).allowedSinks.push_back({SinkKind::connectedProvider, kPublicOriginID});
     },
     Case::invalidRule},
    {"ConnectedProviderSinkWithoutResource",
     [](auto& m) { rule(m).allowedSinks.push_back({SinkKind::connectedProvider, {}}); },
     Case::invalidRule},
};

INSTANTIATE_TEST_SUITE_P(Cases, TaskAuthorityManifestStructure, testing::ValuesIn(kStructureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Check at an instant

TEST(TaskAuthorityManifest, WindowIncludesIssuedAndExcludesExpiry) {
    const auto m = exampleManifest();
    EXPECT_EQ(errorAt(m, kIssued), std::nullopt);
    EXPECT_EQ(errorAt(m, kExpires - 0.25), std::nullopt);
    EXPECT_EQ(errorAt(m, kExpires), Case::expired);
    EXPECT_EQ(errorAt(m, kExpires + 1e6), Case::expired);
    EXPECT_EQ(errorAt(m, INFINITY), Case::expired);
    EXPECT_EQ(errorAt(m, std::nextafter(kIssued, 0.0)), Case::notYetValid);
    EXPECT_EQ(errorAt(m, -INFINITY), Case::notYetValid);
    // NaN is never at or after the start.
    EXPECT_EQ(errorAt(m, NAN), Case::notYetValid);
}

TEST(TaskAuthorityManifest, ExpiredManifestStillHasItsDigest) {
    const auto m = exampleManifest();
    ASSERT_EQ(errorAt(m, kExpires + 10), Case::expired);
    EXPECT_EQ(m.canonicalSHA256(), kExampleDigest);
}

TEST(TaskAuthorityManifest, ErrorsCarryTheirCaseNameAsCode) {
    try {
        exampleManifest().validate(Date::fromReferenceSeconds(kExpires));
        FAIL();
    } catch (const vesk::Error& e) {
        EXPECT_EQ(e.code(), "expired");
    }
}

// ---------------------------------------------------------------------------
// Values

TEST(TaskAuthorityManifest, ResourceHandlesCompareTextByCanonicalEquivalence) {
    const GeneralTaskResourceHandle a{kAccountID, ResourceKind::connectedAccount, "acct", kNfcTenant,
                                      {}};
    auto b = a;
    b.tenantID = kNfdTenant;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GeneralTaskResourceHandle>{}(a), std::hash<GeneralTaskResourceHandle>{}(b));
    b.tenantID = "other";
    EXPECT_NE(a, b);
    b.tenantID.reset();
    EXPECT_NE(a, b);
}

TEST(TaskAuthorityManifest, OperationsAndRawValues) {
    std::vector<Op> exact;
    for (Op op : kAllGeneralTaskOperations) {
        EXPECT_EQ(operationFromString(toString(op)), op);
        if (requiresExactEffectApproval(op)) exact.push_back(op);
    }
    EXPECT_EQ(exact, (std::vector<Op>{Op::send, Op::publish, Op::purchase, Op::delete_}));
    EXPECT_EQ(toString(Op::delete_), "delete");
    EXPECT_EQ(operationFromString("Delete"), std::nullopt);
    EXPECT_EQ(resourceKindFromString("privateResult"), ResourceKind::privateResult);
    EXPECT_EQ(resourceKindFromString("privateresult"), std::nullopt);
    EXPECT_EQ(sinkKindFromString("publicWeb"), SinkKind::publicWeb);
    EXPECT_EQ(sinkKindFromString(" publicWeb"), std::nullopt);
}

TEST(TaskAuthorityUUID, ParsesEitherCaseAndWritesUpperCase) {
    const auto id = UUID::fromString("a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->uuidString(), "A0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(UUID::fromString(id->uuidString()), id);
    for (const char* bad : {"", "A0B1C2D3E4F54A6B8C7D9E0F1A2B3C4D",
                            "A0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4", "A0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4DE",
                            "A0B1C2D3-E4F5-4A6B-8C7D_9E0F1A2B3C4D", "G0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4D",
                            "{0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4D"}) {
        EXPECT_EQ(UUID::fromString(bad), std::nullopt) << bad;
    }
}

TEST(TaskAuthorityUUID, OrderIsTheOrderOfTheUpperCaseText) {
    const auto a = *UUID::fromString("9FFFFFFF-FFFF-4FFF-8FFF-FFFFFFFFFFFF");
    const auto b = *UUID::fromString("a0000000-0000-4000-8000-000000000000");
    EXPECT_LT(a, b);
    EXPECT_LT(a.uuidString(), b.uuidString());
}

TEST(TaskAuthorityUUID, RandomIsVersion4WithTheStandardVariant) {
    const UUID a = UUID::random();
    const UUID b = UUID::random();
    EXPECT_NE(a, b);
    const std::string text = a.uuidString();
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
}

} // namespace
} // namespace vesk::kit
