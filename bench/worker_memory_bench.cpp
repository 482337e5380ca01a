// The document worker's peak memory and time, one real worker process per
// request: the largest legal inspection (a request of about 33 MB whose
// workbook expands to the 64 MiB the archive reader allows, two sheets of
// attribute-heavy XML and two of random inline text) and the hostile
// requests that once took gigabytes or the whole CPU limit (text elements
// nested 55 deep, a table nested in its own cells, 64 sheets naming one
// 16 MiB part, three attribute-heavy workbook-level parts).
//
// Each case runs the worker from a child of this process, so the child's
// RUSAGE_CHILDREN high-water mark is the worker's own peak resident memory.
// The worker sets its address-space limit itself (kMemoryLimitBytes); a run
// that reached it would answer "The document exceeds a safe processing
// limit: memory".

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"
#include "Platform/Process/WorkerLaunch.h"
#include "tavren_document_worker/Worker/WorkerSandbox.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace vesk;
using namespace vesk::documents;

constexpr const char* kSpreadsheet = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kWord = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::size_t kPartBytes = 16'000'000;  // under the 16 MiB part and XML limits

crypto::Bytes bytes(const std::string& text) { return crypto::Bytes(text.begin(), text.end()); }

/// Elements of 60 empty attributes each, as many as fit in one part: the
/// tree costs far more than the bytes.
std::string attributeHeavy(const std::string& open, const std::string& element, const std::string& close,
                           std::size_t size = kPartBytes) {
    std::string attributes;
    for (int i = 0; i < 60; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    std::string xml = open;
    while (xml.size() + element.size() + attributes.size() + close.size() + 8 < size) {
        xml += "<" + element + attributes + "/>";
    }
    return xml + close;
}

std::string worksheet(const std::string& inside) {
    return std::string("<worksheet xmlns=\"") + kSpreadsheet + "\">" + inside + "</worksheet>";
}

std::string randomText(std::mt19937& random, std::size_t length) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out(length, ' ');
    for (char& c : out) c = kLetters[random() % (sizeof kLetters - 1)];
    return out;
}

std::string contentTypes() {
    return R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)";
}

/// A workbook with the given worksheet parts; `sheetTargets` names the part
/// of each sheet (several sheets may name one part).
crypto::Bytes workbook(const std::vector<std::string>& sheetTargets, BoundedZIP::Parts parts,
                       const std::string& workbookExtra = {}) {
    parts["[Content_Types].xml"] = bytes(contentTypes());
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "xl/workbook.xml"}});
    std::string sheets;
    std::vector<OOXML::Relationship> relationships;
    for (std::size_t i = 0; i < sheetTargets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        sheets += "<sheet name=\"S" + std::to_string(i + 1) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" +
                  id + "\"/>";
        relationships.push_back({id, "worksheet", sheetTargets[i]});
    }
    parts["xl/_rels/workbook.xml.rels"] = OOXML::relationships(relationships);
    parts["xl/workbook.xml"] = bytes(std::string("<workbook xmlns=\"") + kSpreadsheet +
                                     "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                                     workbookExtra + "<sheets>" + sheets + "</sheets></workbook>");
    return BoundedZIP::write(parts);
}

std::string inspect(crypto::Bytes data) {
    DocumentWorkerRequest request;
    request.operation = DocumentWorkerRequest::Operation::inspect;
    request.data = std::move(data);
    request.sourceName = "bench.xlsx";
    return encodeMessage(request);
}

std::string validateDocx(const std::string& body) {
    BoundedZIP::Parts parts;
    parts["[Content_Types].xml"] = bytes(contentTypes());
    parts["_rels/.rels"] = OOXML::relationships({{"rId1", "officeDocument", "word/document.xml"}});
    parts["word/document.xml"] =
        bytes(std::string("<w:document xmlns:w=\"") + kWord + "\"><w:body>" + body + "</w:body></w:document>");
    DocumentWorkerRequest request;
    request.operation = DocumentWorkerRequest::Operation::validate;
    request.data = BoundedZIP::write(parts);
    request.sourceName = "bench.docx";
    request.format = DocumentFormat::docx;
    return encodeMessage(request);
}

std::string largestLegalInspection() {
    // The writer here stores parts uncompressed, so the archive is as large
    // as its parts: 31 MB, whose Base64 fills the 41,943,040-byte message.
    std::mt19937 random(7);
    std::string cells;
    for (int row = 1; cells.size() + 6'000 < 15'000'000; ++row) {
        cells += "<row r=\"" + std::to_string(row) + "\">";
        for (char column : std::string("ABC")) {
            cells += std::string("<c r=\"") + column + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" +
                     randomText(random, 1'700) + "</t></is></c>";
        }
        cells += "</row>";
    }
    BoundedZIP::Parts parts;
    const std::string head = worksheet("").substr(0, worksheet("").size() - 12);
    parts["xl/worksheets/sheet1.xml"] = bytes(worksheet("<sheetData>" + cells + "</sheetData>"));
    parts["xl/worksheets/sheet2.xml"] = bytes(attributeHeavy(head, "sheetPr", "</worksheet>"));
    return inspect(workbook({"worksheets/sheet1.xml", "worksheets/sheet2.xml"}, parts));
}

std::string sheetsSharingOnePart() {
    BoundedZIP::Parts parts;
    std::string rows;
    for (int row = 1; rows.size() + 200 < kPartBytes; ++row) {
        rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>1</v></c></row>";
        if (row == 50'000) break;
    }
    const std::string head = worksheet("").substr(0, worksheet("").size() - 12);
    parts["xl/worksheets/sheet1.xml"] =
        bytes(attributeHeavy(head + "<sheetData>" + rows + "</sheetData>", "sheetPr", "</worksheet>"));
    return inspect(workbook(std::vector<std::string>(64, "worksheets/sheet1.xml"), parts));
}

std::string threeHeavyWorkbookParts() {
    constexpr std::size_t kSize = 10'000'000;  // three of them within the 32 MiB archive
    BoundedZIP::Parts parts;
    parts["xl/worksheets/sheet1.xml"] = bytes(worksheet("<sheetData/>"));
    parts["xl/sharedStrings.xml"] =
        bytes(attributeHeavy(std::string("<sst xmlns=\"") + kSpreadsheet + "\">", "x", "</sst>", kSize));
    parts["xl/styles.xml"] =
        bytes(attributeHeavy(std::string("<styleSheet xmlns=\"") + kSpreadsheet + "\">", "x", "</styleSheet>", kSize));
    const std::string heavy = attributeHeavy("", "fileVersion", "", kSize);
    return inspect(workbook({"worksheets/sheet1.xml"}, parts, heavy));
}

std::string nestedText() {
    // 55 levels of text elements around text: once copied per level.
    std::string open, close;
    for (int i = 0; i < 55; ++i) {
        open += "<w:t>";
        close += "</w:t>";
    }
    std::string cells;
    std::mt19937 random(11);
    while (cells.size() + 100'000 < kPartBytes) {
        cells += "<w:tc><w:p><w:r>" + open + randomText(random, 60'000) + close + "</w:r></w:p></w:tc>";
    }
    return validateDocx("<w:tbl><w:tr>" + cells + "</w:tr></w:tbl>");
}

std::string nestedTables() {
    std::string open, close;
    for (int i = 0; i < 17; ++i) {
        open += "<w:tbl><w:tr><w:tc>";
        close = "</w:tc></w:tr></w:tbl>" + close;
    }
    std::string cells;
    std::mt19937 random(13);
    while (cells.size() + 100'000 < kPartBytes) {
        cells += "<w:tc><w:p><w:r><w:t>" + randomText(random, 60'000) + "</w:t></w:r></w:p></w:tc>";
    }
    return validateDocx(open + "<w:tbl><w:tr>" + cells + "</w:tr></w:tbl>" + close);
}

struct Outcome {
    long peakKiB = 0;
    int exitCode = -1;
    std::string answer;
    double seconds = 0;
};

/// Runs the worker once from a child of this process and reports the
/// worker's peak resident memory.
Outcome run(const std::string& request) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Outcome outcome;
        const auto start = std::chrono::steady_clock::now();
        platform::WorkerLaunchRequest launch;
        launch.executable = VESK_WORKER_PATH;
        launch.request = request;
        launch.environment = {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}};
        launch.maximumReplyBytes = DocumentWorkerWire::maximumMessageBytes;
        const auto result = platform::launchWorker(launch);
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        std::string answer = "no answer";
        if (result.exitCode == 0) {
            const auto response = decodeResponse(result.reply);
            answer = response.error ? *response.error : response.inspection ? "inspection" : "validation";
        } else if (result.terminationSignal) {
            answer = "killed by signal " + std::to_string(*result.terminationSignal);
        }
        const std::string line = std::to_string(usage.ru_maxrss) + "\n" +
                                 std::to_string(result.exitCode.value_or(-1)) + "\n" +
                                 std::to_string(outcome.seconds) + "\n" + answer.substr(0, 120);
        [[maybe_unused]] const auto written = ::write(channel[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    std::size_t at = 0;
    const auto next = [&] {
        const auto end = text.find('\n', at);
        std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        return piece;
    };
    outcome.peakKiB = std::stol(next());
    outcome.exitCode = std::stoi(next());
    outcome.seconds = std::stod(next());
    outcome.answer = next();
    return outcome;
}

void measure(benchmark::State& state, const char* name, std::string (*make)()) {
    const std::string request = make();
    Outcome outcome;
    for (auto _ : state) outcome = run(request);
    state.counters["request_MB"] = static_cast<double>(request.size()) / 1e6;
    state.counters["peak_MiB"] = static_cast<double>(outcome.peakKiB) / 1024.0;
    state.counters["limit_MiB"] = static_cast<double>(worker::kMemoryLimitBytes) / 1048576.0;
    state.counters["exit"] = outcome.exitCode;
    state.counters["seconds"] = outcome.seconds;
    state.SetLabel(outcome.answer);
    std::printf("%-26s request %.1f MB, exit %d, %.2f s, peak %.0f MiB of %.0f MiB: %s\n",
                name, static_cast<double>(request.size()) / 1e6, outcome.exitCode, outcome.seconds,
                static_cast<double>(outcome.peakKiB) / 1024.0,
                static_cast<double>(worker::kMemoryLimitBytes) / 1048576.0, outcome.answer.c_str());
}

BENCHMARK_CAPTURE(measure, largest_legal_inspect, "largest_legal_inspect", largestLegalInspection)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, sheets_sharing_one_part, "sheets_sharing_one_part", sheetsSharingOnePart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, three_heavy_workbook_parts, "three_heavy_workbook_parts", threeHeavyWorkbookParts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, nested_text_validate, "nested_text_validate", nestedText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measure, nested_tables_validate, "nested_tables_validate", nestedTables)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
