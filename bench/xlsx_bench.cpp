// Workbook extraction: the cost of one extract request over a large sheet,
// beside the peer library's read-only pass over the same file.
//
// The files are made at bench time in a private temporary folder: the
// 100,000-cell "Data" sheet (10,000 rows of 10 columns) by the peer script
// when python3-openpyxl is present, else a sheet of the same shape written
// with our own ZIP writer; and a 50,000-cell sheet of the same shape, the
// most populated cells the reader accepts in one sheet. An extract request
// parses the whole sheet before it reads its range, so its cost follows the
// sheet's populated cells, not the 8 x 200 cells it returns.
//
// Peak memory is the process high-water mark (getrusage); for the peer, that
// of its own process (wait4).

#include "Base/tests/TestSupport.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Workbook/WorkbookReader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace {

using namespace vesk::documents;
using vesk::crypto::Bytes;

constexpr const char* kPeerScript = "/work/shared/peers/xlsx_openpyxl.py";
constexpr const char* kPython = "/usr/bin/python3";

/// A fresh folder for the benchmark's files, removed at the end.
class BenchFolder : public vesk::testing::TemporaryFolder {
public:
    BenchFolder() : TemporaryFolder("vesk-xlsx-bench") {}
};

double peakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

struct PeerRun {
    std::string output;
    /// The child's own peak resident size.
    double peakMiB = 0;
};

/// Runs the peer with fixed arguments (our own temporary path, never outside
/// input; no shell) and returns its standard output and peak memory, or
/// nothing when it failed.
std::optional<PeerRun> runPeer(const std::string& mode, const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
        ::execl(kPython, kPython, kPeerScript, mode.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    PeerRun run;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

bool peerAvailable() {
    const std::string command = std::string(kPython) + " -c 'import openpyxl' >/dev/null 2>&1";
    return std::filesystem::exists(kPeerScript) && std::system(command.c_str()) == 0;
}

std::string inlineCell(const std::string& reference, const std::string& text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + OOXML::escaped(text) + "</t></is></c>";
}

std::string valueCell(const std::string& reference, const std::string& value, const char* extra = "") {
    return "<c r=\"" + reference + "\"" + extra + "><v>" + value + "</v></c>";
}

/// The peer's sheet shape, `rows` rows including the header, as a workbook
/// of our own ZIP writer: inline strings, numbers, booleans and date serials
/// with a date style.
Bytes ownWorkbook(int rows) {
    static const char* kRegions[] = {"Nord", "S\u00F8r", "\u00D8st", "Vest"};
    static const char* kHeaders[] = {"Id", "Region", "Revenue", "Units", "Closed", "Owner", "Margin", "Note", "Flag",
                                     "Score"};
    std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    sheet += "<row r=\"1\">";
    for (int c = 0; c < 10; ++c) sheet += inlineCell(std::string(1, static_cast<char>('A' + c)) + "1", kHeaders[c]);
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
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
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

struct Files {
    BenchFolder folder;
    std::string large;  // 100,000 cells
    std::string bound;  // 50,000 cells
    bool peer = false;

    Files() {
        large = folder.file("data.xlsx");
        bound = folder.file("bound.xlsx");
        peer = peerAvailable() && runPeer("make", large).has_value();
        if (!peer) writeFile(large, ownWorkbook(10'000));
        writeFile(bound, ownWorkbook(5'000));
    }
};

Files& files() {
    static Files instance;
    return instance;
}

/// One extract request as the worker runs it: open the workbook, then read
/// the largest range a request may name. A refusal is part of the measured
/// cost and is named in the label.
void extract(benchmark::State& state, const std::string& path, double cells, const std::string& origin) {
    const Bytes data = readFile(path);
    std::string outcome = origin + "extracted";
    for (auto _ : state) {
        try {
            WorkbookReader reader(data, "data.xlsx");
            SourceTable table = reader.table(TableSelection("Data", "A1:H201", true, false, false));
            benchmark::DoNotOptimize(table);
        } catch (const DocumentError& error) {
            outcome = origin + "refused: " + std::string(error.what());
        }
    }
    state.SetLabel(outcome);
    state.counters["sheet_cells"] = cells;
    state.counters["sheet_cells_per_s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peakMiB();
}

void BM_ExtractFrom100kCellSheet(benchmark::State& state) {
    extract(state, files().large, 100'000, files().peer ? "peer's file, " : "own file, ");
}

void BM_ExtractFrom50kCellSheet(benchmark::State& state) { extract(state, files().bound, 50'000, "own file, "); }

/// The peer's read-only pass over the same file, timed by the peer itself.
void peerRead(benchmark::State& state, const std::string& path, double cells) {
    if (!peerAvailable()) {
        state.SkipWithError("python3-openpyxl is not installed");
        for (auto _ : state) {
        }
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const auto run = runPeer("read", path);
        double seconds = 0;
        const auto in = run ? run->output.find(" in ") : std::string::npos;
        if (in == std::string::npos || std::sscanf(run->output.c_str() + in + 4, "%lf", &seconds) != 1) {
            state.SkipWithError("the peer did not report a time");
            break;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, run->peakMiB);
    }
    state.counters["sheet_cells"] = cells;
    state.counters["sheet_cells_per_s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peak;
}

void BM_PeerReads100kCellSheet(benchmark::State& state) { peerRead(state, files().large, 100'000); }
void BM_PeerReads50kCellSheet(benchmark::State& state) { peerRead(state, files().bound, 50'000); }

} // namespace

BENCHMARK(BM_ExtractFrom100kCellSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFrom50kCellSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerReads100kCellSheet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerReads50kCellSheet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
