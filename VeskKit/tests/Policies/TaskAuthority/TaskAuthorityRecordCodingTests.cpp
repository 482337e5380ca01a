// The exact plain JSON text of every task authority record, a filled one and
// a minimal one, as the task database writes it (sorted, compact, "/"
// escaped), and how each key reads: checked for each record from a
// description of its keys written here, apart from its field list, which
// must then name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskArtifact.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"
#include "VeskKit/Policies/TaskAuthority/GeneralWorkPlanRevision.h"
#include "VeskKit/Policies/TaskAuthority/TaskAttemptResult.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vesk::kit {
namespace {


using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::req;

UUID uuid(std::string_view text) { return UUID::fromString(text).value(); }

const UUID kA = uuid("A0000000-0000-4000-8000-000000000001");
const UUID kB = uuid("B0000000-0000-4000-8000-000000000002");
const UUID kC = uuid("C0000000-0000-4000-8000-000000000003");

// 2025-01-01T00:00:00.5Z and one hour later, as seconds since 2001.
constexpr Date kIssued = Date::fromReferenceSeconds(757382400.5);
constexpr Date kLater = Date::fromReferenceSeconds(757386000);

struct TaskAttemptResultTraits {
    using Record = TaskAttemptResult;
    static Record full() {
        return TaskAttemptResult("attempt/1", "browser.v2", TaskAttemptResult::Outcome::failed,
                                 TaskAttemptResult::Effect::sentUnconfirmed, TaskAttemptResult::Failure::targetChanged,
                                 "controller-1", "screen/readback", TaskAttemptResult::VerifiedProgress::navigationOnly,
                                 "attempt-0", "attempt-00", "target_moved");
    }
    static Record minimal() {
        TaskAttemptResult r;
        r.id = "attempt-2";
        r.adapter = "files";
        return r;
    }
    static constexpr std::string_view kFullJson = R"({"adapter":"browser.v2","controllerID":"controller-1","effect":"sentUnconfirmed","failure":"targetChanged","failureCode":"target_moved","id":"attempt\/1","outcome":"failed","proofKind":"screen\/readback","readbackOfAttemptID":"attempt-00","reconcilesAttemptID":"attempt-0","verifiedProgress":"navigationOnly"})";
    static constexpr std::string_view kMinimalJson = R"({"adapter":"files","effect":"notDispatched","id":"attempt-2","outcome":"running"})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),          req("adapter"),   req("outcome"),          req("effect"),
                opt("failure"),     opt("failureCode"), opt("controllerID"),   opt("proofKind"),
                opt("verifiedProgress"), opt("reconcilesAttemptID"), opt("readbackOfAttemptID")};
    }
};

GeneralTaskResourceHandle filledHandle() {
    return GeneralTaskResourceHandle{kA, GeneralTaskResourceHandle::Kind::remoteObject, "account/1", "tenant-1", kB};
}

struct GeneralTaskResourceHandleTraits {
    using Record = GeneralTaskResourceHandle;
    static Record full() { return filledHandle(); }
    static Record minimal() {
        return GeneralTaskResourceHandle{kC, GeneralTaskResourceHandle::Kind::privateResult, std::nullopt,
                                         std::nullopt, std::nullopt};
    }
    static constexpr std::string_view kFullJson = R"({"accountID":"account\/1","id":"A0000000-0000-4000-8000-000000000001","kind":"remoteObject","parentID":"B0000000-0000-4000-8000-000000000002","tenantID":"tenant-1"})";
    static constexpr std::string_view kMinimalJson = R"({"id":"C0000000-0000-4000-8000-000000000003","kind":"privateResult"})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("kind"), opt("accountID"), opt("tenantID"), opt("parentID")};
    }
};

struct GeneralTaskDataSinkTraits {
    using Record = GeneralTaskDataSink;
    static Record full() { return GeneralTaskDataSink{GeneralTaskDataSink::Kind::publicWeb, kB}; }
    static Record minimal() { return GeneralTaskDataSink{}; }
    static constexpr std::string_view kFullJson = R"({"kind":"publicWeb","resourceID":"B0000000-0000-4000-8000-000000000002"})";
    static constexpr std::string_view kMinimalJson = R"({"kind":"local"})";
    static std::vector<KeyExpectation> keys() { return {req("kind"), opt("resourceID")}; }
};

GeneralTaskAuthorityRule filledRule() {
    return GeneralTaskAuthorityRule{kC,
                                    "research.read",
                                    2,
                                    {GeneralTaskOperation::read, GeneralTaskOperation::delete_},
                                    {kA, kB},
                                    {GeneralTaskDataSinkTraits::full(), GeneralTaskDataSink{}},
                                    10};
}

struct GeneralTaskAuthorityRuleTraits {
    using Record = GeneralTaskAuthorityRule;
    static Record full() { return filledRule(); }
    static Record minimal() { return GeneralTaskAuthorityRule{kA, "", 0, {}, {}, {}, 0}; }
    static constexpr std::string_view kFullJson = R"({"allowedSinks":[{"kind":"publicWeb","resourceID":"B0000000-0000-4000-8000-000000000002"},{"kind":"local"}],"capabilityID":"research.read","capabilityVersion":2,"id":"C0000000-0000-4000-8000-000000000003","maximumEffects":10,"operations":["read","delete"],"resourceIDs":["A0000000-0000-4000-8000-000000000001","B0000000-0000-4000-8000-000000000002"]})";
    static constexpr std::string_view kMinimalJson = R"({"allowedSinks":[],"capabilityID":"","capabilityVersion":0,"id":"A0000000-0000-4000-8000-000000000001","maximumEffects":0,"operations":[],"resourceIDs":[]})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),          req("capabilityID"), req("capabilityVersion"), req("operations"),
                req("resourceIDs"), req("allowedSinks"), req("maximumEffects")};
    }
};

struct GeneralTaskBudgetCeilingTraits {
    using Record = GeneralTaskBudgetCeiling;
    static Record full() { return GeneralTaskBudgetCeiling{900, 100, 20}; }
    static Record minimal() { return GeneralTaskBudgetCeiling{}; }
    static constexpr std::string_view kFullJson = R"({"maximumActiveSeconds":900,"maximumCostUnits":100,"maximumEffects":20})";
    static constexpr std::string_view kMinimalJson = R"({"maximumActiveSeconds":0,"maximumCostUnits":0,"maximumEffects":0})";
    static std::vector<KeyExpectation> keys() {
        return {req("maximumActiveSeconds"), req("maximumCostUnits"), req("maximumEffects")};
    }
};

struct GeneralTaskAuthorityManifestTraits {
    using Record = GeneralTaskAuthorityManifest;
    static Record full() {
        GeneralTaskAuthorityManifest m;
        m.schemaVersion = 1;
        m.id = kA;
        m.taskID = kB;
        m.runID = kC;
        m.parentGrantID = kB;
        m.policyVersion = 3;
        m.revocationGeneration = 4;
        m.issuedAt = kIssued;
        m.expiresAt = kLater;
        m.approvedPresentationSHA256 = std::string(64, 'e');
        m.resources = {filledHandle(), GeneralTaskResourceHandleTraits::minimal()};
        m.rules = {filledRule()};
        m.budget = GeneralTaskBudgetCeilingTraits::full();
        return m;
    }
    static Record minimal() { return GeneralTaskAuthorityManifest{}; }
    static constexpr std::string_view kFullJson = R"({"approvedPresentationSHA256":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","budget":{"maximumActiveSeconds":900,"maximumCostUnits":100,"maximumEffects":20},"expiresAt":757386000,"id":"A0000000-0000-4000-8000-000000000001","issuedAt":757382400.5,"parentGrantID":"B0000000-0000-4000-8000-000000000002","policyVersion":3,"resources":[{"accountID":"account\/1","id":"A0000000-0000-4000-8000-000000000001","kind":"remoteObject","parentID":"B0000000-0000-4000-8000-000000000002","tenantID":"tenant-1"},{"id":"C0000000-0000-4000-8000-000000000003","kind":"privateResult"}],"revocationGeneration":4,"rules":[{"allowedSinks":[{"kind":"publicWeb","resourceID":"B0000000-0000-4000-8000-000000000002"},{"kind":"local"}],"capabilityID":"research.read","capabilityVersion":2,"id":"C0000000-0000-4000-8000-000000000003","maximumEffects":10,"operations":["read","delete"],"resourceIDs":["A0000000-0000-4000-8000-000000000001","B0000000-0000-4000-8000-000000000002"]}],"runID":"C0000000-0000-4000-8000-000000000003","schemaVersion":1,"taskID":"B0000000-0000-4000-8000-000000000002"})";
    static constexpr std::string_view kMinimalJson = R"({"approvedPresentationSHA256":"","budget":{"maximumActiveSeconds":0,"maximumCostUnits":0,"maximumEffects":0},"expiresAt":0,"id":"00000000-0000-0000-0000-000000000000","issuedAt":0,"policyVersion":0,"resources":[],"revocationGeneration":0,"rules":[],"runID":"00000000-0000-0000-0000-000000000000","schemaVersion":0,"taskID":"00000000-0000-0000-0000-000000000000"})";
    static std::vector<KeyExpectation> keys() {
        return {req("schemaVersion"),  req("id"),           req("taskID"),
                req("runID"),          opt("parentGrantID"), req("policyVersion"),
                req("revocationGeneration"), req("issuedAt"), req("expiresAt"),
                req("approvedPresentationSHA256"), req("resources"), req("rules"),
                req("budget")};
    }
};

struct GeneralTaskArtifactTraits {
    using Record = GeneralTaskArtifact;
    static Record full() {
        return GeneralTaskArtifact{kA,
                                   kB,
                                   GeneralTaskArtifactKind::researchNote,
                                   "Notes 1/2",
                                   "text/plain",
                                   4096,
                                   std::string(64, 'd'),
                                   filledHandle(),
                                   {kC, kA},
                                   kIssued,
                                   GeneralTaskArtifactPhase::externallyPublished};
    }
    static Record minimal() {
        GeneralTaskArtifact a;
        a.location = GeneralTaskResourceHandleTraits::minimal();
        return a;
    }
    static constexpr std::string_view kFullJson = R"({"byteCount":4096,"createdAt":757382400.5,"id":"A0000000-0000-4000-8000-000000000001","kind":"researchNote","location":{"accountID":"account\/1","id":"A0000000-0000-4000-8000-000000000001","kind":"remoteObject","parentID":"B0000000-0000-4000-8000-000000000002","tenantID":"tenant-1"},"mimeType":"text\/plain","phase":"externallyPublished","provenanceIDs":["C0000000-0000-4000-8000-000000000003","A0000000-0000-4000-8000-000000000001"],"sha256":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","taskID":"B0000000-0000-4000-8000-000000000002","title":"Notes 1\/2"})";
    static constexpr std::string_view kMinimalJson = R"({"byteCount":0,"createdAt":0,"id":"00000000-0000-0000-0000-000000000000","kind":"localFile","location":{"id":"C0000000-0000-4000-8000-000000000003","kind":"privateResult"},"mimeType":"","phase":"candidate","provenanceIDs":[],"sha256":"","taskID":"00000000-0000-0000-0000-000000000000","title":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),     req("taskID"),   req("kind"),          req("title"),
                req("mimeType"), req("byteCount"), req("sha256"),     req("location"),
                req("provenanceIDs"), req("createdAt"), req("phase")};
    }
};

struct GeneralTaskArtifactVerificationTraits {
    using Record = GeneralTaskArtifactVerification;
    static Record full() {
        return GeneralTaskArtifactVerification{kA, kB, GeneralTaskVerificationLevel::userGoal, "verifier/1",
                                               std::string(64, 'f'), true, kLater};
    }
    static Record minimal() { return GeneralTaskArtifactVerification{}; }
    static constexpr std::string_view kFullJson = R"({"artifactID":"B0000000-0000-4000-8000-000000000002","checkedAt":757386000,"evidenceSHA256":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","id":"A0000000-0000-4000-8000-000000000001","level":"userGoal","passed":true,"verifierID":"verifier\/1"})";
    static constexpr std::string_view kMinimalJson = R"({"artifactID":"00000000-0000-0000-0000-000000000000","checkedAt":0,"evidenceSHA256":"","id":"00000000-0000-0000-0000-000000000000","level":"structure","passed":false,"verifierID":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),           req("artifactID"), req("level"),    req("verifierID"),
                req("evidenceSHA256"), req("passed"),   req("checkedAt")};
    }
};

struct GeneralTaskIntentTraits {
    using Record = GeneralTaskIntent;
    static Record full() { return GeneralTaskIntent{kA, "A deck/report", {"Has a chart", "Cites sources"}, kIssued}; }
    static Record minimal() { return GeneralTaskIntent{}; }
    static constexpr std::string_view kFullJson = R"({"acceptanceCriteria":["Has a chart","Cites sources"],"createdAt":757382400.5,"requestedOutcome":"A deck\/report","taskID":"A0000000-0000-4000-8000-000000000001"})";
    static constexpr std::string_view kMinimalJson = R"({"acceptanceCriteria":[],"createdAt":0,"requestedOutcome":"","taskID":"00000000-0000-0000-0000-000000000000"})";
    static std::vector<KeyExpectation> keys() {
        return {req("taskID"), req("requestedOutcome"), req("acceptanceCriteria"), req("createdAt")};
    }
};

struct GeneralWorkPlanStepTraits {
    using Record = GeneralWorkPlanRevision::Step;
    static Record full() { return GeneralWorkPlanRevision::Step{kB, {kA, kC}, "files.write", "Save the result/draft"}; }
    static Record minimal() { return GeneralWorkPlanRevision::Step{}; }
    static constexpr std::string_view kFullJson = R"({"capabilityID":"files.write","dependencies":["A0000000-0000-4000-8000-000000000001","C0000000-0000-4000-8000-000000000003"],"id":"B0000000-0000-4000-8000-000000000002","purpose":"Save the result\/draft"})";
    static constexpr std::string_view kMinimalJson = R"({"capabilityID":"","dependencies":[],"id":"00000000-0000-0000-0000-000000000000","purpose":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("dependencies"), req("capabilityID"), req("purpose")};
    }
};

struct GeneralWorkPlanRevisionTraits {
    using Record = GeneralWorkPlanRevision;
    static Record full() {
        return GeneralWorkPlanRevision{kC, 2, {GeneralWorkPlanStepTraits::full()}, "Source moved/renamed"};
    }
    static Record minimal() { return GeneralWorkPlanRevision{}; }
    static constexpr std::string_view kFullJson = R"({"reason":"Source moved\/renamed","revision":2,"steps":[{"capabilityID":"files.write","dependencies":["A0000000-0000-4000-8000-000000000001","C0000000-0000-4000-8000-000000000003"],"id":"B0000000-0000-4000-8000-000000000002","purpose":"Save the result\/draft"}],"taskID":"C0000000-0000-4000-8000-000000000003"})";
    static constexpr std::string_view kMinimalJson = R"({"reason":"","revision":0,"steps":[],"taskID":"00000000-0000-0000-0000-000000000000"})";
    static std::vector<KeyExpectation> keys() { return {req("taskID"), req("revision"), req("steps"), req("reason")}; }
};

struct ApprovedTaskSourceTraits {
    using Record = ApprovedTaskSource;
    static Record full() { return ApprovedTaskSource{"src/1", "Sales.xlsx", std::string(64, 'a')}; }
    static Record minimal() { return ApprovedTaskSource{}; }
    static constexpr std::string_view kFullJson = R"({"displayName":"Sales.xlsx","id":"src\/1","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})";
    static constexpr std::string_view kMinimalJson = R"({"displayName":"","id":"","sha256":""})";
    static std::vector<KeyExpectation> keys() { return {req("id"), req("displayName"), req("sha256")}; }
};

struct ApprovedTaskDestinationTraits {
    using Record = ApprovedTaskDestination;
    static Record full() { return ApprovedTaskDestination{"dest-1", "Results/2025", std::vector<std::uint8_t>{0xFB, 0xFF}}; }
    static Record minimal() { return ApprovedTaskDestination{}; }
    static constexpr std::string_view kFullJson = R"({"bookmarkData":"+\/8=","displayName":"Results\/2025","id":"dest-1"})";
    static constexpr std::string_view kMinimalJson = R"({"displayName":"","id":""})";
    static std::vector<KeyExpectation> keys() { return {req("id"), req("displayName"), opt("bookmarkData")}; }
};

ApprovedTaskPlan filledPlan() {
    ApprovedTaskPlan p;
    p.id = "task_1";
    p.title = "Q3 deck";
    p.summary = "Make a deck/report";
    p.details = {"Slide 1", "a/b"};
    p.source = ApprovedTaskSourceTraits::full();
    p.destination = ApprovedTaskDestinationTraits::full();
    p.outputFormats = {ApprovedTaskOutputFormat::pptx, ApprovedTaskOutputFormat::docx};
    p.requestData = {0x00, 0x3F, 0xFF};
    p.createdAt = kIssued;
    p.maximumOutputBytes = 26214400;
    p.maximumAttempts = 3;
    p.maximumActiveSeconds = 900.25;
    return p;
}

struct ApprovedTaskPlanTraits {
    using Record = ApprovedTaskPlan;
    static Record full() { return filledPlan(); }
    static Record minimal() { return ApprovedTaskPlan{}; }
    static constexpr std::string_view kFullJson = R"({"createdAt":757382400.5,"destination":{"bookmarkData":"+\/8=","displayName":"Results\/2025","id":"dest-1"},"details":["Slide 1","a\/b"],"id":"task_1","maximumActiveSeconds":900.25,"maximumAttempts":3,"maximumOutputBytes":26214400,"outputFormats":["pptx","docx"],"requestData":"AD\/\/","source":{"displayName":"Sales.xlsx","id":"src\/1","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},"summary":"Make a deck\/report","title":"Q3 deck"})";
    static constexpr std::string_view kMinimalJson = R"({"createdAt":0,"destination":{"displayName":"","id":""},"details":[],"id":"","maximumActiveSeconds":0,"maximumAttempts":0,"maximumOutputBytes":0,"outputFormats":[],"requestData":"","source":{"displayName":"","id":"","sha256":""},"summary":"","title":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),          req("title"),         req("summary"),           req("details"),
                req("source"),      req("destination"),   req("outputFormats"),     req("requestData"),
                req("createdAt"),   req("maximumOutputBytes"), req("maximumAttempts"), req("maximumActiveSeconds")};
    }
};

struct ApprovedTaskArtifactTraits {
    using Record = ApprovedTaskArtifact;
    static Record full() {
        return ApprovedTaskArtifact{"art-1", "Q3 deck.pptx", ApprovedTaskOutputFormat::docx, std::string(64, 'b'),
                                    123456, "file:///home/u/Results/Q3%20deck.pptx", true};
    }
    static Record minimal() { return ApprovedTaskArtifact{}; }
    static constexpr std::string_view kFullJson = R"({"byteCount":123456,"displayName":"Q3 deck.pptx","format":"docx","id":"art-1","isDelivered":true,"location":"file:\/\/\/home\/u\/Results\/Q3%20deck.pptx","sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"})";
    static constexpr std::string_view kMinimalJson = R"({"byteCount":0,"displayName":"","format":"pptx","id":"","isDelivered":false,"location":"","sha256":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),        req("displayName"), req("format"),     req("sha256"),
                req("byteCount"), req("location"),    req("isDelivered")};
    }
};

struct ApprovedTaskSnapshotTraits {
    using Record = ApprovedTaskSnapshot;
    static Record full() {
        ApprovedTaskSnapshot s;
        s.id = "task_1";
        s.plan = filledPlan();
        s.generation = 7;
        s.revision = -2;
        s.phase = ApprovedTaskPhase::needsApproval;
        // Decoding keeps what was written, an undelivered artifact included.
        ApprovedTaskArtifact pending = ApprovedTaskArtifactTraits::full();
        pending.isDelivered = false;
        s.artifacts = {ApprovedTaskArtifactTraits::full(), pending};
        s.errorMessage = "Could not write to Results/2025.";
        s.updatedAt = kLater;
        s.canRetry = true;
        s.isDismissed = true;
        return s;
    }
    static Record minimal() { return ApprovedTaskSnapshot{}; }
    static constexpr std::string_view kFullJson = R"({"artifacts":[{"byteCount":123456,"displayName":"Q3 deck.pptx","format":"docx","id":"art-1","isDelivered":true,"location":"file:\/\/\/home\/u\/Results\/Q3%20deck.pptx","sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},{"byteCount":123456,"displayName":"Q3 deck.pptx","format":"docx","id":"art-1","isDelivered":false,"location":"file:\/\/\/home\/u\/Results\/Q3%20deck.pptx","sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}],"canRetry":true,"errorMessage":"Could not write to Results\/2025.","generation":7,"id":"task_1","isDismissed":true,"phase":"needsApproval","plan":{"createdAt":757382400.5,"destination":{"bookmarkData":"+\/8=","displayName":"Results\/2025","id":"dest-1"},"details":["Slide 1","a\/b"],"id":"task_1","maximumActiveSeconds":900.25,"maximumAttempts":3,"maximumOutputBytes":26214400,"outputFormats":["pptx","docx"],"requestData":"AD\/\/","source":{"displayName":"Sales.xlsx","id":"src\/1","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},"summary":"Make a deck\/report","title":"Q3 deck"},"revision":-2,"updatedAt":757386000})";
    static constexpr std::string_view kMinimalJson = R"({"artifacts":[],"canRetry":false,"generation":0,"id":"","isDismissed":false,"phase":"awaitingApproval","plan":{"createdAt":0,"destination":{"displayName":"","id":""},"details":[],"id":"","maximumActiveSeconds":0,"maximumAttempts":0,"maximumOutputBytes":0,"outputFormats":[],"requestData":"","source":{"displayName":"","id":"","sha256":""},"summary":"","title":""},"revision":0,"updatedAt":0})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),        req("plan"),         req("generation"), req("revision"),
                req("phase"),     req("artifacts"),    opt("errorMessage"), req("updatedAt"),
                req("canRetry"),  req("isDismissed")};
    }
};

using TaskAuthorityRecordTraits =
    ::testing::Types<TaskAttemptResultTraits, GeneralTaskResourceHandleTraits, GeneralTaskDataSinkTraits,
                     GeneralTaskAuthorityRuleTraits, GeneralTaskBudgetCeilingTraits,
                     GeneralTaskAuthorityManifestTraits, GeneralTaskArtifactTraits,
                     GeneralTaskArtifactVerificationTraits, GeneralTaskIntentTraits, GeneralWorkPlanStepTraits,
                     GeneralWorkPlanRevisionTraits, ApprovedTaskSourceTraits, ApprovedTaskDestinationTraits,
                     ApprovedTaskPlanTraits, ApprovedTaskArtifactTraits, ApprovedTaskSnapshotTraits>;

struct RawValueFailure {
    const char* record;
    json::Value input;
    std::string path;
    std::string description;
    void (*decode)(const json::Value&);
};

template <class T>
void decodeAs(const json::Value& j) {
    (void)json::decode<T>(j);
}

json::Value with(json::Value j, const std::string& key, json::Value value) {
    j[key] = std::move(value);
    return j;
}

TEST(TaskAuthorityRecordCoding, AnUnknownRawValueFailsTheRecordAndNamesTheType) {
    const json::Value plan = json::Value(filledPlan());
    json::Value nestedPlan = json::Value(ApprovedTaskSnapshotTraits::full());
    nestedPlan["plan"]["outputFormats"][1] = "xlsx";
    const RawValueFailure cases[] = {
        {"attempt outcome", with(json::Value(TaskAttemptResultTraits::full()), "outcome", "Failed"), "outcome",
         "Cannot initialize TaskAttemptResult.Outcome from invalid String value Failed", decodeAs<TaskAttemptResult>},
        {"attempt failure", with(json::Value(TaskAttemptResultTraits::full()), "failure", "gone"), "failure",
         "Cannot initialize TaskAttemptResult.Failure from invalid String value gone", decodeAs<TaskAttemptResult>},
        {"attempt progress", with(json::Value(TaskAttemptResultTraits::full()), "verifiedProgress", "all"),
         "verifiedProgress", "Cannot initialize TaskAttemptResult.VerifiedProgress from invalid String value all",
         decodeAs<TaskAttemptResult>},
        {"attempt effect", with(json::Value(TaskAttemptResultTraits::full()), "effect", "sent"), "effect",
         "Cannot initialize TaskAttemptResult.Effect from invalid String value sent", decodeAs<TaskAttemptResult>},
        {"artifact kind", with(json::Value(GeneralTaskArtifactTraits::full()), "kind", "file"), "kind",
         "Cannot initialize GeneralTaskArtifactKind from invalid String value file", decodeAs<GeneralTaskArtifact>},
        {"artifact phase", with(json::Value(GeneralTaskArtifactTraits::full()), "phase", "done"), "phase",
         "Cannot initialize GeneralTaskArtifactPhase from invalid String value done", decodeAs<GeneralTaskArtifact>},
        {"verification level", with(json::Value(GeneralTaskArtifactVerificationTraits::full()), "level", "ux"),
         "level", "Cannot initialize GeneralTaskVerificationLevel from invalid String value ux",
         decodeAs<GeneralTaskArtifactVerification>},
        {"plan format", with(plan, "outputFormats", json::Value::array({"pptx", "PDF"})), "outputFormats[1]",
         "Cannot initialize ApprovedTaskOutputFormat from invalid String value PDF", decodeAs<ApprovedTaskPlan>},
        {"snapshot plan format", nestedPlan, "plan.outputFormats[1]",
         "Cannot initialize ApprovedTaskOutputFormat from invalid String value xlsx", decodeAs<ApprovedTaskSnapshot>},
        {"snapshot phase", with(json::Value(ApprovedTaskSnapshotTraits::full()), "phase", "done"), "phase",
         "Cannot initialize ApprovedTaskPhase from invalid String value done", decodeAs<ApprovedTaskSnapshot>},
        {"artifact format", with(json::Value(ApprovedTaskArtifactTraits::full()), "format", "PPTX"), "format",
         "Cannot initialize ApprovedTaskOutputFormat from invalid String value PPTX", decodeAs<ApprovedTaskArtifact>},
        {"sink kind", with(json::Value(GeneralTaskDataSinkTraits::full()), "kind", "web"), "kind",
         "Cannot initialize GeneralTaskDataSink.Kind from invalid String value web", decodeAs<GeneralTaskDataSink>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        try {
            c.decode(c.input);
            ADD_FAILURE() << "decoded";
        } catch (const json::JsonError& e) {
            EXPECT_EQ(e.errorCase(), json::JsonError::Case::dataCorrupted);
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.description(), c.description);
        }
    }
}

TEST(TaskAuthorityRecordCoding, BytesThatAreNotBase64FailAtTheirKey) {
    const json::Value plan = json::Value(filledPlan());
    json::Value bookmark = plan;
    bookmark["destination"]["bookmarkData"] = "+/8";
    const std::tuple<json::Value, std::string> cases[] = {
        {with(plan, "requestData", "AP//\n"), "requestData"},
        {bookmark, "destination.bookmarkData"},
    };
    for (const auto& [input, path] : cases) {
        SCOPED_TRACE(path);
        const json::JsonError e = json::testing::decodeFailure<ApprovedTaskPlan>(input);
        EXPECT_EQ(e.errorCase(), json::JsonError::Case::dataCorrupted);
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.description(), "Encountered Data is not valid Base64.");
    }
}

TEST(TaskAuthorityRecordCoding, IntegersOutOfRangeFailAtTheirKey) {
    const std::tuple<const char*, json::Value, std::string, void (*)(const json::Value&)> cases[] = {
        {"revision", with(json::Value(GeneralWorkPlanRevisionTraits::full()), "revision", -1), "revision",
         decodeAs<GeneralWorkPlanRevision>},
        {"capabilityVersion", with(json::Value(filledRule()), "capabilityVersion", 4294967296.0), "capabilityVersion",
         decodeAs<GeneralTaskAuthorityRule>},
        {"byteCount", with(json::Value(GeneralTaskArtifactTraits::full()), "byteCount", 1.5), "byteCount",
         decodeAs<GeneralTaskArtifact>},
        {"generation", with(json::Value(ApprovedTaskSnapshotTraits::full()), "generation", -3), "generation",
         decodeAs<ApprovedTaskSnapshot>},
    };
    for (const auto& [name, input, path, decode] : cases) {
        SCOPED_TRACE(name);
        try {
            decode(input);
            ADD_FAILURE() << "decoded";
        } catch (const json::JsonError& e) {
            EXPECT_EQ(e.errorCase(), json::JsonError::Case::dataCorrupted) << e.what();
            EXPECT_EQ(e.path(), path);
        }
    }
}

} // namespace
} // namespace vesk::kit

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(TaskAuthority, RecordCoding, kit::TaskAuthorityRecordTraits);
} // namespace vesk::json::testing
