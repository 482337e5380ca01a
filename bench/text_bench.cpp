// Speed of the character (grapheme cluster) helpers and of case-and-diacritic
// folding on a few MB of mixed English and Norwegian prose with some emoji,
// the text that prompt builders cut to budget and classifiers fold. The text is
// generated from a fixed seed so runs compare.

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 28> kWords = {
    "meeting", "notes",   "project", "deadline", "review",  "draft",       "the",     "and",
    "with",    "weekly",  "summary", "møte",     "notater", "prosjekt",    "frist",   "gjennomgang",
    "utkast",  "blåbærsyltetøy",     "ærlig",    "være",    "økonomi",     "går",     "Søndergård",
    "ÅSE",     "café",    "👍🏽",     "👨‍👩‍👧‍👦",     "line\r\nbreak",
};

std::string makeText(std::size_t targetBytes) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1);
    std::string out;
    out.reserve(targetBytes + 32);
    while (out.size() < targetBytes) {
        out.append(kWords[pick(random)]);
        out.push_back(random() % 12 == 0 ? '.' : ' ');
    }
    return out;
}

const std::string& text() {
    static const std::string t = makeText(4u << 20);
    return t;
}

const std::string& englishText() {
    static const std::string t = [] {
        std::string s;
        while (s.size() < (4u << 20)) s += "The weekly review of the project notes, with a draft summary. ";
        return s;
    }();
    return t;
}

void setBytes(benchmark::State& state, const std::string& t) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void BM_CharacterCountMixed(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vesk::text::characterCount(text()));
    setBytes(state, text());
}
BENCHMARK(BM_CharacterCountMixed)->Unit(benchmark::kMillisecond);

void BM_CharacterCountEnglish(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vesk::text::characterCount(englishText()));
    setBytes(state, englishText());
}
BENCHMARK(BM_CharacterCountEnglish)->Unit(benchmark::kMillisecond);

void BM_PrefixHalf(benchmark::State& state) {
    const std::size_t half = vesk::text::characterCount(text()) / 2;
    for (auto _ : state) benchmark::DoNotOptimize(vesk::text::prefix(text(), half));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text().size() / 2));
}
BENCHMARK(BM_PrefixHalf)->Unit(benchmark::kMillisecond);

void BM_SuffixHalf(benchmark::State& state) {
    const std::size_t half = vesk::text::characterCount(text()) / 2;
    for (auto _ : state) benchmark::DoNotOptimize(vesk::text::suffix(text(), half));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text().size() / 2));
}
BENCHMARK(BM_SuffixHalf)->Unit(benchmark::kMillisecond);

// Short cuts from long texts: what prompt builders do many times per turn.
void BM_PrefixAndSuffixOfTwoHundred(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk::text::prefix(text(), 200));
        benchmark::DoNotOptimize(vesk::text::suffix(text(), 200));
    }
}
BENCHMARK(BM_PrefixAndSuffixOfTwoHundred);

void BM_FoldingNorwegian(benchmark::State& state) {
    using vesk::text::FoldingOptions;
    constexpr auto options = FoldingOptions::caseInsensitive | FoldingOptions::diacriticInsensitive;
    for (auto _ : state) benchmark::DoNotOptimize(vesk::text::folding(text(), options, "nb"));
    setBytes(state, text());
}
BENCHMARK(BM_FoldingNorwegian)->Unit(benchmark::kMillisecond);

// One utterance at a time, as the classifiers fold them.
void BM_FoldingUtterance(benchmark::State& state) {
    using vesk::text::FoldingOptions;
    constexpr auto options = FoldingOptions::caseInsensitive | FoldingOptions::diacriticInsensitive;
    const std::string utterance = "Hvordan går det med deg i dag? Takk for hjelpen, Åse!";
    for (auto _ : state) benchmark::DoNotOptimize(vesk::text::folding(utterance, options, "en_US_POSIX"));
}
BENCHMARK(BM_FoldingUtterance);

} // namespace
