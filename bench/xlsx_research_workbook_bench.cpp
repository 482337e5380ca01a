// Writing the largest research workbook the limits allow: 500 rows of 12
// columns (13 with the provenance column), 1,000 calculations and 4 native
// charts, with and without a source scope. Each iteration validates the
// content, resolves the formulas, writes the package and reads every Data
// cell back, as ResearchWorkbook::make always does.
//
// Peak memory is the process high-water mark (getrusage) after the runs,
// beside the mark before the first one.

#include "DocumentRuntime/Research/ResearchWorkbook.h"
#include "DocumentRuntime/tests/Research/ResearchFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using namespace vesk::documents;

double peakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

/// The largest sheet with every row citing the scope's public source.
ResearchSpreadsheet scopedLargest() {
    ResearchSpreadsheet sheet = testing::largestSheet();
    for (auto& row : sheet.rows) row.sources = {testing::kAnnualURL};
    return sheet;
}

void BM_LargestResearchWorkbook(benchmark::State& state) {
    const bool scoped = state.range(0) != 0;
    const ResearchSpreadsheet sheet = scoped ? scopedLargest() : testing::largestSheet();
    const std::optional<ResearchSourceScope> scope =
        scoped ? std::optional<ResearchSourceScope>(testing::fixtureScope()) : std::nullopt;
    const double before = peakMiB();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto workbook = ResearchWorkbook::make("Largest research workbook", sheet, {}, scope);
        bytes = workbook.size();
        benchmark::DoNotOptimize(workbook.data());
    }
    state.counters["workbook_KiB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["peak_MiB_before"] = before;
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_LargestResearchWorkbook)->Arg(0)->Arg(1)->ArgName("scoped")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
