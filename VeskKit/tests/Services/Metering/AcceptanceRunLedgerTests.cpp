#include "Base/tests/TestSupport.h"
#include "VeskKit/Services/Metering/AcceptanceRunLedger.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::kit {
namespace {

namespace fs = std::filesystem;
using Ledger = AcceptanceRunLedger;
using FailureCase = Ledger::Failure::Case;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t modeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

/// Runs `operation` and returns the ledger failure it raised, or nothing.
template <class F>
std::optional<FailureCase> failureOf(F&& operation) {
    try {
        operation();
    } catch (const Ledger::Failure& failure) {
        return failure.errorCase();
    }
    return std::nullopt;
}

class AcceptanceRunLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = tmp_.path();
        file_ = folder_ / "run.json";
    }

    /// Reserves the reference call: 3 and 15 USD per million tokens, at most
    /// 100,000 in and 4,000 out, no fee: 0.36 USD.
    static UUID reserveReference(Ledger& ledger) {
        return ledger.reserve("answer", "claude-sonnet-5", 100'000, 4'000, 3.0, 15.0, 0.0);
    }

    vesk::testing::TemporaryFolder tmp_{"vesk-run-ledger"};
    fs::path folder_;
    fs::path file_;
};

TEST_F(AcceptanceRunLedgerTest, ApprovalLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double usd;
        std::int64_t calls;
        std::string runID;
        bool accepted;
    };
    const Case cases[] = {
        {100.0, 96, "run", true},  {0.5, 1, "run", true},   {0.0, 5, "run", false},
        {-1.0, 5, "run", false},   {100.01, 5, "run", false}, {inf, 5, "run", false},
        {std::nan(""), 5, "run", false}, {1.0, 0, "run", false}, {1.0, 97, "run", false},
        {1.0, 5, "", false},
    };
    for (const auto& c : cases) {
        const auto failure = failureOf([&] { Ledger(file_, c.runID, c.usd, c.calls); });
        EXPECT_EQ(failure, c.accepted ? std::nullopt : std::optional(FailureCase::invalidLimit)) << c.usd << " " << c.calls;
    }
    EXPECT_EQ(Ledger(file_, "run", 0.5, 3).approved(), 500'000'000);
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(AcceptanceRunLedgerTest, ReservationLimitsAreCheckedBeforeAnyFileIsTouched) {
    const double nan = std::nan("");
    struct Case {
        std::int64_t maxIn;
        std::int64_t maxOut;
        double priceIn;
        double priceOut;
        double fee;
        bool accepted;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 0, true},           {1'000'000, 32'768, 10, 10, 80, true},
        {-1, 1, 1, 1, 0, false},         {1'000'001, 1, 1, 1, 0, false},
        {0, 0, 1, 1, 0, false},          {0, 32'769, 1, 1, 0, false},
        {0, 1, 0, 1, 0, false},          {0, 1, 1, 0, 0, false},
        {0, 1, 100.5, 1, 0, false},      {0, 1, 1, nan, 0, false},
        {0, 1, 1, 1, -0.01, false},      {0, 1, 1, 1, 100.01, false},
    };
    for (const auto& c : cases) {
        const fs::path file = folder_ / ("limits-" + std::to_string(&c - cases) + ".json");
        Ledger ledger(file, "run", 100.0, 96);
        const auto failure = failureOf(
            [&] { ledger.reserve("k", "m", c.maxIn, c.maxOut, c.priceIn, c.priceOut, c.fee); });
        EXPECT_EQ(failure, c.accepted ? std::nullopt : std::optional(FailureCase::invalidLimit)) << (&c - cases);
        EXPECT_EQ(fs::exists(file), c.accepted) << (&c - cases);
        EXPECT_EQ(fs::exists(ledger.lockFile()), c.accepted) << (&c - cases);
    }
}

TEST_F(AcceptanceRunLedgerTest, CostIsNanoDollarsRoundedUp) {
    EXPECT_EQ(Ledger::costNanoUSD(0, 3, 15, 100'000, 4'000), 360'000'000);
    EXPECT_EQ(Ledger::costNanoUSD(0.5, 3, 15, 0, 0), 500'000'000);
    // One token at 0.0003 USD per million is 0.3 nano-dollars: a whole one.
    EXPECT_EQ(Ledger::costNanoUSD(0, 0.0003, 1, 1, 0), 1);
    EXPECT_EQ(Ledger::costNanoUSD(0, 0.3, 1, 1, 0), 300);
    EXPECT_EQ(Ledger::costNanoUSD(0, 1, 1, 0, 0), 0);
    EXPECT_EQ(Ledger::costNanoUSD(std::numeric_limits<double>::infinity(), 1, 1, 0, 0), std::nullopt);
    EXPECT_EQ(Ledger::costNanoUSD(1e10, 1, 1, 0, 0), std::nullopt);
}

TEST_F(AcceptanceRunLedgerTest, ReserveAndSettle) {
    Ledger ledger(file_, "run-7", 0.5, 3);
    const UUID id = reserveReference(ledger);

    auto snapshot = ledger.snapshot();
    ASSERT_EQ(snapshot.entries.size(), 1u);
    const auto& reserved = snapshot.entries[0];
    EXPECT_EQ(reserved.id, id);
    EXPECT_EQ(reserved.kind, "answer");
    EXPECT_EQ(reserved.reservedNanoUSD, 360'000'000);
    EXPECT_EQ(reserved.retainedNanoUSD, 360'000'000);
    EXPECT_FALSE(reserved.settled);
    EXPECT_EQ(reserved.inputTokens, std::nullopt);

    // 10,000 in and 1,000 out: 0.03 + 0.015 USD.
    ledger.settle(id, 10'000, 1'000);
    snapshot = ledger.snapshot();
    EXPECT_EQ(snapshot.entries[0].retainedNanoUSD, 45'000'000);
    EXPECT_EQ(snapshot.entries[0].reservedNanoUSD, 360'000'000);
    EXPECT_EQ(snapshot.entries[0].inputTokens, 10'000);
    EXPECT_EQ(snapshot.entries[0].outputTokens, 1'000);
    EXPECT_TRUE(snapshot.entries[0].settled);
    EXPECT_EQ(snapshot.retainedNanoUSD(), 45'000'000);

    // Settling freed room: a second reference reservation fits now.
    EXPECT_NO_THROW(reserveReference(ledger));

    EXPECT_EQ(failureOf([&] { ledger.settle(id, 1, 1); }), FailureCase::invalidUsage);
    EXPECT_EQ(failureOf([&] { ledger.settle(UUID::random(), 1, 1); }), FailureCase::invalidUsage);
}

TEST_F(AcceptanceRunLedgerTest, RefusedSettlementLeavesTheEntryOpen) {
    Ledger ledger(file_, "run", 1.0, 3);
    const UUID id = reserveReference(ledger);
    const std::string before = readFile(file_);
    for (auto [in, out] : {std::pair<std::int64_t, std::int64_t>{100'001, 0}, {0, 4'001}, {-1, 0}, {0, -1}}) {
        EXPECT_EQ(failureOf([&] { ledger.settle(id, in, out); }), FailureCase::invalidUsage) << in << "/" << out;
    }
    EXPECT_EQ(readFile(file_), before);
    ledger.settle(id, 100'000, 4'000);
    EXPECT_EQ(ledger.snapshot().entries[0].retainedNanoUSD, 360'000'000);
}

TEST_F(AcceptanceRunLedgerTest, CallsCountWhetherSettledOrNot) {
    Ledger ledger(file_, "run", 10.0, 2);
    ledger.settle(ledger.reserve("a", "m", 10, 10, 1, 1, 0), 0, 0);
    ledger.settle(ledger.reserve("b", "m", 10, 10, 1, 1, 0), 0, 0);
    EXPECT_EQ(ledger.snapshot().retainedNanoUSD(), 0);
    const std::string before = readFile(file_);
    EXPECT_EQ(failureOf([&] { ledger.reserve("c", "m", 10, 10, 1, 1, 0); }), FailureCase::exhausted);
    EXPECT_EQ(readFile(file_), before);
}

TEST_F(AcceptanceRunLedgerTest, ReservingExactlyTheRemainderSucceedsOneNanoDollarMoreDoesNot) {
    // 0.5 approved, 0.36 reserved: 140,000,000 nano-dollars remain.
    // 139,999 input and 1 output token at 1 USD per million cost exactly that.
    Ledger exact(folder_ / "exact.json", "run", 0.5, 5);
    reserveReference(exact);
    EXPECT_NO_THROW(exact.reserve("rest", "m", 139'999, 1, 1.0, 1.0, 0.0));
    EXPECT_EQ(exact.snapshot().retainedNanoUSD(), 500'000'000);

    Ledger over(folder_ / "over.json", "run", 0.5, 5);
    reserveReference(over);
    EXPECT_EQ(failureOf([&] { over.reserve("rest", "m", 139'999, 1, 1.0, 1.0, 0.000000001); }), FailureCase::exhausted);
    EXPECT_EQ(over.snapshot().entries.size(), 1u);
}

TEST_F(AcceptanceRunLedgerTest, FirstSnapshotCreatesAnOwnerOnlyFile) {
    Ledger ledger(file_, "run", 0.5, 4);
    const auto snapshot = ledger.snapshot();
    EXPECT_EQ(snapshot, (Ledger::Snapshot{1, "run", 500'000'000, 4, {}}));
    EXPECT_EQ(readFile(file_), "{\n"
                               "  \"approvedNanoUSD\" : 500000000,\n"
                               "  \"entries\" : [],\n"
                               "  \"maximumCalls\" : 4,\n"
                               "  \"runID\" : \"run\",\n"
                               "  \"version\" : 1\n"
                               "}");
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(modeOf(folder_ / "run.json.lock"), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(AcceptanceRunLedgerTest, EntriesAreWrittenWithUpperCaseIdentifiers) {
    Ledger ledger(file_, "run", 1.0, 4);
    const UUID id = reserveReference(ledger);
    const auto stored = json::parse(readFile(file_));
    const auto& entry = stored["entries"][0];
    EXPECT_EQ(entry["id"], id.uuidString());
    EXPECT_FALSE(entry.contains("inputTokens"));
    EXPECT_EQ(entry["settled"], false);
}

TEST_F(AcceptanceRunLedgerTest, AnotherApprovalOrAnEditedFileIsRefused) {
    {
        Ledger original(file_, "run", 1.0, 4);
        reserveReference(original);
    }
    const std::string written = readFile(file_);
    struct Other {
        std::string runID;
        double usd;
        std::int64_t calls;
    };
    for (const Other& other : {Other{"run", 2.0, 4}, Other{"run", 1.0, 5}, Other{"other", 1.0, 4}}) {
        Ledger ledger(file_, other.runID, other.usd, other.calls);
        EXPECT_EQ(failureOf([&] { ledger.snapshot(); }), FailureCase::changedApproval);
        EXPECT_EQ(failureOf([&] { reserveReference(ledger); }), FailureCase::changedApproval);
        EXPECT_EQ(failureOf([&] { ledger.settle(UUID::random(), 0, 0); }), FailureCase::changedApproval);
    }
    EXPECT_EQ(readFile(file_), written);

    Ledger ledger(file_, "run", 1.0, 4);
    auto edit = [&](const std::function<void(nlohmann::json&)>& change) {
        auto document = json::parse(written);
        change(document);
        writeFile(file_, document.dump());
        return failureOf([&] { ledger.snapshot(); });
    };
    EXPECT_EQ(edit([](auto& d) { d["approvedNanoUSD"] = 2'000'000'000; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) { d["maximumCalls"] = 96; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) { d["runID"] = "another"; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) { d["version"] = 2; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) { d["entries"][0]["retainedNanoUSD"] = -1; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) { d["entries"][0]["retainedNanoUSD"] = 400'000'000; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) { d["entries"][0]["reservedNanoUSD"] = 1'000'000'001; }), FailureCase::changedApproval);
    EXPECT_EQ(edit([](auto& d) {
                  for (int i = 0; i < 4; ++i) d["entries"].push_back(d["entries"][0]);
              }),
              FailureCase::changedApproval);
    // Prices raised in the file cannot make a settlement hold more than was reserved.
    EXPECT_EQ(edit([](auto&) {}), std::nullopt);
    auto document = json::parse(written);
    document["entries"][0]["outputUSDPerMTok"] = 99.0;
    writeFile(file_, document.dump());
    const UUID id = ledger.snapshot().entries[0].id;
    EXPECT_EQ(failureOf([&] { ledger.settle(id, 100'000, 4'000); }), FailureCase::changedApproval);
}

TEST_F(AcceptanceRunLedgerTest, UnreadableLedgerFilePassesItsErrorOnAndIsKept) {
    writeFile(file_, "{not json");
    Ledger ledger(file_, "run", 1.0, 4);
    EXPECT_THROW(ledger.snapshot(), json::JsonError);
    writeFile(file_, R"({"version":1,"runID":"run","approvedNanoUSD":1000000000,"maximumCalls":4})");
    EXPECT_THROW(reserveReference(ledger), json::JsonError);
    EXPECT_EQ(readFile(file_), R"({"version":1,"runID":"run","approvedNanoUSD":1000000000,"maximumCalls":4})");
}

TEST_F(AcceptanceRunLedgerTest, LinksAndOtherFilesAreUnsafe) {
    Ledger ledger(file_, "run", 1.0, 4);
    reserveReference(ledger);
    const std::string written = readFile(file_);

    // A second hard link to the ledger file.
    fs::create_hard_link(file_, folder_ / "copy.json");
    EXPECT_EQ(failureOf([&] { ledger.snapshot(); }), FailureCase::unsafeLedger);
    fs::remove(folder_ / "copy.json");
    EXPECT_EQ(failureOf([&] { ledger.snapshot(); }), std::nullopt);

    // The ledger file replaced by a symbolic link to a valid ledger.
    fs::rename(file_, folder_ / "real.json");
    fs::create_symlink(folder_ / "real.json", file_);
    EXPECT_EQ(failureOf([&] { ledger.snapshot(); }), FailureCase::unsafeLedger);
    EXPECT_EQ(failureOf([&] { reserveReference(ledger); }), FailureCase::unsafeLedger);
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(readFile(folder_ / "real.json"), written);
    fs::remove(file_);

    // A folder where the ledger file should be.
    fs::create_directory(file_);
    EXPECT_EQ(failureOf([&] { ledger.snapshot(); }), FailureCase::unsafeLedger);
}

TEST_F(AcceptanceRunLedgerTest, LinkedLockFileIsUnsafe) {
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_symlink(elsewhere, folder_ / "run.json.lock");
    Ledger ledger(file_, "run", 1.0, 4);
    EXPECT_EQ(failureOf([&] { ledger.snapshot(); }), FailureCase::unsafeLedger);
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(AcceptanceRunLedgerTest, LedgersSharingAFileSeeEachOther) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                Ledger mine(file_, "shared-run", 100.0, kThreads * kPerThread);
                for (int i = 0; i < kPerThread; ++i) {
                    const UUID id = mine.reserve("k", "m", 1'000, 100, 1.0, 1.0, 0.0);
                    mine.settle(id, 500, 50);
                }
            });
        }
    }
    Ledger reader(file_, "shared-run", 100.0, kThreads * kPerThread);
    const auto snapshot = reader.snapshot();
    ASSERT_EQ(snapshot.entries.size(), static_cast<std::size_t>(kThreads * kPerThread));
    for (const auto& entry : snapshot.entries) {
        EXPECT_TRUE(entry.settled);
        EXPECT_EQ(entry.retainedNanoUSD, 550'000);
    }
    EXPECT_EQ(failureOf([&] { reader.reserve("k", "m", 1, 1, 1.0, 1.0, 0.0); }), FailureCase::exhausted);
}

} // namespace
} // namespace vesk::kit
