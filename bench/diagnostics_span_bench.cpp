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
void BM_SpanDiagnosticsOn(benchmark::State& state) { spanRecording(state, true); }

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
BENCHMARK(BM_ModelSpanDiagnosticsOn);
