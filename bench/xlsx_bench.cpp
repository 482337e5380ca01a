// Workbook requests beside the peer library's read-only read of the same
// file, in one run.
//
// The peer script makes the file: the "Data" sheet of 5,000 rows by 10
// columns, 50,000 cells, the most populated cells the reader accepts in one
// sheet (shared strings, numbers, booleans, dates with a date format). Our
// side runs the two requests a worker serves for that file, each reading
// the file and answering through the document engine: an inspect request,
// and an extract request of the largest selection (eight columns, a header
// row and 200 data rows). The peer's side is its read-only load of every
// cell, timed by the peer itself. Before anything is timed, both sides read
// every cell of the sheet (ours through extract requests tiling the sheet)
// and must give the same values.
//
// BM_WorkbookRequestsAgainstPeer prints both figures and the ratios: the
// medians of five interleaved rounds (ours: the median of ten requests of
// each kind; the peer: one read). Peak memory is measured for each side in a
// process of its own (wait4's ru_maxrss): the peer's process, and a child
// of this benchmark that serves one request of each kind.
//
// Without python3-openpyxl our side still runs, on a sheet of the same shape
// written by our own ZIP writer, and the peer's benchmarks report the skip.

#include "Base/tests/TestSupport.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Engine/DocumentEngine.h"
#include "DocumentRuntime/Package/OOXML.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace vesk::documents;
using vesk::crypto::Bytes;

constexpr const char* kPeerScript = "/work/shared/peers/xlsx_openpyxl.py";
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kRows = 5'000;
constexpr int kColumns = 10;
constexpr double kCells = kRows * kColumns;
/// Set in the child that measures our peak memory: the file to serve.
constexpr const char* kChildVariable = "VESK_XLSX_BENCH_PEAK_OF";

/// Every cell of the sheet as the peer reads it, row by row, one cell per
/// field: "-" for none, "b1"/"b0", "n" and the number, "d" and the ISO
/// date, "s" and the text.
constexpr const char* kPeerDump = R"(
import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
lines = []
for row in wb["Data"].iter_rows(values_only=True):
    fields = []
    for v in row:
        if v is None: fields.append("-")
        elif isinstance(v, bool): fields.append("b1" if v else "b0")
        elif isinstance(v, (int, float)): fields.append("n" + repr(float(v)))
        elif isinstance(v, datetime.datetime):
            fields.append("d" + (v.date().isoformat() if v.time() == datetime.time(0) else v.isoformat(sep=" ")))
        else: fields.append("s" + str(v))
    lines.append("\t".join(fields))
sys.stdout.write("\n".join(lines) + "\n")
)";

TableSelection largestSelection() { return TableSelection("Data", "A1:H201", true, false, false); }

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

/// The two requests, each as the worker serves it: read the file, answer.
WorkbookInspection inspectRequest(const std::string& path) {
    return DocumentEngine::inspectXLSX(readFile(path), "data.xlsx");
}
SourceTable extractRequest(const std::string& path) {
    return DocumentEngine::extractTable(readFile(path), "data.xlsx", largestSelection());
}

struct Run {
    std::string output;
    /// The child's own peak resident size.
    double peakMiB = 0;
};

/// Runs `arguments` (fixed texts and our own temporary path, never outside
/// input; no shell) with `environment` added, and returns its standard
/// output and peak memory, or nothing when it failed.
std::optional<Run> run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    ::posix_spawn_file_actions_addclose(&actions, fds[1]);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment);
    for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    Run result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return result;
}

bool peerAvailable() {
    return std::filesystem::exists(kPeerScript) && run({kPython, "-c", "import openpyxl"}).has_value();
}

/// The peer's read of every cell: its own time in seconds and its peak.
std::optional<std::pair<double, double>> peerRead(const std::string& path) {
    const auto result = run({kPython, kPeerScript, "read", path});
    double seconds = 0;
    const auto in = result ? result->output.find(" in ") : std::string::npos;
    if (in == std::string::npos || std::sscanf(result->output.c_str() + in + 4, "%lf", &seconds) != 1) {
        return std::nullopt;
    }
    return std::make_pair(seconds, result->peakMiB);
}

// ---- Our own file of the same shape, when the peer is missing ----

std::string inlineCell(const std::string& reference, const std::string& text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + OOXML::escaped(text) + "</t></is></c>";
}

std::string valueCell(const std::string& reference, const std::string& value, const char* extra = "") {
    return "<c r=\"" + reference + "\"" + extra + "><v>" + value + "</v></c>";
}

Bytes ownWorkbook(int rows) {
    static const char* kRegions[] = {"Nord", "S\u00F8r", "\u00D8st", "Vest"};
    static const char* kHeaders[] = {"Id", "Region", "Revenue", "Units", "Closed", "Owner", "Margin", "Note", "Flag",
                                     "Score"};
    std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    sheet += "<row r=\"1\">";
    for (int c = 0; c < kColumns; ++c) sheet += inlineCell(std::string(1, static_cast<char>('A' + c)) + "1", kHeaders[c]);
    sheet += "</row>";
    for (int i = 1; i < rows; ++i) {
        const std::string r = std::to_string(i + 1);
        sheet += "<row r=\"" + r + "\">";
        sheet += valueCell("A" + r, std::to_string(i));
        sheet += inlineCell("B" + r, kRegions[i % 4]);
        sheet += valueCell("C" + r, std::to_string(i * 1.25));
        sheet += valueCell("D" + r, std::to_string(i % 97));
        sheet += valueCell("E" + r, std::to_string(45292 + i % 365), " s=\"1\"");
        sheet += inlineCell("F" + r, "owner" + std::to_string(i % 50));
        sheet += valueCell("G" + r, std::to_string((i % 13) / 13.0));
        sheet += inlineCell("H" + r, "note " + std::to_string(i));
        sheet += valueCell("I" + r, i % 2 == 0 ? "1" : "0", " t=\"b\"");
        sheet += valueCell("J" + r, std::to_string(i * 0.001));
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    BoundedZIP::Parts parts;
    parts["[Content_Types].xml"] = OOXML::data(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "xl/workbook.xml"}});
    parts["xl/workbook.xml"] = OOXML::data(
        "<workbook xmlns=\"" + main +
        "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    parts["xl/_rels/workbook.xml.rels"] = OOXML::relationships(
        {{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "styles", "styles.xml"}});
    parts["xl/styles.xml"] = OOXML::data("<styleSheet xmlns=\"" + main +
                                         "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                                         "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    parts["xl/worksheets/sheet1.xml"] = OOXML::data(sheet);
    return BoundedZIP::write(parts);
}

// ---- Both sides' reads of every cell ----

/// One field of the peer's dump against our value of the same cell.
bool sameValue(const std::string& peer, const SourceCellValue& ours) {
    using Kind = SourceCellValue::Kind;
    switch (ours.kind()) {
    case Kind::missing: return peer == "-";
    case Kind::boolean: return peer == (ours.booleanValue() ? "b1" : "b0");
    case Kind::number:
        return peer.starts_with("n") && std::strtod(peer.c_str() + 1, nullptr) == std::strtod(ours.payload().c_str(), nullptr);
    case Kind::date: return peer == "d" + ours.payload();
    case Kind::text: return peer == "s" + ours.payload();
    case Kind::error: return false;
    }
    return false;
}

/// Reads every cell on both sides; the empty text when they agree, else
/// what differs.
std::string compareEveryCell(const std::string& path) {
    const auto dump = run({kPython, "-c", kPeerDump, path});
    if (!dump) return "the peer could not read the file";
    std::vector<std::vector<std::string>> peer;
    std::istringstream lines(dump->output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& fields = peer.emplace_back();
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    }
    if (peer.size() != static_cast<std::size_t>(kRows)) return "the peer read " + std::to_string(peer.size()) + " rows";

    const WorkbookInspection inspection = inspectRequest(path);
    if (inspection.sheets.size() != 1 || inspection.sheets[0].populatedCellCount != kRows * kColumns ||
        inspection.sheets[0].populatedRange != "A1:J" + std::to_string(kRows)) {
        return "our inspection differs from the peer's sheet";
    }
    // Extract requests tiling the sheet: columns A:H and I:J, 200 rows each.
    const Bytes data = readFile(path);
    for (const auto& [first, last] : {std::pair{'A', 'H'}, std::pair{'I', 'J'}}) {
        for (int top = 1; top <= kRows; top += 200) {
            const std::string range = std::string(1, first) + std::to_string(top) + ":" + std::string(1, last) +
                                      std::to_string(std::min(top + 199, kRows));
            const SourceTable table =
                DocumentEngine::extractTable(data, "data.xlsx", TableSelection("Data", range, false, true, true));
            for (std::size_t r = 0; r < table.rows.size(); ++r) {
                const std::vector<std::string>& fields = peer[static_cast<std::size_t>(top - 1) + r];
                for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
                    const std::size_t column = static_cast<std::size_t>(first - 'A') + c;
                    if (column >= fields.size() || !sameValue(fields[column], table.rows[r][c].value)) {
                        return "cell " + table.rows[r][c].address + ": ours " + table.rows[r][c].value.displayText() +
                               ", the peer's " + (column < fields.size() ? fields[column] : std::string("nothing"));
                    }
                }
            }
        }
    }
    return {};
}

// ---- The shared file ----

struct Files {
    vesk::testing::TemporaryFolder folder{"vesk-xlsx-bench"};
    std::string path;
    bool peer = false;
    /// Empty when both sides read the same values (or without the peer).
    std::string mismatch;

    Files() {
        path = folder.file("data.xlsx");
        peer = peerAvailable() && run({kPython, kPeerScript, "make", path, std::to_string(kRows)}).has_value();
        if (!peer) {
            writeFile(path, ownWorkbook(kRows));
            return;
        }
        mismatch = compareEveryCell(path);
    }
};

Files& files() {
    static Files instance;
    return instance;
}

bool checked(benchmark::State& state) {
    if (files().mismatch.empty()) return true;
    state.SkipWithError(("the two sides read different values: " + files().mismatch).c_str());
    for (auto _ : state) {
    }
    return false;
}

std::string origin() { return files().peer ? "the peer's file" : "own file (no python3-openpyxl)"; }

/// The peak of a child of ours that serves one request of each kind.
std::optional<double> ourPeakMiB() {
    const auto result = run({"/proc/self/exe", "--benchmark_filter=^BM_InspectThenExtract$"},
                            {std::string(kChildVariable) + "=" + files().path});
    if (!result) return std::nullopt;
    return result->peakMiB;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Request>
double medianRequestMs(Request request, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto answer = request(files().path);
        benchmark::DoNotOptimize(answer);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    return median(times);
}

// ---- Benchmarks ----

void BM_InspectRequest(benchmark::State& state) {
    if (!checked(state)) return;
    for (auto _ : state) {
        WorkbookInspection inspection = inspectRequest(files().path);
        benchmark::DoNotOptimize(inspection);
    }
    state.SetLabel(origin());
    state.counters["cells_per_s"] = benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExtractRequest(benchmark::State& state) {
    if (!checked(state)) return;
    for (auto _ : state) {
        SourceTable table = extractRequest(files().path);
        benchmark::DoNotOptimize(table);
    }
    state.SetLabel(origin() + ", A1:H201");
    state.counters["cells_per_s"] = benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate);
}

/// One request of each kind; in the child that measures our peak memory,
/// exactly one of each and nothing else.
void BM_InspectThenExtract(benchmark::State& state) {
    if (const char* path = std::getenv(kChildVariable)) {
        WorkbookInspection inspection = inspectRequest(path);
        SourceTable table = extractRequest(path);
        benchmark::DoNotOptimize(inspection);
        benchmark::DoNotOptimize(table);
        std::_Exit(0);
    }
    if (!checked(state)) return;
    for (auto _ : state) {
        WorkbookInspection inspection = inspectRequest(files().path);
        SourceTable table = extractRequest(files().path);
        benchmark::DoNotOptimize(inspection);
        benchmark::DoNotOptimize(table);
    }
}

/// The peer's read of every cell, timed by the peer itself.
void BM_PeerReadsEveryCell(benchmark::State& state) {
    if (!files().peer) {
        state.SkipWithError("python3-openpyxl is not installed");
        for (auto _ : state) {
        }
        return;
    }
    if (!checked(state)) return;
    double peak = 0;
    for (auto _ : state) {
        const auto read = peerRead(files().path);
        if (!read) {
            state.SkipWithError("the peer did not report a time");
            break;
        }
        state.SetIterationTime(read->first);
        peak = std::max(peak, read->second);
    }
    state.counters["cells_per_s"] = benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peak;
}

/// Both sides in five interleaved rounds, with the ratios and each side's
/// peak memory.
void BM_WorkbookRequestsAgainstPeer(benchmark::State& state) {
    if (!files().peer) {
        state.SkipWithError("python3-openpyxl is not installed");
        for (auto _ : state) {
        }
        return;
    }
    if (!checked(state)) return;
    std::vector<double> inspect, extract, peer;
    double peerPeak = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            inspect.push_back(medianRequestMs(inspectRequest, 10));
            extract.push_back(medianRequestMs(extractRequest, 10));
            const auto read = peerRead(files().path);
            if (!read) {
                state.SkipWithError("the peer did not report a time");
                return;
            }
            peer.push_back(read->first * 1000.0);
            peerPeak = std::max(peerPeak, read->second);
        }
    }
    const double ours = std::max(median(inspect), median(extract));
    const double theirs = median(peer);
    const double ourPeak = ourPeakMiB().value_or(0);
    state.counters["inspect_ms"] = median(inspect);
    state.counters["extract_ms"] = median(extract);
    state.counters["peer_ms"] = theirs;
    state.counters["inspect_ratio"] = theirs / median(inspect);
    state.counters["extract_ratio"] = theirs / median(extract);
    state.counters["our_peak_MiB"] = ourPeak;
    state.counters["peer_peak_MiB"] = peerPeak;
    std::printf("\nworkbook requests on the 50,000-cell sheet (medians of 5 interleaved rounds, same values checked):\n"
                "  ours: inspect %.2f ms, extract A1:H201 %.2f ms; peak %.1f MiB (a process serving one of each)\n"
                "  openpyxl read-only, every cell: %.1f ms; peak %.1f MiB\n"
                "  ratio: %.1fx (inspect), %.1fx (extract), %.1fx (slower of the two); target 20x\n\n",
                median(inspect), median(extract), ourPeak, theirs, peerPeak, theirs / median(inspect),
                theirs / median(extract), theirs / ours);
}

} // namespace

BENCHMARK(BM_InspectRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectThenExtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerReadsEveryCell)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookRequestsAgainstPeer)->Iterations(1)->Unit(benchmark::kMillisecond);
