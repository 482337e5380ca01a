// Speed of the JSON writer on a few MB of text records, the kind of document
// the memory store writes: mixed English and Norwegian prose, tags, times and
// scores. The records are generated from a fixed seed so runs compare.

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace {

using vesk::json::OrderedValue;
using vesk::json::Value;
using vesk::json::WriteOptions;

constexpr std::array<std::string_view, 24> kWords = {
    "meeting",  "notes",   "project",  "deadline", "review", "draft",    "https://example.test/a/b",
    "møte",     "notater", "prosjekt", "frist",    "gjennomgang", "utkast", "blåbærsyltetøy",
    "ærlig",    "være",    "økonomi",  "tirsdag",  "weekly", "summary",  "\"quoted\"",
    "path/to",  "line\nbreak", "tab\tstop",
};

std::string sentence(std::mt19937& random, int words) {
    std::string out;
    std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1);
    for (int i = 0; i < words; ++i) {
        if (i > 0) out.push_back(' ');
        out.append(kWords[pick(random)]);
    }
    return out;
}

// About `targetBytes` of compact JSON in records of a dozen fields.
Value makeDocument(std::size_t targetBytes) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(5, 80);
    std::uniform_real_distribution<double> score(0.0, 1.0);
    Value records = Value::array();
    std::size_t approx = 0;
    for (std::int64_t id = 0; approx < targetBytes; ++id) {
        Value r = {
            {"id", id},
            {"appName", id % 3 == 0 ? "Notater" : "Mail"},
            {"bundleId", "com.example.app" + std::to_string(id % 17)},
            {"windowTitle", sentence(random, 6)},
            {"text", sentence(random, length(random))},
            {"summary", sentence(random, 12)},
            {"createdAt", 1'700'000'000'000 + id * 1'537},
            {"score", score(random)},
            {"weight", 900.0 + static_cast<double>(id % 5)},
            {"tags", Value::array({sentence(random, 1), sentence(random, 1)})},
            {"metadata", {{"capture_intent", "user_marked_important"}, {"lang", id % 2 ? "nb" : "en"}}},
        };
        approx += r.dump().size();
        records.push_back(std::move(r));
    }
    return Value{{"records", std::move(records)}};
}

const Value& document() {
    static const Value doc = makeDocument(4 << 20);
    return doc;
}

void writeWith(benchmark::State& state, const Value& doc, const WriteOptions& options) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = vesk::json::write(doc, options);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_WriteCompactSorted(benchmark::State& state) { writeWith(state, document(), WriteOptions::canonical()); }
BENCHMARK(BM_WriteCompactSorted)->Unit(benchmark::kMillisecond);

void BM_WritePretty(benchmark::State& state) { writeWith(state, document(), WriteOptions::prettySorted()); }
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

void BM_WriteOrderedSorted(benchmark::State& state) {
    static const OrderedValue ordered = vesk::json::parseOrdered(document().dump());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = vesk::json::write(ordered, WriteOptions::canonical());
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_WriteOrderedSorted)->Unit(benchmark::kMillisecond);

} // namespace
