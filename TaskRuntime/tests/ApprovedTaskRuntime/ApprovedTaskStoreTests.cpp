#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"

#include "Base/Json/Coding.h"
#include "Memory/SQLite/SQLiteError.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/tests/TaskRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace vesk::tasks {
namespace {

using namespace vesk::tasks::testing;
using Case = ApprovedTaskRuntimeErrorCase;
namespace fs = std::filesystem;

StoredApprovedTask makeRecord(const std::string& id, double createdAt = 1000) {
    StoredApprovedTask record;
    record.plan = makePlan(id, createdAt);
    record.generation = 1;
    record.revision = 1;
    record.phase = ApprovedTaskPhase::awaitingApproval;
    record.updatedAt = Date::fromReferenceSeconds(2000);
    return record;
}

template <class F>
Case runtimeErrorOf(F&& f) {
    try {
        f();
    } catch (const ApprovedTaskRuntimeError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no runtime error";
    return Case::invalidPlan;
}

class ApprovedTaskStoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path file = folder.path() / "document-work" / "tasks.sqlite";
    ApprovedTaskStore store{fileURLOfPath(file)};
};

TEST(ApprovedTaskRuntimeErrorTest, EveryCaseHasItsOwnText) {
    std::set<std::string> texts;
    for (const auto& [errorCase, raw] : kApprovedTaskRuntimeErrorCaseRaw) {
        ApprovedTaskRuntimeError error(errorCase);
        EXPECT_EQ(error.what(), std::string(error.errorDescription()));
        texts.insert(error.what());
    }
    EXPECT_EQ(texts.size(), 10u);
    EXPECT_EQ(ApprovedTaskRuntimeError(Case::staleTask).errorDescription(),
              "The task has changed. Open its current plan.");
    EXPECT_EQ(ApprovedTaskRuntimeError(Case::busy), ApprovedTaskRuntimeError(Case::busy));
}

TEST(StoredApprovedTaskTest, StoredDocumentKeepsDatesAsReferenceSecondsAndEscapesSlashes) {
    StoredApprovedTask record = makeRecord("task-1");
    record.plan.destination.bookmarkData = std::vector<std::uint8_t>{0xff};
    record.grant = StoredApprovedTask::Grant{"hash", Date::fromReferenceSeconds(10.5),
                                             Date::fromReferenceSeconds(86410.5), 1, false};
    record.staged = {makeArtifact(ApprovedTaskOutputFormat::pptx, false)};
    record.leaseID = "LEASE";
    record.runStartedAt = Date::fromReferenceSeconds(1500.25);
    record.pendingTerminal = ApprovedTaskPhase::paused;
    const std::string document = encodeStoredDocument(record);
    const json::Value parsed = json::parse(document);
    EXPECT_EQ(parsed["updatedAt"], 2000);
    EXPECT_EQ(parsed["runStartedAt"], 1500.25);
    EXPECT_EQ(parsed["grant"]["approvedAt"], 10.5);
    EXPECT_EQ(parsed["pendingTerminal"], "paused");
    EXPECT_EQ(parsed["plan"]["requestData"], "AQID");
    EXPECT_EQ(parsed["plan"]["destination"]["bookmarkData"], "/w==");
    EXPECT_NE(document.find(R"("location":"file:\/\/\/home\/user\/Documents\/Deck.pptx")"), std::string::npos);
    EXPECT_FALSE(parsed.contains("errorMessage"));
    EXPECT_FALSE(parsed.contains("deliveryIncomplete"));
    EXPECT_EQ(decodeStoredDocument(document), record);
}

TEST(StoredApprovedTaskTest, RequiredKeysUnknownPhasesAndTheGrantObjectFailTheRecord) {
    const json::Value full = json::Value(makeRecord("task-1"));
    for (const char* key : {"plan", "generation", "revision", "phase", "staged", "delivered", "attempts",
                            "activeSeconds", "requiresReconciliation", "updatedAt", "dismissed"}) {
        json::Value missing = full;
        missing.erase(key);
        EXPECT_THROW(json::decode<StoredApprovedTask>(missing), json::JsonError) << key;
    }
    json::Value unknownPhase = full;
    unknownPhase["phase"] = "Queued";
    EXPECT_THROW(json::decode<StoredApprovedTask>(unknownPhase), json::JsonError);
    json::Value unknownPending = full;
    unknownPending["pendingTerminal"] = "done";
    EXPECT_THROW(json::decode<StoredApprovedTask>(unknownPending), json::JsonError);

    json::Value withGrant = full;
    withGrant["grant"] = {{"planHash", "h"}, {"approvedAt", 1}, {"expiresAt", 2}, {"policyVersion", 1}};
    EXPECT_THROW(json::decode<StoredApprovedTask>(withGrant), json::JsonError);
    withGrant["grant"]["revoked"] = false;
    EXPECT_TRUE(json::decode<StoredApprovedTask>(withGrant).grant.has_value());
    EXPECT_FALSE(json::decode<StoredApprovedTask>(full).grant.has_value());
}

TEST(StoredApprovedTaskTest, CanRetryOnlyAFailedTaskWithAttemptsAndTimeLeft) {
    StoredApprovedTask record = makeRecord("task-1");
    record.phase = ApprovedTaskPhase::failed;
    record.attempts = 2;
    EXPECT_TRUE(record.snapshot().canRetry);
    record.attempts = 3;
    EXPECT_FALSE(record.canRetry());
    record.attempts = 2;
    record.deliveryIncomplete = false;
    EXPECT_TRUE(record.canRetry());
    for (auto change : std::vector<std::function<void(StoredApprovedTask&)>>{
             [](auto& r) { r.phase = ApprovedTaskPhase::cancelled; },
             [](auto& r) { r.requiresReconciliation = true; },
             [](auto& r) { r.deliveryIncomplete = true; },
             [](auto& r) { r.activeSeconds = 600; },
             [](auto& r) { r.activeSeconds = std::nan(""); },
         }) {
        StoredApprovedTask changed = record;
        change(changed);
        EXPECT_FALSE(changed.canRetry());
    }
}

TEST(StoredApprovedTaskTest, SnapshotShowsOnlyDeliveredArtifacts) {
    StoredApprovedTask record = makeRecord("task-1");
    record.delivered = {makeArtifact(ApprovedTaskOutputFormat::pptx, true, "a"),
                        makeArtifact(ApprovedTaskOutputFormat::docx, false, "b")};
    record.dismissed = true;
    const auto snapshot = record.snapshot();
    ASSERT_EQ(snapshot.artifacts.size(), 1u);
    EXPECT_EQ(snapshot.artifacts[0].id, "a");
    EXPECT_TRUE(snapshot.isDismissed);
    EXPECT_EQ(snapshot.id, "task-1");
}

TEST_F(ApprovedTaskStoreTest, InsertSaveAndStaleSaveKeepOneEventPerRevision) {
    EXPECT_FALSE(store.get("task-1"));
    StoredApprovedTask record = makeRecord("task-1");
    store.insert(record);
    EXPECT_THROW(store.insert(record), memory::SQLiteError);
    record.revision = 2;
    record.phase = ApprovedTaskPhase::queued;
    store.save(record, 1);
    EXPECT_EQ(store.get("task-1"), record);
    EXPECT_EQ(runtimeErrorOf([&] { store.save(record, 1); }), Case::staleTask);
    EXPECT_THROW(store.save(record, 2), memory::SQLiteError);  // same revision again: the event is not unique
    EXPECT_EQ(store.get("task-1")->revision, 2);

    auto raw = rawConnection(file);
    EXPECT_EQ(raw->fetchTexts("SELECT revision || ' ' || phase || ' ' || CAST(occurred_at AS INTEGER) FROM "
                              "approved_task_events WHERE task_id = 'task-1' ORDER BY sequence"),
              (std::vector<std::string>{"1 awaitingApproval 978309200", "2 queued 978309200"}));
    EXPECT_EQ(raw->fetchInt64("SELECT CAST(created_at AS INTEGER) FROM approved_tasks"), 978308200);
}

TEST_F(ApprovedTaskStoreTest, AllListsByCreationThenIdAndFailsWholeOnOneBadDocument) {
    store.insert(makeRecord("b", 5));
    store.insert(makeRecord("a", 5));
    store.insert(makeRecord("c", 1));
    std::vector<std::string> ids;
    for (const auto& record : store.all()) ids.push_back(record.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));

    auto raw = rawConnection(file);
    json::Value broken = json::Value(makeRecord("a", 5));
    broken.erase("attempts");
    raw->execute("UPDATE approved_tasks SET payload = CAST(? AS BLOB) WHERE id = 'a'",
                 {json::write(broken, json::WriteOptions::canonical())});
    EXPECT_THROW(store.all(), json::JsonError);
}

TEST_F(ApprovedTaskStoreTest, DeleteErasesRowsAndEvents) {
    store.insert(makeRecord("a"));
    store.insert(makeRecord("b"));
    store.deleteIDs({});
    store.deleteIDs({"a", "never-stored"});
    EXPECT_FALSE(store.get("a"));
    EXPECT_TRUE(store.get("b"));
    auto raw = rawConnection(file);
    EXPECT_EQ(raw->fetchInt64("SELECT COUNT(*) FROM approved_task_events WHERE task_id = 'a'"), 0);
}

TEST_F(ApprovedTaskStoreTest, RevocationsFileIsWrittenSortedOwnerOnlyAndReadBack) {
    EXPECT_TRUE(store.revokedIDs().empty());
    store.clearRevoked({"x"});
    EXPECT_EQ(vesk::testing::readFile(store.revocationPath()), "[]");
    store.persistRevocations({"b", "a/1", "\xC3\xA9"});
    EXPECT_EQ(vesk::testing::readFile(store.revocationPath()), "[\"a\\/1\",\"b\",\"\xC3\xA9\"]");
    struct stat status {};
    ASSERT_EQ(::stat(store.revocationPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(store.revokedIDs(), (std::set<std::string>{"a/1", "b", "\xC3\xA9"}));
    store.clearRevoked({"b"});
    EXPECT_EQ(store.revokedIDs(), (std::set<std::string>{"a/1", "\xC3\xA9"}));
    // Nothing but the file itself is left beside the database.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"tasks.sqlite", "task-privacy-revocations.json"}));
}

TEST_F(ApprovedTaskStoreTest, UntrustedRevocationsFilesMakeTheLedgerUnavailable) {
    const fs::path path = store.revocationPath();
    const fs::path elsewhere = folder.path() / "elsewhere.json";
    vesk::testing::writeFile(elsewhere, "[\"a\"]");

    fs::create_symlink(elsewhere, path);
    EXPECT_EQ(runtimeErrorOf([&] { store.revokedIDs(); }), Case::ledgerUnavailable);
    fs::remove(path);

    fs::create_hard_link(elsewhere, path);
    EXPECT_EQ(runtimeErrorOf([&] { store.revokedIDs(); }), Case::ledgerUnavailable);
    fs::remove(path);

    vesk::testing::writeFile(path, "[" + std::string(ApprovedTaskStore::kMaximumRevocationsBytes, ' ') + "]");
    EXPECT_EQ(runtimeErrorOf([&] { store.revokedIDs(); }), Case::ledgerUnavailable);

    vesk::testing::writeFile(path, "{\"a\":1}");
    EXPECT_THROW(store.revokedIDs(), json::JsonError);

    vesk::testing::writeFile(path, "[\"a\"]");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(runtimeErrorOf([&] { store.revokedIDs(); }), Case::ledgerUnavailable);
    }
}

TEST_F(ApprovedTaskStoreTest, ARevocationListAboveTheLimitIsRefusedBeforeWriting) {
    store.persistRevocations({"kept"});
    std::set<std::string> huge;
    for (int i = 0; i < 2; ++i) huge.insert(std::string(ApprovedTaskStore::kMaximumRevocationsBytes / 2, 'a' + i));
    EXPECT_EQ(runtimeErrorOf([&] { store.persistRevocations(huge); }), Case::ledgerUnavailable);
    EXPECT_EQ(store.revokedIDs(), (std::set<std::string>{"kept"}));
}

} // namespace
} // namespace vesk::tasks
