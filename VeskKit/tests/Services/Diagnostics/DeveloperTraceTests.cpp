#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"
#include "VeskKit/Services/Diagnostics/BuildConfiguration.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticsAccess.h"
#include "VeskKit/Services/Diagnostics/DeveloperMode.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"

#include "Platform/Defaults/FakeDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vesk::kit {
namespace {

using Stage = DeveloperTraceStage;

DeveloperTraceEvent numbered(int n, Stage stage = Stage::tool) {
    return DeveloperTraceEvent("event-" + std::to_string(n), n, stage, "Tool started");
}

std::vector<std::string> idsOf(const std::vector<DeveloperTraceEvent>& events) {
    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event.id());
    return ids;
}

DeveloperDiagnostics enabledBuffer(std::ptrdiff_t capacity) {
    return DeveloperDiagnostics(capacity, [] { return true; });
}

// ---------------------------------------------------------------------------
// Events

TEST(DeveloperTraceStage, RawValuesInDeclarationOrder) {
    std::vector<std::string> raw;
    for (Stage stage : kAllDeveloperTraceStages) raw.emplace_back(toString(stage));
    EXPECT_EQ(raw, (std::vector<std::string>{"capture", "distillation", "retrieval", "redaction", "model", "tool",
                                             "action", "connector", "ui"}));
    EXPECT_EQ(developerTraceStageFromString("ui"), Stage::ui);
    EXPECT_EQ(developerTraceStageFromString("UI"), std::nullopt);
}

TEST(DeveloperTraceEvent, ConstructionCleansTitleDetailAndMetrics) {
    const DeveloperTraceEvent event("id-1", 42, Stage::model, "Ask the model about my diary",
                                    std::string_view("model=gpt-6.1-sol prompt=secret lane=ask"),
                                    {{"latency_ms", 120}, {"diary_words", 3}, {"input_tokens", std::nan("")}});
    EXPECT_EQ(event.id(), "id-1");
    EXPECT_EQ(event.ts(), 42);
    EXPECT_EQ(event.title(), "model event");
    EXPECT_EQ(event.detail(), "lane=ask model=gpt-6.1-sol");
    EXPECT_EQ(event.metrics(), (DeveloperTraceEvent::Metrics{{"latency_ms", 120}}));

    EXPECT_EQ(DeveloperTraceEvent("x", 0, Stage::tool, "").title(), "tool event");
    EXPECT_EQ(DeveloperTraceEvent("x", 0, Stage::tool, "Tool result").title(), "Tool result");
}

TEST(DeveloperTraceEvent, DefaultIdentityAndTimeComeFromOneInstant) {
    const Date now = Date::fromUnixSeconds(1767225600.0625); // 62.5 ms rounds half away from zero
    const DeveloperTraceEvent event(now, Stage::ui, "Lane selected");
    EXPECT_EQ(event.ts(), 1767225600063);
    EXPECT_EQ(UUIDv7::timestamp(event.id())->unixMillis(), event.ts());
    EXPECT_NE(DeveloperTraceEvent(now, Stage::ui, "Lane selected").id(), event.id());
}

TEST(DeveloperTraceEvent, AssignmentsKeepTheCleanedForm) {
    DeveloperTraceEvent event("id", 1, Stage::tool, "Tool started", std::string_view("tool=search"));
    event.setDetail(std::string_view("password=hunter2"));
    EXPECT_EQ(event.detail(), std::nullopt);
    event.setDetail(std::string_view(R"({"tool":"search_web","query":"my bank"})"));
    EXPECT_EQ(event.detail(), "tool=search_web");

    event.setMetrics({{"hits", 3}, {"secret_count", 9}});
    EXPECT_EQ(event.metrics(), (DeveloperTraceEvent::Metrics{{"hits", 3}}));
    event.updateMetrics([](DeveloperTraceEvent::Metrics& metrics) {
        metrics["hop"] = 2;
        metrics["free_text"] = 1;
        metrics["hits"] = INFINITY;
    });
    EXPECT_EQ(event.metrics(), (DeveloperTraceEvent::Metrics{{"hop", 2}}));

    // A title set later is kept as given until the event is recorded.
    event.setTitle("Read the user's mail");
    EXPECT_EQ(event.title(), "Read the user's mail");
    const DeveloperTraceEvent cleaned = event.metadataOnly();
    EXPECT_EQ(cleaned.title(), "tool event");
    EXPECT_EQ(cleaned.id(), event.id());
    EXPECT_EQ(cleaned.ts(), event.ts());
    EXPECT_EQ(cleaned.metadataOnly(), cleaned);
}

TEST(DeveloperTraceEvent, JSONCoding) {
    const DeveloperTraceEvent bare("id", 7, Stage::retrieval, "Hybrid retrieval");
    EXPECT_EQ(json::write(nlohmann::json(bare)),
              R"({"id":"id","metrics":{},"stage":"retrieval","title":"Hybrid retrieval","ts":7})");

    const DeveloperTraceEvent full("id", 7, Stage::retrieval, "Hybrid retrieval", std::string_view("hits=4"),
                                   {{"top_score", 0.5}});
    const nlohmann::json encoded = full;
    EXPECT_EQ(json::write(encoded),
              R"({"detail":"hits=4","id":"id","metrics":{"top_score":0.5},"stage":"retrieval","title":"Hybrid retrieval","ts":7})");
    EXPECT_EQ(decodeDeveloperTraceEvent(encoded), full);

    // "detail" may be missing or null; other keys are ignored.
    auto withNull = json::parse(R"({"id":"a","ts":1,"stage":"ui","title":"t","detail":null,"metrics":{},"x":1})");
    EXPECT_EQ(decodeDeveloperTraceEvent(withNull).detail(), std::nullopt);

    for (const char* key : {"id", "ts", "stage", "title", "metrics"}) {
        auto missing = encoded;
        missing.erase(key);
        EXPECT_THROW(decodeDeveloperTraceEvent(missing), json::JsonError) << key;
    }
    auto unknownStage = encoded;
    unknownStage["stage"] = "network";
    EXPECT_THROW(decodeDeveloperTraceEvent(unknownStage), json::JsonError);
}

TEST(DeveloperTraceEvent, DecodedValuesAreKeptUntilRecorded) {
    const auto decoded = decodeDeveloperTraceEvent(json::parse(
        R"({"id":"a","ts":1,"stage":"tool","title":"Opened secret.txt","detail":"path=/home/me","metrics":{"x":1}})"));
    EXPECT_EQ(decoded.title(), "Opened secret.txt");
    EXPECT_EQ(decoded.detail(), "path=/home/me");

    auto buffer = enabledBuffer(10);
    buffer.record(decoded);
    const auto stored = buffer.snapshot(std::nullopt, 10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title(), "tool event");
    EXPECT_EQ(stored[0].detail(), std::nullopt);
    EXPECT_TRUE(stored[0].metrics().empty());
}

// ---------------------------------------------------------------------------
// The buffer

TEST(DeveloperDiagnostics, CapacityBelowOneActsAsOne) {
    for (std::ptrdiff_t capacity : {0, -3}) {
        auto buffer = enabledBuffer(capacity);
        EXPECT_EQ(buffer.capacity(), 1u);
        buffer.record(numbered(1));
        buffer.record(numbered(2));
        EXPECT_EQ(idsOf(buffer.snapshot(std::nullopt, 10)), (std::vector<std::string>{"event-2"})) << capacity;
    }
}

TEST(DeveloperDiagnostics, KeepsTheNewestEventsTrimmingFromTheFront) {
    auto buffer = enabledBuffer(500);
    for (int n = 1; n <= 501; ++n) buffer.record(numbered(n));
    const auto events = buffer.snapshot(std::nullopt, 1000);
    ASSERT_EQ(events.size(), 500u);
    EXPECT_EQ(events.front().id(), "event-2");
    EXPECT_EQ(events.back().id(), "event-501");
}

TEST(DeveloperDiagnostics, SnapshotLimitsAndStages) {
    auto buffer = enabledBuffer(100);
    for (int n = 1; n <= 8; ++n) buffer.record(numbered(n, Stage::model));
    for (int n = 9; n <= 12; ++n) buffer.record(numbered(n, Stage::ui));

    EXPECT_TRUE(buffer.snapshot(std::nullopt, 0).empty());
    EXPECT_TRUE(buffer.snapshot(std::nullopt, -1).empty());
    EXPECT_EQ(buffer.snapshot(std::nullopt, 50).size(), 12u);
    EXPECT_EQ(idsOf(buffer.snapshot(std::nullopt, 2)), (std::vector<std::string>{"event-11", "event-12"}));
    // The newest five of one stage, even though newer events of another stage exist.
    EXPECT_EQ(idsOf(buffer.snapshot(Stage::model, 5)),
              (std::vector<std::string>{"event-4", "event-5", "event-6", "event-7", "event-8"}));
    EXPECT_TRUE(buffer.snapshot(Stage::capture, 5).empty());

    buffer.removeAll();
    EXPECT_TRUE(buffer.snapshot(std::nullopt, 50).empty());
}

TEST(DeveloperDiagnostics, DisabledBufferDropsEverything) {
    std::atomic<int> asked{0};
    DeveloperDiagnostics buffer(10, [&] {
        ++asked;
        return false;
    });
    buffer.record(numbered(1));
    buffer.record(numbered(2));
    EXPECT_EQ(asked.load(), 2);
    EXPECT_TRUE(buffer.snapshot(std::nullopt, 10).empty());
}

TEST(DeveloperDiagnostics, ConcurrentRecordingKeepsEveryEvent) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 250;
    auto buffer = enabledBuffer(kThreads * kPerThread);
    auto small = enabledBuffer(100);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const auto event = numbered(t * kPerThread + i);
                    buffer.record(event);
                    small.record(event);
                    if (i % 25 == 0) (void)buffer.snapshot(Stage::tool, 3);
                }
            });
        }
    }
    const auto events = buffer.snapshot(std::nullopt, kThreads * kPerThread);
    const auto ids = idsOf(events);
    const std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(small.snapshot(std::nullopt, 1000).size(), 100u);
}

TEST(DeveloperDiagnostics, SharedBufferRecordsOnlyWhileAuthorised) {
    const auto& shared = DeveloperDiagnostics::shared();
    EXPECT_EQ(shared, DeveloperDiagnostics::shared());
    EXPECT_EQ(shared->capacity(), 500u);
    shared->removeAll();
    shared->record(numbered(1));
    EXPECT_EQ(shared->snapshot(std::nullopt, 10).size(), DeveloperDiagnosticsAccess::isEnabled() ? 1u : 0u);
    shared->removeAll();
}

// ---------------------------------------------------------------------------
// Developer mode

TEST(DeveloperMode, FollowsTheBuildWhateverIsStored) {
    EXPECT_TRUE(DeveloperMode::resolve(true, false));
    EXPECT_FALSE(DeveloperMode::resolve(false, true));
    EXPECT_FALSE(DeveloperMode::kIsForcedEnabled);

    platform::FakeDefaults defaults;
    EXPECT_EQ(DeveloperMode::isEnabled(defaults), isDebugBuild());
    defaults.set(DeveloperMode::kSettingKey, true);
    EXPECT_EQ(DeveloperMode::isEnabled(defaults), isDebugBuild());
    defaults.set(DeveloperMode::kSettingKey, false);
    EXPECT_EQ(DeveloperMode::isEnabled(defaults), isDebugBuild());
    EXPECT_EQ(DeveloperMode::isEnabled(), isDebugBuild());
}

} // namespace
} // namespace vesk::kit
