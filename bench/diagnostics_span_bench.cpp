// Cost of recording one timed span (open, start line, end line) on the
// developer task timeline, with developer diagnostics off and on.
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vesk;
using namespace vesk::kit;

DeveloperTaskTraceEnvironment environment(bool enabled) {
    auto timeline = std::make_shared<DeveloperTaskTimeline>(12, 160, [enabled] { return enabled; });
    return {.enabled = [timeline] { return timeline->isEnabled(); },
            .diagnostics = std::make_shared<DeveloperDiagnostics>(500, [enabled] { return enabled; }),
            .clock = SystemClock::shared(),
            .timeline = timeline};
}

void spanRecording(benchmark::State& state, bool enabled) {
    const auto trace = environment(enabled);
    if (trace.timeline) trace.timeline->begin("benchmark", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt,
                                              "bench-task");
    DeveloperTaskTrace::id().withValue(std::string("bench-task"), [&] {
        for (auto _ : state) {
            auto span = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::tool, std::nullopt, std::nullopt,
                                                      trace);
            if (span) span->finish(DeveloperTaskSpanOutcome::returned);
            benchmark::DoNotOptimize(span);
        }
    });
}

void BM_SpanDiagnosticsOff(benchmark::State& state) { spanRecording(state, false); }
/// Steady state of a long task: its 160 events are full, so every timing
/// line trims the list by the causal selection.
void BM_SpanDiagnosticsOn(benchmark::State& state) { spanRecording(state, true); }

/// A task whose event list has room: the task is begun afresh every 79 spans
/// (outside the timing), so no line trims it.
void BM_SpanDiagnosticsOnBelowCapacity(benchmark::State& state) {
    const auto trace = environment(true);
    int spans = 0;
    DeveloperTaskTrace::id().withValue(std::string("bench-task"), [&] {
        for (auto _ : state) {
            if (spans++ % 79 == 0) {
                state.PauseTiming();
                trace.timeline->removeAll();
                trace.timeline->begin("benchmark", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt,
                                      "bench-task");
                state.ResumeTiming();
            }
            auto span = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::tool, std::nullopt, std::nullopt,
                                                      trace);
            span->finish(DeveloperTaskSpanOutcome::returned);
        }
    });
}

void BM_ModelSpanDiagnosticsOn(benchmark::State& state) {
    const auto trace = environment(true);
    trace.timeline->begin("benchmark", DeveloperTaskOrigin::typed, std::nullopt, std::nullopt, "bench-task");
    DeveloperTaskTrace::id().withValue(std::string("bench-task"), [&] {
        for (auto _ : state) {
            auto span = DeveloperTaskTrace::beginModelSpan(UsageLane::ask, std::string("gpt-6.1-sol"), trace);
            span->observeOutput();
            span->observeUsage(1200, 300);
            span->finish(DeveloperTaskSpanOutcome::returned);
        }
    });
}

} // namespace

BENCHMARK(BM_SpanDiagnosticsOff);
BENCHMARK(BM_SpanDiagnosticsOn);
BENCHMARK(BM_SpanDiagnosticsOnBelowCapacity);
BENCHMARK(BM_ModelSpanDiagnosticsOn);
