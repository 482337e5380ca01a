// The JSON coding rules every stored record shares, checked for each record
// from one description of its keys: which are required, which optional
// (left out when absent, absent when missing or null) and which always
// written but defaulted on reading.

#include "Base/Json/Coding.h"
#include "Base/Json/Fields.h"
#include "Base/tests/Json/RecordCodingChecks.h"
#include "VeskKit/Records/ActionObservationRecord.h"
#include "VeskKit/Records/ActionSessionRecord.h"
#include "VeskKit/Records/ActionStepRecord.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Records/BlacklistRule.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"
#include "VeskKit/Records/KnowledgeImportRecord.h"
#include "VeskKit/Records/Moment.h"
#include "VeskKit/Records/ProfileConfirmation.h"
#include "VeskKit/Records/ProfileFact.h"
#include "VeskKit/Records/TaskState.h"
#include "VeskKit/Records/WorkSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {
namespace {

using json::JsonError;
using Case = JsonError::Case;

using json::testing::KeyRule;
using json::testing::KeyExpectation;
using json::testing::mistyped;
using json::testing::opt;
using json::testing::req;

// ---------------------------------------------------------------------------
// One traits struct per record: a record with every optional set, one with
// none set, their exact stored JSON text, and its keys in declaration order.

struct MomentTraits {
    using Record = Moment;
    static constexpr std::string_view kFullJson =
        R"({"appBundleId":"com.example.browser","audioPath":"\/audio\/1.m4a","deletedAt":1700000100000,"deviceId":"device-1","distilledAt":1700000050000,"framePath":"\/frames\/1.jpg","id":"m1","kind":"url_visit","meta":"{\"k\":\"v\"}","seq":42,"sessionId":"s1","text":"hello","ts":1700000000123,"url":"https:\/\/example.com\/a\/b","windowTitle":"Inbox"})";
    static constexpr std::string_view kMinimalJson = R"({"deviceId":"device-2","id":"m2","kind":"journal","seq":7,"ts":-5})";
    static Moment full() {
        return Moment{"m1", 42, 1'700'000'000'123, MomentKind::urlVisit, "com.example.browser", "Inbox",
                      "https://example.com/a/b", "hello", "/frames/1.jpg", "/audio/1.m4a", "s1",
                      R"({"k":"v"})", "device-1", 1'700'000'100'000, 1'700'000'050'000};
    }
    static Moment minimal() {
        Moment m;
        m.id = "m2";
        m.seq = 7;
        m.ts = -5;
        m.kind = MomentKind::journal;
        m.deviceId = "device-2";
        return m;
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),        req("seq"),        req("ts"),        req("kind"),
                opt("appBundleId"), opt("windowTitle"), opt("url"),     opt("text"),
                opt("framePath"), opt("audioPath"),  opt("sessionId"), opt("meta"),
                req("deviceId"),  opt("deletedAt"),  opt("distilledAt")};
    }
};

struct WorkSessionTraits {
    using Record = WorkSession;
    static constexpr std::string_view kFullJson =
        R"({"apps":["com.a","com.b"],"endedAt":2000,"id":"s1","keyFrame":"\/frames\/k.jpg","startedAt":1000,"summary":"Wrote the report","title":"Writing"})";
    static constexpr std::string_view kMinimalJson = R"({"apps":[],"id":"s2","startedAt":1000})";
    static WorkSession full() {
        return WorkSession{"s1", 1000, 2000, "Writing", "Wrote the report", {"com.a", "com.b"}, "/frames/k.jpg"};
    }
    static WorkSession minimal() { return WorkSession{"s2", 1000, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt}; }
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("startedAt"), opt("endedAt"), opt("title"), opt("summary"), req("apps"), opt("keyFrame")};
    }
};

struct CardTraits {
    using Record = Card;
    static constexpr std::string_view kFullJson =
        R"({"body":"Considering a bike","claimKey":"bike purchase","createdAt":100,"deletedAt":500,"id":"c1","importance":0.75,"meta":"{\"a\":1}","occurredAt":90,"pinned":true,"sessionId":"s1","source":"user_explicit","supersededBy":"c9","title":"Bike","type":"purchase_consideration"})";
    static constexpr std::string_view kMinimalJson = R"({"body":"B","createdAt":100,"id":"c2","importance":0.5,"occurredAt":90,"pinned":false,"source":"distiller","title":"T","type":"task"})";
    static Card full() {
        return Card{"c1", 100, 90, CardType::purchaseConsideration, "Bike", "Considering a bike", 0.75, true,
                    CardSource::userExplicit, "s1", R"({"a":1})", "c9", 500, "bike purchase"};
    }
    static Card minimal() {
        return Card{"c2", 100, 90, CardType::task, "T", "B", 0.5, false, CardSource::distiller,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),     req("createdAt"), req("occurredAt"),   req("type"),      req("title"),
                req("body"),   req("importance"), req("pinned"),      req("source"),    opt("sessionId"),
                opt("meta"),   opt("supersededBy"), opt("deletedAt"), opt("claimKey")};
    }
};

struct EntityTraits {
    using Record = Entity;
    static constexpr std::string_view kFullJson =
        R"({"aliases":["A.","Anna B."],"deletedAt":30,"dossier":"Dossier text","dossierCardCount":3,"dossierSourceIds":"[\"c1\",\"c2\",\"c3\"]","dossierUpdatedAt":25,"firstSeen":10,"id":"e1","kind":"person","lastSeen":20,"meta":"{\"x\":true}","name":"Anna","salience":0.8,"summary":"A colleague"})";
    static constexpr std::string_view kMinimalJson = R"({"aliases":[],"dossierCardCount":0,"id":"e2","kind":"url","name":"example.com","salience":0.5})";
    static Entity full() {
        return Entity{"e1", EntityKind::person, "Anna", {"A.", "Anna B."}, "A colleague", 10, 20, 0.8,
                      R"({"x":true})", 30, "Dossier text", 25, 3, R"(["c1","c2","c3"])"};
    }
    static Entity minimal() {
        Entity e;
        e.id = "e2";
        e.kind = EntityKind::url;
        e.name = "example.com";
        return e;
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),       req("kind"),          req("name"),  req("aliases"),
                opt("summary"),  opt("firstSeen"),     opt("lastSeen"), req("salience"),
                opt("meta"),     opt("deletedAt"),     opt("dossier"), opt("dossierUpdatedAt"),
                {"dossierCardCount", KeyRule::defaulted}, opt("dossierSourceIds")};
    }
};

struct EdgeTraits {
    using Record = Edge;
    static constexpr std::string_view kFullJson =
        R"({"confidence":0.9,"dst":"e2","id":"g1","observedAt":150,"rel":"works_on","sourceCard":"c1","src":"e1","validFrom":100,"validTo":200})";
    static constexpr std::string_view kMinimalJson = R"({"confidence":1,"dst":"e3","id":"g2","observedAt":150,"rel":"knows","src":"e1"})";
    static Edge full() { return Edge{"g1", "e1", "works_on", "e2", 100, 200, 150, 0.9, "c1"}; }
    static Edge minimal() {
        return Edge{"g2", "e1", "knows", "e3", std::nullopt, std::nullopt, 150, 1, std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),      req("src"),        req("rel"),        req("dst"),       opt("validFrom"),
                opt("validTo"), req("observedAt"), req("confidence"), opt("sourceCard")};
    }
};

struct BlacklistRuleTraits {
    using Record = BlacklistRule;
    static constexpr std::string_view kFullJson =
        R"({"builtin":true,"id":"r1","kind":"url","pattern":"bank.example"})";
    static constexpr std::string_view kMinimalJson = R"({"builtin":false,"id":"r2","kind":"app","pattern":"com.pass"})";
    static BlacklistRule full() { return BlacklistRule{"r1", BlacklistRuleKind::urlPattern, "bank.example", true}; }
    static BlacklistRule minimal() { return BlacklistRule{"r2", BlacklistRuleKind::appBundleId, "com.pass", false}; }
    static std::vector<KeyExpectation> keys() { return {req("id"), req("kind"), req("pattern"), req("builtin")}; }
};

struct ProfileFactTraits {
    using Record = ProfileFact;
    static constexpr std::string_view kFullJson =
        R"({"category":"project_active","evidenceCount":3,"fact":"Works on the launch.","id":"f1","lastConfirmedAt":400,"needsRederivation":true,"origin":"import","sourceCard":"c1","updatedAt":300,"userEdited":true,"validFrom":100,"validTo":900,"weight":0.7})";
    static constexpr std::string_view kMinimalJson = R"({"category":"goal","evidenceCount":1,"fact":"Wants to learn Norwegian.","id":"f2","needsRederivation":false,"origin":"observed","userEdited":false,"weight":0.4})";
    static ProfileFact full() {
        return ProfileFact{"f1", ProfileCategory::projectActive, "Works on the launch.", 0.7, 100, 900, "c1", 300,
                           true, 400, 3, ProfileFactOrigin::imported, true};
    }
    static ProfileFact minimal() {
        return ProfileFact{"f2", ProfileCategory::goal, "Wants to learn Norwegian.", 0.4, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, 1,
                           ProfileFactOrigin::observed, false};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),         req("category"),        req("fact"),          req("weight"),
                opt("validFrom"),  opt("validTo"),         opt("sourceCard"),    opt("updatedAt"),
                req("userEdited"), opt("lastConfirmedAt"), req("evidenceCount"), req("origin"),
                req("needsRederivation")};
    }
};

struct ProfileConfirmationTraits {
    using Record = ProfileConfirmation;
    static constexpr std::string_view kFullJson =
        R"({"createdAt":100,"factId":"f1","id":"q1","proposedFact":"Works on the relaunch.","resolution":"no_longer","resolvedAt":200})";
    static constexpr std::string_view kMinimalJson = R"({"createdAt":100,"factId":"f1","id":"q2","proposedFact":"Still at the firm."})";
    static ProfileConfirmation full() {
        return ProfileConfirmation{"q1", "f1", "Works on the relaunch.", 100, 200,
                                   ProfileConfirmation::Resolution::noLonger};
    }
    static ProfileConfirmation minimal() {
        return ProfileConfirmation{"q2", "f1", "Still at the firm.", 100, std::nullopt, std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("factId"), req("proposedFact"), req("createdAt"), opt("resolvedAt"), opt("resolution")};
    }
};

struct AgentThreadTraits {
    using Record = AgentThread;
    static constexpr std::string_view kFullJson =
        R"({"closedAt":400,"createdAt":100,"id":"t1","lastActiveAt":300,"title":"Trip planning"})";
    static constexpr std::string_view kMinimalJson = R"({"createdAt":100,"id":"t2","lastActiveAt":100})";
    static AgentThread full() { return AgentThread{"t1", 100, 300, "Trip planning", 400}; }
    static AgentThread minimal() { return AgentThread{"t2", 100, 100, std::nullopt, std::nullopt}; }
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("createdAt"), req("lastActiveAt"), opt("title"), opt("closedAt")};
    }
};

struct AgentMessageTraits {
    using Record = AgentMessage;
    static constexpr std::string_view kFullJson =
        R"({"content":"Open the report","id":"ask-user-r1","meta":"{\"a\":1,\"b\":2}","role":"tool","threadId":"t1","ts":200})";
    static constexpr std::string_view kMinimalJson = R"({"content":"","id":"m1","role":"assistant","threadId":"t1","ts":200})";
    static AgentMessage full() {
        return AgentMessage{"ask-user-r1", "t1", 200, AgentRole::tool, "Open the report", R"({"a":1,"b":2})"};
    }
    static AgentMessage minimal() { return AgentMessage{"m1", "t1", 200, AgentRole::assistant, "", std::nullopt}; }
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("threadId"), req("ts"), req("role"), req("content"), opt("meta")};
    }
};

struct AuditLogEntryTraits {
    using Record = AuditLogEntry;
    static constexpr std::string_view kFullJson =
        R"({"dataCategories":["email","phone"],"detail":"{\"redacted\":true}","event":"cloud_call","id":"a1","model":"model-x","ts":100})";
    static constexpr std::string_view kMinimalJson = R"({"dataCategories":[],"event":"delete_range","id":"a2","ts":100})";
    static AuditLogEntry full() {
        return AuditLogEntry{"a1", 100, "cloud_call", "model-x", {"email", "phone"}, R"({"redacted":true})"};
    }
    static AuditLogEntry minimal() { return AuditLogEntry{"a2", 100, "delete_range", std::nullopt, {}, std::nullopt}; }
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("ts"), req("event"), opt("model"), req("dataCategories"), opt("detail")};
    }
};

struct ActionSessionRecordTraits {
    using Record = ActionSessionRecord;
    static constexpr std::string_view kFullJson =
        R"({"approvalMode":"auto_reversible_gui","createdAt":100,"id":"cu1","meta":"{\"stepIndex\":1}","riskTier":2,"status":"awaitingApproval","threadId":"t1","updatedAt":200,"userUtterance":"Book a table"})";
    static constexpr std::string_view kMinimalJson = R"({"approvalMode":"manual","createdAt":100,"id":"cu2","status":"observing","updatedAt":100})";
    static ActionSessionRecord full() {
        return ActionSessionRecord{"cu1", "t1", "Book a table", "awaitingApproval", 2, 100, 200,
                                   "auto_reversible_gui", R"({"stepIndex":1})"};
    }
    static ActionSessionRecord minimal() {
        return ActionSessionRecord{"cu2", std::nullopt, std::nullopt, "observing", std::nullopt, 100, 100,
                                   "manual", std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),        opt("threadId"),  opt("userUtterance"), req("status"), opt("riskTier"),
                req("createdAt"), req("updatedAt"), req("approvalMode"),  opt("meta")};
    }
};

struct ActionStepRecordTraits {
    using Record = ActionStepRecord;
    static constexpr std::string_view kFullJson =
        R"({"approvedAt":110,"auditLogId":"a1","decision":"ask","executedAt":120,"id":"st1","kind":"typeText","outcome":"{\"status\":\"executed\"}","reason":"Fill in the name","requestedAt":100,"seq":3,"sessionId":"cu1","status":"executed","target":"{\"role\":\"AXTextField\"}","textPreview":"hello world"})";
    static constexpr std::string_view kMinimalJson = R"({"decision":"allow","id":"st2","kind":"wait","requestedAt":100,"seq":1,"sessionId":"cu1","status":"requested"})";
    static ActionStepRecord full() {
        return ActionStepRecord{"st1", "cu1", 3, "typeText", R"({"role":"AXTextField"})", "hello world",
                                "Fill in the name", "ask", "executed", 100, 110, 120, R"({"status":"executed"})",
                                "a1"};
    }
    static ActionStepRecord minimal() {
        return ActionStepRecord{"st2", "cu1", 1, "wait", std::nullopt, std::nullopt, std::nullopt, "allow",
                                "requested", 100, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),       req("sessionId"), req("seq"),         req("kind"),       opt("target"),
                opt("textPreview"), opt("reason"), req("decision"),    req("status"),     req("requestedAt"),
                opt("approvedAt"), opt("executedAt"), opt("outcome"),  opt("auditLogId")};
    }
};

struct ActionObservationRecordTraits {
    using Record = ActionObservationRecord;
    static constexpr std::string_view kFullJson =
        R"({"appBundleId":"com.example.mail","appName":"Mail","capturedAt":130,"id":"ob1","observationJson":"{\"elements\":[]}","phase":"verification","promptPreview":"Window: Inbox","seq":4,"sessionId":"cu1","stepId":"st1","windowTitle":"Inbox"})";
    static constexpr std::string_view kMinimalJson = R"({"capturedAt":90,"id":"ob2","observationJson":"{}","phase":"planning","seq":1,"sessionId":"cu1"})";
    static ActionObservationRecord full() {
        return ActionObservationRecord{"ob1", "cu1", "st1", 4, "verification", 130, "com.example.mail", "Mail",
                                       "Inbox", R"({"elements":[]})", "Window: Inbox"};
    }
    static ActionObservationRecord minimal() {
        return ActionObservationRecord{"ob2", "cu1", std::nullopt, 1, "planning", 90, std::nullopt, std::nullopt,
                                       std::nullopt, "{}", std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),          req("sessionId"), opt("stepId"),      req("seq"),
                req("phase"),       req("capturedAt"), opt("appBundleId"), opt("appName"),
                opt("windowTitle"), req("observationJson"), opt("promptPreview")};
    }
};

struct KnowledgeImportRecordTraits {
    using Record = KnowledgeImportRecord;
    static constexpr std::string_view kFullJson =
        R"({"addedMemories":1,"addedProfileFacts":3,"completedAt":200,"contentHash":"sha256:ab","duplicatesSkipped":5,"errorMessage":"The file could not be read.","fileName":"notes.md","fileSize":2048,"fileType":"markdown","id":"k1","irrelevantSkipped":6,"startedAt":100,"status":"failed","updatedMemories":2,"updatedProfileFacts":4})";
    static constexpr std::string_view kMinimalJson = R"({"addedMemories":0,"addedProfileFacts":0,"contentHash":"sha256:cd","duplicatesSkipped":0,"fileName":"cv.pdf","fileSize":0,"fileType":"pdf","id":"k2","irrelevantSkipped":0,"startedAt":100,"status":"processing","updatedMemories":0,"updatedProfileFacts":0})";
    static KnowledgeImportRecord full() {
        return KnowledgeImportRecord{"k1", "sha256:ab", "notes.md", "markdown", 2048, 100, 200,
                                     KnowledgeImportStatus::failed, 1, 2, 3, 4, 5, 6, "The file could not be read."};
    }
    static KnowledgeImportRecord minimal() {
        return KnowledgeImportRecord{"k2", "sha256:cd", "cv.pdf", "pdf", 0, 100, std::nullopt,
                                     KnowledgeImportStatus::processing, 0, 0, 0, 0, 0, 0, std::nullopt};
    }
    static std::vector<KeyExpectation> keys() {
        return {req("id"),            req("contentHash"),       req("fileName"),         req("fileType"),
                req("fileSize"),      req("startedAt"),         opt("completedAt"),      req("status"),
                req("addedMemories"), req("updatedMemories"),   req("addedProfileFacts"), req("updatedProfileFacts"),
                req("duplicatesSkipped"), req("irrelevantSkipped"), opt("errorMessage")};
    }
};

struct TaskStateTraits {
    using Record = TaskState;
    static constexpr std::string_view kFullJson =
        R"({"automaticallyCompleted":true,"completedAt":1700000000000,"completionEvidenceCardId":"card-7",)"
        R"("completionReason":"Matched clear completion evidence: sent","status":"completed"})";
    static constexpr std::string_view kMinimalJson = R"({"automaticallyCompleted":false,"status":"open"})";
    static TaskState full() {
        return TaskState{TaskStatus::completed, 1'700'000'000'000, "card-7", "Matched clear completion evidence: sent",
                         true};
    }
    static TaskState minimal() { return TaskState::openDefault(); }
    static std::vector<KeyExpectation> keys() {
        return {req("status"), opt("completedAt"), opt("completionEvidenceCardId"), opt("completionReason"),
                req("automaticallyCompleted")};
    }
};

// ---------------------------------------------------------------------------

std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    return keys;
}

template <class Traits>
class RecordCoding : public ::testing::Test {
protected:
    using Record = typename Traits::Record;

    static json::Value encoded(const Record& r) { return json::Value(r); }

    static Record decoded(const json::Value& j) { return json::decode<Record>(j); }

    static JsonError decodeFailure(const json::Value& j) {
        try {
            (void)decoded(j);
        } catch (const JsonError& e) {
            return e;
        }
        ADD_FAILURE() << "decoded without error: " << j.dump();
        return JsonError(Case::malformed, "none");
    }
};

using RecordTraits = ::testing::Types<MomentTraits, WorkSessionTraits, CardTraits, EntityTraits, EdgeTraits,
                                      BlacklistRuleTraits, ProfileFactTraits, ProfileConfirmationTraits,
                                      AgentThreadTraits, AgentMessageTraits, AuditLogEntryTraits,
                                      ActionSessionRecordTraits, ActionStepRecordTraits,
                                      ActionObservationRecordTraits, KnowledgeImportRecordTraits, TaskStateTraits>;
TYPED_TEST_SUITE(RecordCoding, RecordTraits);

TYPED_TEST(RecordCoding, RoundTripsThroughJsonText) {
    for (const auto& record : {TypeParam::full(), TypeParam::minimal()}) {
        const std::string text = json::write(this->encoded(record));
        EXPECT_EQ(this->decoded(json::parse(text)), record) << text;
    }
}

TYPED_TEST(RecordCoding, FieldListNamesTheKeysWithTheirRules) {
    json::testing::expectFieldList<typename TypeParam::Record>(TypeParam::keys());
}

TYPED_TEST(RecordCoding, WritesAndReadsTheStoredBytes) {
    EXPECT_EQ(json::write(this->encoded(TypeParam::full())), TypeParam::kFullJson);
    EXPECT_EQ(json::write(this->encoded(TypeParam::minimal())), TypeParam::kMinimalJson);
    EXPECT_EQ(this->decoded(json::parse(TypeParam::kFullJson)), TypeParam::full());
    EXPECT_EQ(this->decoded(json::parse(TypeParam::kMinimalJson)), TypeParam::minimal());
}

TYPED_TEST(RecordCoding, WritesEveryKeyInDeclarationOrder) {
    std::vector<std::string> declared;
    for (const KeyExpectation& entry : TypeParam::keys()) declared.push_back(entry.key);
    nlohmann::ordered_json ordered = TypeParam::full();
    EXPECT_EQ(keysOf(ordered), declared);
}

TYPED_TEST(RecordCoding, LeavesOutAbsentOptionalsAndWritesNoNull) {
    nlohmann::ordered_json ordered = TypeParam::minimal();
    std::vector<std::string> expected;
    for (const KeyExpectation& entry : TypeParam::keys()) {
        if (entry.rule != KeyRule::optional) expected.push_back(entry.key);
    }
    EXPECT_EQ(keysOf(ordered), expected);
    for (const auto& item : ordered.items()) EXPECT_FALSE(item.value().is_null()) << item.key();
}

TYPED_TEST(RecordCoding, MissingNullOrMistypedRequiredKeyFailsTheRecord) {
    const json::Value full = this->encoded(TypeParam::full());
    for (const KeyExpectation& entry : TypeParam::keys()) {
        if (entry.rule != KeyRule::required) continue;
        SCOPED_TRACE(entry.key);

        json::Value missing = full;
        missing.erase(entry.key);
        JsonError e = this->decodeFailure(missing);
        EXPECT_EQ(e.errorCase(), Case::keyNotFound);
        EXPECT_NE(e.description().find("\"" + entry.key + "\""), std::string::npos) << e.what();

        json::Value null = full;
        null[entry.key] = nullptr;
        e = this->decodeFailure(null);
        EXPECT_EQ(e.errorCase(), Case::valueNotFound);
        EXPECT_EQ(e.path(), entry.key);

        json::Value wrong = full;
        wrong[entry.key] = mistyped(full.at(entry.key));
        e = this->decodeFailure(wrong);
        EXPECT_EQ(e.errorCase(), Case::typeMismatch);
        EXPECT_EQ(e.path(), entry.key);
    }
}

TYPED_TEST(RecordCoding, MissingOrNullOptionalReadsAsAbsentButMistypedFails) {
    const json::Value full = this->encoded(TypeParam::full());
    for (const KeyExpectation& entry : TypeParam::keys()) {
        if (entry.rule == KeyRule::required) continue;
        SCOPED_TRACE(entry.key);

        json::Value missing = full;
        missing.erase(entry.key);
        json::Value null = full;
        null[entry.key] = nullptr;
        for (const json::Value& input : {missing, null}) {
            const json::Value again = this->encoded(this->decoded(input));
            if (entry.rule == KeyRule::optional) {
                EXPECT_EQ(again, missing);
            } else {
                EXPECT_TRUE(again.contains(entry.key)) << "a defaulted key is always written";
            }
        }

        json::Value wrong = full;
        wrong[entry.key] = mistyped(full.at(entry.key));
        EXPECT_EQ(this->decodeFailure(wrong).errorCase(), Case::typeMismatch);
    }
}

TYPED_TEST(RecordCoding, IgnoresUnknownKeysAndKeyOrder) {
    nlohmann::ordered_json ordered = TypeParam::full();
    nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
    reversed["someFutureKey"] = {{"nested", true}};
    std::vector<std::string> keys = keysOf(ordered);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) reversed[*k] = ordered[*k];
    const std::string text = json::write(reversed, json::WriteOptions::inOrder());
    EXPECT_EQ(this->decoded(json::parse(text)), TypeParam::full());
}

TYPED_TEST(RecordCoding, RefusesAnythingButAnObject) {
    for (const json::Value& input : {json::Value::array(), json::Value("x"), json::Value(nullptr)}) {
        (void)this->decodeFailure(input);
    }
}

// ---------------------------------------------------------------------------
// Raw values: the stored forms, which often differ from the case names.

template <class E, std::size_t N>
std::vector<std::string> rawValuesOf(const std::array<E, N>& cases) {
    std::vector<std::string> raws;
    for (E e : cases) raws.emplace_back(toString(e));
    return raws;
}

template <class E, std::size_t N, class FromString>
void expectRawValues(const std::array<E, N>& cases, const std::vector<std::string>& expected, FromString fromString) {
    EXPECT_EQ(rawValuesOf(cases), expected);
    for (E e : cases) {
        EXPECT_EQ(fromString(toString(e)), e);
        nlohmann::json j = e;
        EXPECT_EQ(j, nlohmann::json(std::string(toString(e))));
        EXPECT_EQ(j.template get<E>(), e);
    }
}

TEST(RecordRawValues, EveryEnumerationCodesAsItsListedRawValues) {
    expectRawValues(kAllMomentKinds,
                    {"ax_text", "screenshot", "ocr_text", "app_event", "url_visit", "voice_note", "journal",
                     "selection", "clipboard", "daily_summary"},
                    momentKindFromString);
    expectRawValues(kAllCardTypes,
                    {"task", "decision", "idea", "problem", "fact", "preference", "research", "browsing",
                     "meeting", "reflection", "media", "question_open", "document_work", "communication",
                     "purchase_consideration", "journal_entry", "code_work", "daily_summary"},
                    cardTypeFromString);
    expectRawValues(std::array{CardSource::distiller, CardSource::userExplicit, CardSource::journal, CardSource::agent},
                    {"distiller", "user_explicit", "journal", "agent"}, cardSourceFromString);
    expectRawValues(kAllEntityKinds,
                    {"person", "project", "org", "topic", "place", "product", "url", "file", "event"},
                    entityKindFromString);
    expectRawValues(std::array{BlacklistRuleKind::appBundleId, BlacklistRuleKind::urlPattern}, {"app", "url"},
                    blacklistRuleKindFromString);
    expectRawValues(kAllProfileCategories,
                    {"identity", "project_active", "goal", "preference", "style", "relationship", "constraint"},
                    profileCategoryFromString);
    expectRawValues(kAllProfileFactOrigins, {"seed", "import", "user_stated", "observed"},
                    profileFactOriginFromString);
    using Resolution = ProfileConfirmation::Resolution;
    expectRawValues(std::array{Resolution::stillTrue, Resolution::noLonger, Resolution::dismissed},
                    {"still_true", "no_longer", "dismissed"}, profileConfirmationResolutionFromString);
    expectRawValues(std::array{AgentRole::user, AgentRole::assistant, AgentRole::tool},
                    {"user", "assistant", "tool"}, agentRoleFromString);
    expectRawValues(kAllKnowledgeImportStatuses, {"processing", "completed", "failed", "cancelled", "undone"},
                    knowledgeImportStatusFromString);
}

TEST(RecordRawValues, CaseNamesAndOtherSpellingsAreNotRawValues) {
    EXPECT_FALSE(momentKindFromString("Screenshot"));
    EXPECT_FALSE(momentKindFromString("axText"));
    EXPECT_FALSE(cardTypeFromString("todo"));
    EXPECT_FALSE(cardTypeFromString("questionOpen"));
    EXPECT_FALSE(cardSourceFromString("user"));
    EXPECT_FALSE(blacklistRuleKindFromString("appBundleId"));
    EXPECT_FALSE(blacklistRuleKindFromString("App"));
    EXPECT_FALSE(profileCategoryFromString("projectActive"));
    EXPECT_FALSE(profileFactOriginFromString("imported"));
    EXPECT_FALSE(profileFactOriginFromString("userStated"));
    EXPECT_FALSE(agentRoleFromString("User"));
    EXPECT_FALSE(knowledgeImportStatusFromString("Completed"));
    EXPECT_FALSE(knowledgeImportStatusFromString(""));
}

struct UnknownRawValueCase {
    const char* record;
    json::Value full;
    std::string key;
    std::string raw;
    void (*decode)(const json::Value&);
};

template <class T>
void decodeAs(const json::Value& j) {
    (void)json::decode<T>(j);
}

TEST(RecordRawValues, AnUnknownRawValueFailsTheWholeRecord) {
    const UnknownRawValueCase cases[] = {
        {"Moment", json::Value(MomentTraits::full()), "kind", "Screenshot", decodeAs<Moment>},
        {"Card type", json::Value(CardTraits::full()), "type", "todo", decodeAs<Card>},
        {"Card source", json::Value(CardTraits::full()), "source", "user", decodeAs<Card>},
        {"Entity", json::Value(EntityTraits::full()), "kind", "Person", decodeAs<Entity>},
        {"BlacklistRule", json::Value(BlacklistRuleTraits::full()), "kind", "appBundleId", decodeAs<BlacklistRule>},
        {"ProfileFact category", json::Value(ProfileFactTraits::full()), "category", "projectActive",
         decodeAs<ProfileFact>},
        {"ProfileFact origin", json::Value(ProfileFactTraits::full()), "origin", "imported", decodeAs<ProfileFact>},
        {"ProfileConfirmation", json::Value(ProfileConfirmationTraits::full()), "resolution", "stillTrue",
         decodeAs<ProfileConfirmation>},
        {"AgentMessage", json::Value(AgentMessageTraits::full()), "role", "Assistant", decodeAs<AgentMessage>},
        {"KnowledgeImportRecord", json::Value(KnowledgeImportRecordTraits::full()), "status", "Completed",
         decodeAs<KnowledgeImportRecord>},
        {"TaskState", json::Value(TaskStateTraits::full()), "status", "done", decodeAs<TaskState>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        json::Value input = c.full;
        input[c.key] = c.raw;
        try {
            c.decode(input);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.errorCase(), Case::dataCorrupted);
            EXPECT_EQ(e.path(), c.key);
            EXPECT_NE(e.description().find(c.raw), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// Record-specific coding

std::set<std::string> keySet(const json::Value& j) {
    std::set<std::string> keys;
    for (const auto& item : j.items()) keys.insert(item.key());
    return keys;
}

TEST(RecordCodingDetails, MinimalMomentAndCardWriteExactlyTheirRequiredKeys) {
    Moment moment;
    moment.id = "m";
    moment.kind = MomentKind::screenshot;
    moment.deviceId = "d";
    const json::Value momentJson = moment;
    EXPECT_EQ(keySet(momentJson), (std::set<std::string>{"id", "seq", "ts", "kind", "deviceId"}));
    EXPECT_EQ(momentJson.get<Moment>(), moment);

    EXPECT_EQ(keySet(json::Value(CardTraits::minimal())),
              (std::set<std::string>{"id", "createdAt", "occurredAt", "type", "title", "body", "importance",
                                     "pinned", "source"}));
}

TEST(RecordCodingDetails, IntegerFieldsTakeWholeNumbersOnly) {
    json::Value j = MomentTraits::full();
    j["seq"] = 3.0;
    EXPECT_EQ(j.get<Moment>().seq, 3);
    j["seq"] = 2.5;
    EXPECT_THROW((void)json::decode<Moment>(j), JsonError);
    j["seq"] = 9.3e18;  // beyond a signed 64-bit integer
    EXPECT_THROW((void)json::decode<Moment>(j), JsonError);
}

TEST(RecordCodingDetails, EntityDossierCardCountDefaultsToZeroAndIsAlwaysWritten) {
    json::Value j = EntityTraits::full();
    j.erase("dossierCardCount");
    EXPECT_EQ(j.get<Entity>().dossierCardCount, 0);
    j["dossierCardCount"] = nullptr;
    EXPECT_EQ(j.get<Entity>().dossierCardCount, 0);
    j["dossierCardCount"] = 3;
    EXPECT_EQ(j.get<Entity>().dossierCardCount, 3);

    const json::Value written = EntityTraits::minimal();
    ASSERT_TRUE(written.contains("dossierCardCount"));
    EXPECT_EQ(written["dossierCardCount"], 0);
}

TEST(RecordCodingDetails, AuditEntryWritesEmptyCategoriesAndRequiresThem) {
    const json::Value j = AuditLogEntryTraits::minimal();
    EXPECT_EQ(json::write(j["dataCategories"]), "[]");
    EXPECT_FALSE(j.contains("model"));
    EXPECT_FALSE(j.contains("detail"));
    json::Value missing = j;
    missing.erase("dataCategories");
    EXPECT_THROW((void)json::decode<AuditLogEntry>(missing), JsonError);
}

TEST(RecordCodingDetails, KnowledgeImportKeysAreCamelCase) {
    const std::string text = json::write(json::Value(KnowledgeImportRecordTraits::full()));
    EXPECT_NE(text.find("\"addedProfileFacts\":3"), std::string::npos) << text;
    EXPECT_EQ(text.find("added_profile_facts"), std::string::npos);
}

TEST(RecordCodingDetails, PlainStringVocabulariesAcceptAnyValue) {
    json::Value session = ActionSessionRecordTraits::minimal();
    session["status"] = "awaitingApproval";
    EXPECT_EQ(session.get<ActionSessionRecord>().status, "awaitingApproval");
    json::Value step = ActionStepRecordTraits::minimal();
    step["status"] = "exectued";
    step["kind"] = "somethingNew";
    EXPECT_EQ(step.get<ActionStepRecord>().status, "exectued");
}

TEST(MomentTimes, UnixMillisRoundsHalfAwayFromZeroAndRoundTrips) {
    EXPECT_EQ(Date::fromUnixSeconds(0.0015).unixMillis(), 2);
    EXPECT_EQ(Date::fromUnixSeconds(-0.0015).unixMillis(), -2);
    EXPECT_EQ(Date::fromUnixSeconds(0.0024).unixMillis(), 2);
    constexpr std::int64_t kLimit = std::int64_t{1} << 50;
    for (std::int64_t m : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{1'700'000'000'123},
                           std::int64_t{-978'307'200'001}, kLimit, -kLimit, kLimit - 1, -(kLimit - 1)}) {
        EXPECT_EQ(Date::fromUnixMillis(m).unixMillis(), m) << m;
    }
}

} // namespace
} // namespace vesk::kit
