// The exact stored text of each record nested in a background reasoning job
// (compact, keys sorted, "/" escaped, dates as seconds since 2001, UUIDs
// upper-case), a filled one and a minimal one, and how each key reads:
// checked from a description of its keys written here, apart from the
// records' field lists, which must name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vesk::tasks {
namespace {

using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::RejectedValue;
using json::testing::req;
using Case = json::JsonError::Case;
using namespace testing;

struct DatasetTraits {
    using Record = BackgroundDatasetRecord;
    static Record full() { return {"ds-1", "Prices", "[1,2]", std::vector<std::string>{"src/1"}}; }
    static Record minimal() { return {"ds-1", "Prices", std::nullopt, std::nullopt}; }
    static constexpr std::string_view kFullJson =
        R"({"canonicalJSON":"[1,2]","id":"ds-1","sourceIDs":["src\/1"],"title":"Prices"})";
    static constexpr std::string_view kMinimalJson = R"({"id":"ds-1","title":"Prices"})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("title"), opt("canonicalJSON"), opt("sourceIDs")};
    }
};

struct PayloadTraits {
    using Record = BackgroundDeliverablePayload;
    static Record full() { return {"d-1", R"({"text":"a"})"}; }
    static Record minimal() { return {"", ""}; }
    static constexpr std::string_view kFullJson = R"({"id":"d-1","json":"{\"text\":\"a\"}"})";
    static constexpr std::string_view kMinimalJson = R"({"id":"","json":""})";
    static std::vector<KeyExpectation> keys() { return {req("id"), req("json")}; }
};

struct TextPayloadTraits {
    using Record = BackgroundTextPayload;
    static Record full() { return {"a/b"}; }
    static Record minimal() { return {""}; }
    static constexpr std::string_view kFullJson = R"({"text":"a\/b"})";
    static constexpr std::string_view kMinimalJson = R"({"text":""})";
    static std::vector<KeyExpectation> keys() { return {req("text")}; }
};

struct StageReceiptTraits {
    using Record = BackgroundArtifactStageReceipt;
    static Record full() { return fullStageReceipt(); }
    static Record minimal() { return {}; }
    static constexpr std::string_view kFullJson =
        R"({"directoryIdentity":"16777220:42","expectedByteCount":1024,"expectedSHA256":"abc",)"
        R"("fileIdentity":"16777220:43","fileName":".stage-1"})";
    static constexpr std::string_view kMinimalJson =
        R"({"directoryIdentity":"","expectedByteCount":0,"expectedSHA256":"","fileIdentity":"","fileName":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("directoryIdentity"), req("fileName"), req("fileIdentity"), req("expectedByteCount"),
                req("expectedSHA256")};
    }
    static std::vector<RejectedValue> rejected() {
        return {{"expectedByteCount", "1024", Case::typeMismatch, "expectedByteCount",
                 "Expected to decode Int64 but found a string instead."},
                {"expectedByteCount", 1.5, Case::dataCorrupted, "expectedByteCount",
                 "Parsed JSON number <1.5> does not fit in Int64."}};
    }
};

struct SnapshotTraits {
    using Record = BackgroundSourceSnapshot;
    static Record full() { return fullSnapshot(); }
    static Record minimal() {
        Record snapshot;
        snapshot.id = kSnapshotID;
        return snapshot;
    }
    static constexpr std::string_view kFullJson =
        R"({"appBundleID":"com.example.browser","appName":"Browser","capturedAt":700000000.5,)"
        R"("cloudPolicySHA256":"abc","coverage":"truncatedVisibleExcerpt",)"
        R"("id":"6F1C2B8E-0000-4000-8000-000000000001","text":"Visible",)"
        R"("url":"https:\/\/example.org\/prices","windowTitle":"Prices"})";
    static constexpr std::string_view kMinimalJson =
        R"({"coverage":"unobserved","id":"6F1C2B8E-0000-4000-8000-000000000001","text":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),  opt("capturedAt"), opt("appBundleID"), opt("appName"),          opt("windowTitle"),
                opt("url"), req("text"),       req("coverage"),    opt("cloudPolicySHA256")};
    }
    static std::vector<RejectedValue> rejected() {
        return {{"coverage", "visible", Case::dataCorrupted, "coverage",
                 "Cannot initialize Coverage from invalid String value visible"},
                {"coverage", "Unobserved", Case::dataCorrupted, "coverage",
                 "Cannot initialize Coverage from invalid String value Unobserved"},
                {"id", "6F1C2B8E", Case::dataCorrupted, "id", "Attempted to decode UUID from invalid UUID string."}};
    }
};

struct DeliverableTraits {
    using Record = BackgroundDeliverable;
    static Record full() { return fullDeliverable(); }
    static Record minimal() {
        Record deliverable;
        deliverable.id = "d-2";
        return deliverable;
    }
    static constexpr std::string_view kFullJson =
        R"({"automaticOpenAttempted":true,"contentBrief":"Five slides","datasetID":"ds-0","datasetIDs":["ds-1"],)"
        R"("dependsOn":["d-0"],"directoryIdentity":"16777220:42","directoryPath":"\/home\/user\/Documents",)"
        R"("error":"Check the folder.","exactSlides":5,"externalID":"note-1","fileName":"Deck.pptx","id":"d-1",)"
        R"("kind":"presentation","language":"nb","maximumSlides":8,"openWhenFinished":true,)"
        R"("path":"\/home\/user\/Documents\/Deck.pptx","payloadSHA256":"def","reconcileOnly":false,)"
        R"("rendererVersion":4,"reportDeliverableID":"d-r","requiresChart":true,"sha256":"abc",)"
        R"("stageReceipt":{"directoryIdentity":"16777220:42","expectedByteCount":1024,"expectedSHA256":"abc",)"
        R"("fileIdentity":"16777220:43","fileName":".stage-1"},"status":"intended","title":"Deck",)"
        R"("validationRequirements":["structure","chart"]})";
    static constexpr std::string_view kMinimalJson =
        R"({"automaticOpenAttempted":false,"id":"d-2","kind":"report","openWhenFinished":false,)"
        R"("status":"requested","validationRequirements":[]})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),
                req("kind"),
                opt("datasetID"),
                req("validationRequirements"),
                req("status"),
                opt("fileName"),
                opt("sha256"),
                opt("directoryPath"),
                opt("directoryIdentity"),
                opt("path"),
                opt("externalID"),
                opt("error"),
                req("openWhenFinished"),
                req("automaticOpenAttempted"),
                opt("dependsOn"),
                opt("stageReceipt"),
                opt("reconcileOnly"),
                opt("title"),
                opt("contentBrief"),
                opt("datasetIDs"),
                opt("language"),
                opt("maximumSlides"),
                opt("exactSlides"),
                opt("rendererVersion"),
                opt("requiresChart"),
                opt("reportDeliverableID"),
                opt("payloadSHA256")};
    }
    static std::vector<RejectedValue> rejected() {
        return {{"kind", "image", Case::dataCorrupted, "kind", "Cannot initialize Kind from invalid String value image"},
                {"status", "Delivered", Case::dataCorrupted, "status",
                 "Cannot initialize Status from invalid String value Delivered"},
                {"validationRequirements", json::Value::array({"structure", "Chart"}), Case::dataCorrupted,
                 "validationRequirements[1]", "Cannot initialize Validation from invalid String value Chart"},
                {"maximumSlides", 2.5, Case::dataCorrupted, "maximumSlides",
                 "Parsed JSON number <2.5> does not fit in Int64."},
                {"stageReceipt", json::Value::object(), Case::keyNotFound, "stageReceipt",
                 "No value associated with key \"directoryIdentity\"."}};
    }
};

struct QueryTraits {
    using Record = BackgroundPublicResearchScope::Query;
    static Record full() { return {"q1", "population Norway"}; }
    static Record minimal() { return {"", ""}; }
    static constexpr std::string_view kFullJson = R"({"id":"q1","text":"population Norway"})";
    static constexpr std::string_view kMinimalJson = R"({"id":"","text":""})";
    static std::vector<KeyExpectation> keys() { return {req("id"), req("text")}; }
};

struct ScopeTraits {
    using Record = BackgroundPublicResearchScope;
    static Record full() { return fullScope(); }
    static Record minimal() { return Record::make("", "abc", std::nullopt, std::nullopt, std::nullopt, {}, {}); }
    static constexpr std::string_view kFullJson =
        R"({"derivationRuleVersion":1,"literalPublicClause":"compare with the national average",)"
        R"("literalSourceURLs":["https:\/\/example.org\/stats"],"originatingRequestSHA256":"abc",)"
        R"("queries":[{"id":"q1","text":"population Norway"}],"topicEvidenceSHA256":"def",)"
        R"("topicEvidenceSnapshotID":"6F1C2B8E-0000-4000-8000-000000000001","topicID":"population","version":1})";
    static constexpr std::string_view kMinimalJson =
        R"({"derivationRuleVersion":1,"literalPublicClause":"","literalSourceURLs":[],)"
        R"("originatingRequestSHA256":"abc","queries":[],"version":1})";
    static std::vector<KeyExpectation> keys() {
        return {req("version"),     req("literalPublicClause"),     req("originatingRequestSHA256"),
                req("derivationRuleVersion"), opt("topicID"), opt("topicEvidenceSnapshotID"),
                opt("topicEvidenceSHA256"), req("queries"),     req("literalSourceURLs")};
    }
    static std::vector<RejectedValue> rejected() {
        return {{"queries", json::Value::array({json::Value{{"id", "q1"}}}), Case::keyNotFound, "queries[0]",
                 "No value associated with key \"text\"."}};
    }
};

struct ReceiptTraits {
    using Record = BackgroundPublicResearchReceipt;
    static Record full() { return fullReceipt(); }
    static Record minimal() {
        return Record::dispatched(uuid("7E000000-0000-4000-8000-000000000001"), Record::Kind::search, std::nullopt,
                                  std::nullopt, Date::fromReferenceSeconds(700000001));
    }
    static constexpr std::string_view kFullJson =
        R"({"cloudPolicySHA256":"abc","coverage":"public-page-excerpt","dispatchedAt":700000001,)"
        R"("id":"7E000000-0000-4000-8000-000000000001","kind":"page","queryID":"q1","receivedAt":700000002.25,)"
        R"("requestedURL":"https:\/\/example.org\/stats","reservedCharacters":9000,)"
        R"("resultURLs":["https:\/\/example.org\/stats"],"status":"received"})";
    static constexpr std::string_view kMinimalJson =
        R"({"dispatchedAt":700000001,"id":"7E000000-0000-4000-8000-000000000001","kind":"search",)"
        R"("resultURLs":[],"status":"dispatched"})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),         req("kind"),       opt("queryID"),           opt("requestedURL"),
                req("dispatchedAt"), opt("receivedAt"), req("status"),          req("resultURLs"),
                opt("coverage"),   opt("cloudPolicySHA256"), opt("reservedCharacters")};
    }
    static std::vector<RejectedValue> rejected() {
        return {{"kind", "image", Case::dataCorrupted, "kind", "Cannot initialize Kind from invalid String value image"},
                {"status", "sent", Case::dataCorrupted, "status",
                 "Cannot initialize Status from invalid String value sent"}};
    }
};

struct BudgetTraits {
    using Record = BackgroundRunBudget;
    static Record full() { return fullBudget(); }
    static Record minimal() {
        return Record::make(uuid("8B000000-0000-4000-8000-000000000001"), "question-1",
                            Date::fromReferenceSeconds(700000300), 6);
    }
    static constexpr std::string_view kFullJson =
        R"({"activatesOnExecution":true,"activeSeconds":300,"billingQuestionID":"question-1","deadline":700000300,)"
        R"("knowledgeBytes":16000,"knowledgeLookups":6,"maximumModelHops":6,"pageCharacters":24000,"pages":4,)"
        R"("parentRunID":"8B000000-0000-4000-8000-000000000001","searches":3})";
    static constexpr std::string_view kMinimalJson =
        R"({"billingQuestionID":"question-1","deadline":700000300,"maximumModelHops":6,)"
        R"("parentRunID":"8B000000-0000-4000-8000-000000000001"})";
    static std::vector<KeyExpectation> keys() {
        return {req("parentRunID"),      req("billingQuestionID"), req("deadline"),
                req("maximumModelHops"), opt("searches"),          opt("pages"),
                opt("pageCharacters"),   opt("knowledgeLookups"),  opt("knowledgeBytes"),
                opt("activatesOnExecution"), opt("activeSeconds")};
    }
};

struct UsageTraits {
    using Record = BackgroundBudgetUsage;
    static Record full() { return {BudgetTraits::minimal(), 2, true}; }
    static Record minimal() { return {BudgetTraits::minimal(), std::nullopt, std::nullopt}; }
    static constexpr std::string_view kFullJson =
        R"({"budget":{"billingQuestionID":"question-1","deadline":700000300,"maximumModelHops":6,)"
        R"("parentRunID":"8B000000-0000-4000-8000-000000000001"},"modelDispatches":2,"readSliceReserved":true})";
    static constexpr std::string_view kMinimalJson =
        R"({"budget":{"billingQuestionID":"question-1","deadline":700000300,"maximumModelHops":6,)"
        R"("parentRunID":"8B000000-0000-4000-8000-000000000001"}})";
    static std::vector<KeyExpectation> keys() { return {req("budget"), opt("modelDispatches"), opt("readSliceReserved")}; }
};

using BackgroundRecords =
    ::testing::Types<DatasetTraits, PayloadTraits, TextPayloadTraits, StageReceiptTraits, SnapshotTraits,
                     DeliverableTraits, QueryTraits, ScopeTraits, ReceiptTraits, BudgetTraits, UsageTraits>;

} // namespace
} // namespace vesk::tasks

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Background, RecordCoding, tasks::BackgroundRecords);
} // namespace vesk::json::testing
