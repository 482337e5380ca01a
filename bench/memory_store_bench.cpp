// Memory store against its peers, on the peers' own data, side by side in
// one run:
//
// - capture inserts: the FTS peer's 100,000 moments written in capture
//   batches of 500 (as the peer commits them), against the peer (Python's
//   sqlite3) and raw SQLite C writing the same rows into the same schema one
//   statement per row, and (the floor of our way) in multi-row statements;
// - full-text search: the peer's 40 queries, five times each, through the
//   store, against raw SQLite C and the peer running the peer's statement on
//   our database file; every query must give the same hits on every side
//   (and on the raw C side's own file);
// - vector top-10 over the numpy peer's 50,000 x 512 matrix stored as card
//   embeddings: its 30 queries, whose top-10 identifiers must equal numpy's.
//
// Each side runs in its own process, so the peak memory reported is that
// side's alone. Rounds interleave the sides; figures are medians over the
// rounds. The peers are the scripts in $VESK_PEERS (python3 with numpy);
// their data comes from $DUMP_DIR when it holds the dumped files, and is
// dumped there (or into a temporary folder) by the peers otherwise. Without
// the peers only our figures are printed.
//
// Environment: VESK_PEERS (peer scripts), DUMP_DIR (peer data),
// VESK_BENCH_ROUNDS (default 3), VESK_PYTHON (the peers' interpreter),
// VESK_BENCH_PARTS ("text" for inserts and search, "vectors"; both when
// unset).

#include "Base/tests/TestSupport.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vesk;
using namespace vesk::memory;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCaptureBatch = 500;
constexpr int kSearchRepetitions = 5;
constexpr int kSearchLimit = 20;
constexpr std::size_t kDimensions = 512;
constexpr std::int64_t kBaseTime = 1'700'000'000'000;

// ---------------------------------------------------------------------------
// Processes

struct Outcome {
    std::string output;  // what the process printed
    double peakMegabytes = 0;
    bool ok = false;
};

/// Runs `body` in a child process; its return value (one line) and peak
/// memory come back.
Outcome inChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        int code = 0;
        std::string result;
        try {
            result = body();
        } catch (const std::exception& error) {
            result = std::string("error: ") + error.what();
            code = 1;
        }
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = write(pipeFds[1], data, left);
            if (n <= 0) break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        close(pipeFds[1]);
        std::fflush(nullptr);
        _exit(code);
    }
    close(pipeFds[1]);
    Outcome outcome;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    outcome.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

/// The interpreter the peers are written for (their first line): Debian's,
/// whose sqlite3 module uses the same SQLite library as we do; $VESK_PYTHON
/// overrides it.
std::string python() {
    if (const char* chosen = std::getenv("VESK_PYTHON")) return chosen;
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

/// Runs the peer `script` with extra environment variables, its output
/// captured.
Outcome runPython(const std::string& script, const std::vector<std::pair<std::string, std::string>>& environment) {
    return inChild([&]() -> std::string {
        // Only what this run asks for: a peer given DUMP_DIR writes its data
        // there, which a search-only run must not do.
        for (const char* name : {"DUMP_DIR", "PEER_ON_DB", "QUERIES"}) unsetenv(name);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], 1);
            close(pipeFds[0]);
            close(pipeFds[1]);
            const std::string interpreter = python();
            execlp(interpreter.c_str(), interpreter.c_str(), script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        std::string output;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("peer failed: " + output);
        // The peer's own peak memory, not this wrapper's.
        return output + "\npeak_kb " + std::to_string(usage.ru_maxrss) + "\n";
    });
}

/// The number after `label` in `text` (thousands separators allowed), or
/// nothing.
std::optional<double> numberAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    std::string digits;
    for (std::size_t i = at + label.size(); i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == '.') {
            digits += c;
        } else if (c == ',' || (c == ' ' && digits.empty())) {
            continue;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    return std::stod(digits);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---------------------------------------------------------------------------
// The peers' data

struct CorpusRow {
    std::string text, windowTitle, url;
};

std::vector<CorpusRow> readCorpus(const fs::path& file) {
    std::ifstream in(file);
    std::vector<CorpusRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        rows.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return rows;
}

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

/// The free text whose MATCH expression is the peer's query: `"a" OR "b"`
/// becomes `a b`.
std::string queryWords(const std::string& match) {
    std::string words;
    bool inQuote = false;
    for (char c : match) {
        if (c == '"') {
            inQuote = !inQuote;
            if (!inQuote) words += ' ';
        } else if (inQuote) {
            words += c;
        }
    }
    return words;
}

template <class T>
std::vector<T> readBinary(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// ---------------------------------------------------------------------------
// Our side and raw SQLite C

std::vector<kit::Moment> capturedMoments(const std::vector<CorpusRow>& corpus) {
    std::vector<kit::Moment> moments;
    moments.reserve(corpus.size());
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        kit::Moment m;
        m.id = "m" + std::to_string(i);
        m.seq = static_cast<std::int64_t>(i) + 1;
        m.ts = kBaseTime + static_cast<std::int64_t>(i);
        m.kind = kit::MomentKind::axText;
        m.text = corpus[i].text;
        m.windowTitle = corpus[i].windowTitle;
        m.url = corpus[i].url;
        m.deviceId = "bench";
        m.sessionId = "s" + std::to_string(i / kCaptureBatch);
        moments.push_back(std::move(m));
    }
    return moments;
}

/// Our inserts: moments per second.
std::string insertOurs(const fs::path& corpusFile, const std::string& path) {
    const auto moments = capturedMoments(readCorpus(corpusFile));
    SQLiteMemoryStore store(VeskDatabase::open(path));
    const auto start = Clock::now();
    for (std::size_t i = 0; i < moments.size(); i += kCaptureBatch) {
        std::vector<kit::Moment> batch(moments.begin() + static_cast<std::ptrdiff_t>(i),
                                       moments.begin() + static_cast<std::ptrdiff_t>(std::min(moments.size(), i + kCaptureBatch)));
        kit::WorkSession session{*batch.front().sessionId, batch.front().ts, std::nullopt, std::nullopt,
                                 std::nullopt, {}, std::nullopt};
        store.insertCaptureBatch(batch, {session});
    }
    return std::to_string(static_cast<double>(moments.size()) / secondsSince(start));
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

/// Raw SQLite C writing the same rows into a file with our schema, a
/// session row and a transaction per batch, WAL and synchronous NORMAL as
/// our pool has them: one prepared INSERT per moment (`rowsPerStatement` 1),
/// or multi-row INSERTs of up to that many rows split as ours are (the
/// floor of our way of writing).
std::string insertRaw(const fs::path& corpusFile, const std::string& path, std::size_t rowsPerStatement) {
    const auto moments = capturedMoments(readCorpus(corpusFile));
    VeskDatabase::open(path)->close();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db,
          "pragmas");
    std::map<std::size_t, sqlite3_stmt*> inserts;  // by rows per statement
    const auto insertOf = [&](std::size_t rows) {
        auto& statement = inserts[rows];
        if (statement != nullptr) return statement;
        std::string sql = "INSERT INTO moments (id, seq, ts, kind, window_title, url, text, session_id, device_id) "
                          "VALUES (?, ?, ?, 'ax_text', ?, ?, ?, ?, 'bench')";
        for (std::size_t r = 1; r < rows; ++r) sql += ", (?, ?, ?, 'ax_text', ?, ?, ?, ?, 'bench')";
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare");
        return statement;
    };
    sqlite3_stmt* session = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO sessions (id, started_at, apps) VALUES (?, ?, '[]')", -1, &session,
                             nullptr),
          db, "prepare");
    const auto start = Clock::now();
    for (std::size_t i = 0; i < moments.size(); i += kCaptureBatch) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_bind_text(session, 1, moments[i].sessionId->c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(session, 2, moments[i].ts);
        check(sqlite3_step(session), db, "session");
        sqlite3_reset(session);
        const std::size_t end = std::min(moments.size(), i + kCaptureBatch);
        for (std::size_t k = i; k < end;) {
            std::size_t rows = rowsPerStatement;
            while (rows > end - k) rows /= 2;
            sqlite3_stmt* insert = insertOf(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                const auto& m = moments[k + r];
                const int base = static_cast<int>(r) * 7;
                sqlite3_bind_text(insert, base + 1, m.id.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int64(insert, base + 2, m.seq);
                sqlite3_bind_int64(insert, base + 3, m.ts);
                sqlite3_bind_text(insert, base + 4, m.windowTitle->c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, base + 5, m.url->c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, base + 6, m.text->c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, base + 7, m.sessionId->c_str(), -1, SQLITE_STATIC);
            }
            check(sqlite3_step(insert), db, "insert");
            sqlite3_reset(insert);
            k += rows;
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    const double seconds = secondsSince(start);
    for (auto& [rows, statement] : inserts) sqlite3_finalize(statement);
    sqlite3_finalize(session);
    sqlite3_close(db);
    return std::to_string(static_cast<double>(moments.size()) / seconds);
}

/// "median_ms hits" where hits lists each query's identifiers.
std::string formatSearch(std::vector<double> latencies, const std::vector<std::vector<std::string>>& hits) {
    std::ostringstream out;
    out << median(std::move(latencies)) * 1000 << "\n";
    for (const auto& ids : hits) {
        for (const auto& id : ids) out << id << ' ';
        out << "\n";
    }
    return out.str();
}

std::string searchOurs(const std::string& path, const std::vector<std::string>& queries) {
    SQLiteMemoryStore store(VeskDatabase::open(path));
    std::vector<double> latencies;
    std::vector<std::vector<std::string>> hits(queries.size());
    for (int round = 0; round < kSearchRepetitions; ++round) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const auto start = Clock::now();
            auto found = store.searchMomentsFTS(queryWords(queries[q]), std::nullopt, kSearchLimit);
            latencies.push_back(secondsSince(start));
            if (round == 0) {
                for (const auto& hit : found) hits[q].push_back(hit.moment.id);
            }
        }
    }
    return formatSearch(std::move(latencies), hits);
}

/// The peer's statement through raw SQLite C on a file.
std::string searchRaw(const std::string& path, const std::vector<std::string>& queries) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db,
                             "select m.id, bm25(moments_fts) from moments_fts join moments m on m.rowid = "
                             "moments_fts.rowid where moments_fts match ? order by bm25(moments_fts) limit 20",
                             -1, &statement, nullptr),
          db, "prepare");
    std::vector<double> latencies;
    std::vector<std::vector<std::string>> hits(queries.size());
    for (int round = 0; round < kSearchRepetitions; ++round) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const auto start = Clock::now();
            sqlite3_bind_text(statement, 1, queries[q].c_str(), -1, SQLITE_STATIC);
            std::vector<std::string> ids;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
            sqlite3_reset(statement);
            latencies.push_back(secondsSince(start));
            if (round == 0) hits[q] = std::move(ids);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return formatSearch(std::move(latencies), hits);
}

/// Stores the matrix as 50,000 cards with their embeddings.
void makeVectorDatabase(const std::string& path, const std::vector<float>& matrix) {
    SQLiteMemoryStore store(VeskDatabase::open(path));
    const std::size_t rows = matrix.size() / kDimensions;
    store.writer()->write([&](Database& db) {
        for (std::size_t i = 0; i < rows; ++i) {
            kit::Card card;
            card.id = "c" + std::to_string(i);
            card.createdAt = card.occurredAt = kBaseTime + static_cast<std::int64_t>(i);
            card.title = "Card " + std::to_string(i);
            card.body = "Body";
            insertRecord(db, card);
        }
    });
    for (std::size_t i = 0; i < rows; ++i) {
        store.storeCardEmbedding("c" + std::to_string(i),
                                 std::vector<float>(matrix.begin() + static_cast<std::ptrdiff_t>(i * kDimensions),
                                                    matrix.begin() + static_cast<std::ptrdiff_t>((i + 1) * kDimensions)));
    }
}

/// "median_ms load_ms mismatches".
std::string vectorOurs(const std::string& path, const fs::path& dataDir) {
    const auto queries = readBinary<float>(dataDir / "vqueries.f32");
    const auto expected = readBinary<std::int32_t>(dataDir / "vtop10.i32");
    SQLiteMemoryStore store(VeskDatabase::open(path));
    const std::size_t count = queries.size() / kDimensions;
    // The first search loads the vectors into memory.
    auto start = Clock::now();
    store.searchCardsByVector(std::vector<float>(queries.begin(), queries.begin() + kDimensions), 10, std::nullopt,
                              std::nullopt);
    const double loadSeconds = secondsSince(start);
    std::vector<double> latencies;
    int mismatches = 0;
    for (std::size_t q = 0; q < count; ++q) {
        const std::vector<float> query(queries.begin() + static_cast<std::ptrdiff_t>(q * kDimensions),
                                       queries.begin() + static_cast<std::ptrdiff_t>((q + 1) * kDimensions));
        start = Clock::now();
        const auto hits = store.searchCardsByVector(query, 10, std::nullopt, std::nullopt);
        latencies.push_back(secondsSince(start));
        bool same = hits.size() == 10;
        for (std::size_t k = 0; same && k < 10; ++k) {
            same = hits[k].cardId == "c" + std::to_string(expected[q * 10 + k]);
        }
        if (!same) ++mismatches;
    }
    return std::to_string(median(latencies) * 1000) + " " + std::to_string(loadSeconds * 1000) + " " +
           std::to_string(mismatches);
}

// ---------------------------------------------------------------------------
// The report

struct Figures {
    std::vector<double> values;
    std::vector<double> peaks;
    void add(double value, double peak) {
        values.push_back(value);
        peaks.push_back(peak);
    }
    double value() const { return median(values); }
    double peak() const { return peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end()); }
};

std::vector<std::vector<std::string>> parseHits(const std::string& output) {
    std::istringstream in(output);
    std::string line;
    std::getline(in, line);  // the latency
    std::vector<std::vector<std::string>> hits;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> ids;
        std::string id;
        while (words >> id) ids.push_back(id);
        hits.push_back(std::move(ids));
    }
    return hits;
}

void printRow(const char* work, const char* unit, const Figures& ours, const char* peerName, const Figures& peer,
              bool higherIsBetter, const char* target) {
    if (ours.values.empty()) return;
    if (peer.values.empty()) {
        std::printf("| %s | %.2f %s (%.0f MB) | %s: not run | | %s |\n", work, ours.value(), unit, ours.peak(),
                    peerName, target);
        return;
    }
    const double ratio = higherIsBetter ? ours.value() / peer.value() : peer.value() / ours.value();
    std::printf("| %s | %.2f %s (%.0f MB) | %s %.2f %s (%.0f MB) | %.2fx | %s |\n", work, ours.value(), unit,
                ours.peak(), peerName, peer.value(), unit, peer.peak(), ratio, target);
}

bool has(const fs::path& dir, std::initializer_list<const char*> files) {
    return std::all_of(files.begin(), files.end(), [&](const char* f) { return fs::exists(dir / f); });
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark", 11) != 0) {
            std::fprintf(stderr, "usage: %s (settings come from VESK_PEERS, DUMP_DIR, VESK_BENCH_ROUNDS)\n", argv[0]);
            return 2;
        }
    }
    const char* peersSetting = std::getenv("VESK_PEERS");
    const fs::path peers = peersSetting ? peersSetting : "";
    const bool havePeers = !peers.empty() && fs::exists(peers / "fts_sqlite.py") &&
                           std::system((python() + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0;
    const char* roundsSetting = std::getenv("VESK_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsSetting ? std::atoi(roundsSetting) : 3);

    const char* partsSetting = std::getenv("VESK_BENCH_PARTS");
    const std::string parts = partsSetting ? partsSetting : "text,vectors";
    const bool runText = parts.find("text") != std::string::npos;
    const bool runVectors = parts.find("vectors") != std::string::npos;

    vesk::testing::TemporaryFolder work("vesk-memory-store-bench");
    const char* dumpSetting = std::getenv("DUMP_DIR");
    const fs::path data = dumpSetting ? fs::path(dumpSetting) : fs::path(work.file("peer-data"));
    fs::create_directories(data);

    Figures peerInsert, ourInsert, rawInsert, rawMultiInsert, peerSearch, ourSearch, rawSearch, numpy, ourVector;
    std::vector<double> vectorLoads;
    int searchMismatches = 0, vectorMismatches = 0;
    bool failed = false;
    const auto fail = [&](const char* what, const Outcome& outcome) {
        std::fprintf(stderr, "%s failed: %s\n", what, outcome.output.c_str());
        failed = true;
    };
    const auto peerPeak = [](const Outcome& o) { return numberAfter(o.output, "peak_kb").value_or(0) / 1024.0; };

    if (!has(data, {"corpus.tsv", "queries.txt", "vectors.f32", "vqueries.f32", "vtop10.i32"})) {
        if (!havePeers) {
            std::fprintf(stderr, "no peer data in %s and no peers (set VESK_PEERS, install python3-numpy)\n",
                         data.c_str());
            return 1;
        }
    }
    const std::string ourFile = work.file("ours.db");
    const std::string rawFile = work.file("raw.db");
    const std::string multiRowFile = work.file("raw-multi-row.db");
    const std::string vectorFile = work.file("vectors.db");
    const std::vector<std::pair<std::string, std::string>> dumpTo{{"DUMP_DIR", data.string()}};

    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        // Inserts. The peer dumps its data as it runs.
        if (runText && havePeers) {
            const Outcome peer = runPython((peers / "fts_sqlite.py").string(), dumpTo);
            if (!peer.ok) fail("fts peer", peer);
            if (auto rate = numberAfter(peer.output, "insert")) peerInsert.add(*rate, peerPeak(peer));
        }
        const auto queries = readLines(data / "queries.txt");
        for (const auto& file : {ourFile, rawFile}) {
            if (!runText) break;
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
        }
        if (runText) {
            const Outcome ours = inChild([&] { return insertOurs(data / "corpus.tsv", ourFile); });
            if (!ours.ok) fail("our inserts", ours);
            ourInsert.add(std::stod("0" + ours.output), ours.peakMegabytes);
            const Outcome raw = inChild([&] { return insertRaw(data / "corpus.tsv", rawFile, 1); });
            if (!raw.ok) fail("raw inserts", raw);
            rawInsert.add(std::stod("0" + raw.output), raw.peakMegabytes);
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(multiRowFile + suffix);
            const Outcome rawMulti = inChild([&] { return insertRaw(data / "corpus.tsv", multiRowFile, 512); });
            if (!rawMulti.ok) fail("raw multi-row inserts", rawMulti);
            rawMultiInsert.add(std::stod("0" + rawMulti.output), rawMulti.peakMegabytes);

            // Searches, on our file (and the raw side's file for the hits).
            const Outcome ourHits = inChild([&] { return searchOurs(ourFile, queries); });
            const Outcome rawHits = inChild([&] { return searchRaw(ourFile, queries); });
            const Outcome rawOwnHits = inChild([&] { return searchRaw(rawFile, queries); });
            if (!ourHits.ok) fail("our search", ourHits);
            if (!rawHits.ok) fail("raw search", rawHits);
            if (!rawOwnHits.ok) fail("raw search on its own file", rawOwnHits);
            ourSearch.add(std::stod("0" + ourHits.output), ourHits.peakMegabytes);
            rawSearch.add(std::stod("0" + rawHits.output), rawHits.peakMegabytes);
            const auto expected = parseHits(rawHits.output);
            if (round == 0) {
                const auto mine = parseHits(ourHits.output);
                const auto ownFile = parseHits(rawOwnHits.output);
                for (std::size_t q = 0; q < expected.size(); ++q) {
                    if (q >= mine.size() || mine[q] != expected[q] || q >= ownFile.size() || ownFile[q] != expected[q]) {
                        ++searchMismatches;
                    }
                }
                std::size_t total = 0;
                for (const auto& ids : expected) total += ids.size();
                std::fprintf(stderr, "search: %zu queries, %zu hits compared\n", expected.size(), total);
            }
            if (havePeers) {
                const Outcome peer = runPython((peers / "fts_sqlite.py").string(),
                                               {{"PEER_ON_DB", ourFile}, {"QUERIES", (data / "queries.txt").string()}});
                if (!peer.ok) fail("fts peer on our file", peer);
                if (auto ms = numberAfter(peer.output, "MATCH median")) peerSearch.add(*ms, peerPeak(peer));
            }
        }

        // Vector top-10.
        if (!runVectors) continue;
        if (havePeers) {
            const Outcome peer = runPython((peers / "vector_numpy.py").string(), dumpTo);
            if (!peer.ok) fail("numpy peer", peer);
            if (auto ms = numberAfter(peer.output, "median")) numpy.add(*ms, peerPeak(peer));
        }
        if (round == 0) {
            const Outcome made = inChild([&] {
                makeVectorDatabase(vectorFile, readBinary<float>(data / "vectors.f32"));
                return std::string("made");
            });
            if (!made.ok) fail("vector database", made);
        }
        const Outcome vector = inChild([&] { return vectorOurs(vectorFile, data); });
        if (!vector.ok) fail("our vector search", vector);
        std::istringstream fields(vector.output);
        double ms = 0, loadMs = 0;
        int mismatches = 0;
        fields >> ms >> loadMs >> mismatches;
        ourVector.add(ms, vector.peakMegabytes);
        vectorLoads.push_back(loadMs);
        vectorMismatches = std::max(vectorMismatches, mismatches);
    }

    std::printf("\nMemory store against its peers, median of %d rounds (peak memory of each side's process)\n\n",
                rounds);
    std::printf("| work | ours | peer | ratio | target |\n|---|---|---|---|---|\n");
    printRow("capture inserts, the peer's moments", "/s", ourInsert, "Python sqlite3", peerInsert, true,
             ">= 2x the peer");
    printRow("capture inserts against raw SQLite C", "/s", ourInsert, "raw SQLite C", rawInsert, true,
             ">= 0.90x raw C");
    printRow("capture inserts against raw SQLite C, multi-row as ours (floor)", "/s", ourInsert,
             "raw SQLite C multi-row", rawMultiInsert, true, "(floor of our way of writing)");
    printRow("full-text search, median of the peer's queries", "ms", ourSearch, "raw SQLite C", rawSearch, false,
             "time <= 1.10x raw C (ratio >= 0.91x)");
    printRow("full-text search, the peer on our file", "ms", ourSearch, "Python sqlite3", peerSearch, false,
             "(for reference)");
    printRow("vector top-10, 50,000 x 512", "ms", ourVector, "numpy", numpy, false, ">= 3x numpy");
    std::printf("\nvector index load (first search): %.0f ms median\n", median(vectorLoads));
    std::printf("search hits differing from raw SQLite C (ours, or raw C on its own file): %d queries\n",
                searchMismatches);
    std::printf("vector top-10 differing from numpy: %d queries\n", vectorMismatches);
    const bool mismatched = searchMismatches > 0 || vectorMismatches > 0;
    return failed || mismatched ? 1 : 0;
}
