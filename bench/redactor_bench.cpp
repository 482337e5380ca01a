// Throughput of the outbound redactor on a 64 KiB prompt of the kind the turn
// pipeline sends: English and Norwegian prose with, now and then, a card
// number, a bank account number, a national identity number, a password, API
// keys of several vendors, a bearer header and a private key block. The text
// is generated from a fixed seed so runs compare. Reports MB/s of input, the
// spans masked per run and the process's peak resident memory.

#include "VeskKit/Services/Privacy/Redactor.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kPromptBytes = 64 * 1024;

constexpr std::array<std::string_view, 24> kWords{
    "meeting", "notes",  "project", "deadline", "review", "draft",   "the",   "and",
    "with",    "weekly", "summary", "møte",     "notater", "prosjekt", "frist", "gjennomgang",
    "utkast",  "ærlig",  "økonomi", "går",      "café",   "2024",    "14:30", "invoice",
};

constexpr std::array<std::string_view, 10> kSensitive{
    "card 4111 1111 1111 1111",
    "konto NO9386011117947",
    "fnr 45069912345",
    "password: hunter2",
    "key sk-abcdefghijklmnopqrstu",
    "token ghp_abcdefghijklmnopqrstuvwx",
    "Authorization: Bearer abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
    "AKIAIOSFODNN7EXAMPLE",
    "pnr 811218-9876",
    "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----",
};

std::string makePrompt() {
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::uniform_int_distribution<std::size_t> sensitive(0, kSensitive.size() - 1);
    std::uniform_int_distribution<int> every(0, 59);
    std::string out;
    out.reserve(kPromptBytes + 256);
    while (out.size() < kPromptBytes) {
        out += every(random) == 0 ? kSensitive[sensitive(random)] : kWords[word(random)];
        out += every(random) < 6 ? ".\n" : " ";
    }
    out.resize(kPromptBytes);
    return out;
}

double peakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RedactMixedPrompt(benchmark::State& state) {
    const std::string prompt = makePrompt();
    const vesk::kit::Redactor redactor;
    std::size_t masked = 0;
    for (auto _ : state) {
        auto result = redactor.redact(prompt);
        masked = 0;
        for (const auto& [category, count] : result.report.maskedCounts) masked += static_cast<std::size_t>(count);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prompt.size()));
    state.counters["masked_spans"] = static_cast<double>(masked);
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(prompt.size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_RedactMixedPrompt)->Unit(benchmark::kMillisecond);

} // namespace
