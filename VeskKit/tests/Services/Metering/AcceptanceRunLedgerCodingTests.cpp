// The exact text of the acceptance run ledger file's records, a filled one
// and a minimal one, as the ledger writes its file (pretty, sorted, "/"
// escaped), and how each key reads: checked for each record from a
// description of its keys written here, apart from its field list, which
// must then name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "VeskKit/Services/Metering/AcceptanceRunLedger.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vesk::kit {
namespace {

using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::RejectedValue;
using json::testing::req;
using Case = json::JsonError::Case;
using Entry = AcceptanceRunLedger::Entry;
using Snapshot = AcceptanceRunLedger::Snapshot;

const std::string kInt64TooLarge = "Parsed JSON number <9223372036854775808> does not fit in Int64.";

UUID uuid(std::string_view text) { return UUID::fromString(text).value(); }

Entry settledEntry() {
    return Entry{
        .id = uuid("A0000000-0000-4000-8000-000000000001"),
        .kind = "answer/eval",
        .model = "model-1",
        .maximumInput = 1'000'000,
        .maximumOutput = 32'768,
        .inputUSDPerMTok = 2.5,
        .outputUSDPerMTok = 10,
        .feeUSD = 0.001,
        .reservedNanoUSD = 2'828'680'000,
        .retainedNanoUSD = 1'234'567,
        .inputTokens = 400,
        .outputTokens = 20,
        .settled = true,
    };
}

struct EntryTraits {
    using Record = Entry;
    static constexpr json::WriteOptions kWriteOptions = json::WriteOptions::prettySorted();
    static Record full() { return settledEntry(); }
    static Record minimal() { return Entry{}; }
    static constexpr std::string_view kFullJson = R"({
  "feeUSD" : 0.001,
  "id" : "A0000000-0000-4000-8000-000000000001",
  "inputTokens" : 400,
  "inputUSDPerMTok" : 2.5,
  "kind" : "answer\/eval",
  "maximumInput" : 1000000,
  "maximumOutput" : 32768,
  "model" : "model-1",
  "outputTokens" : 20,
  "outputUSDPerMTok" : 10,
  "reservedNanoUSD" : 2828680000,
  "retainedNanoUSD" : 1234567,
  "settled" : true
})";
    static constexpr std::string_view kMinimalJson = R"({
  "feeUSD" : 0,
  "id" : "00000000-0000-0000-0000-000000000000",
  "inputUSDPerMTok" : 0,
  "kind" : "",
  "maximumInput" : 0,
  "maximumOutput" : 0,
  "model" : "",
  "outputUSDPerMTok" : 0,
  "reservedNanoUSD" : 0,
  "retainedNanoUSD" : 0,
  "settled" : false
})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"),
                req("kind"),
                req("model"),
                req("maximumInput"),
                req("maximumOutput"),
                req("inputUSDPerMTok"),
                req("outputUSDPerMTok"),
                req("feeUSD"),
                req("reservedNanoUSD"),
                req("retainedNanoUSD"),
                opt("inputTokens"),
                opt("outputTokens"),
                req("settled")};
    }
    static std::vector<RejectedValue> rejected() {
        return {
            {"id", "not-a-uuid", Case::dataCorrupted, "id", "Attempted to decode UUID from invalid UUID string."},
            {"maximumInput", 1.5, Case::dataCorrupted, "maximumInput", "Parsed JSON number <1.5> does not fit in Int64."},
            {"retainedNanoUSD", json::parse("9223372036854775808"), Case::dataCorrupted, "retainedNanoUSD",
             kInt64TooLarge},
            {"inputTokens", -1e19, Case::dataCorrupted, "inputTokens",
             "Parsed JSON number <-1e+19> does not fit in Int64."},
            {"settled", 1, Case::typeMismatch, "settled", "Expected to decode Bool but found a number instead."},
        };
    }
};

struct SnapshotTraits {
    using Record = Snapshot;
    static constexpr json::WriteOptions kWriteOptions = json::WriteOptions::prettySorted();
    static Record full() {
        Entry open = settledEntry();
        open.id = uuid("B0000000-0000-4000-8000-000000000002");
        open.retainedNanoUSD = open.reservedNanoUSD;
        open.inputTokens = std::nullopt;
        open.outputTokens = std::nullopt;
        open.settled = false;
        return Snapshot{1, "run/1", 5'000'000'000, 4, {settledEntry(), open}};
    }
    static Record minimal() { return Snapshot{}; }
    static constexpr std::string_view kFullJson = R"({
  "approvedNanoUSD" : 5000000000,
  "entries" : [
    {
      "feeUSD" : 0.001,
      "id" : "A0000000-0000-4000-8000-000000000001",
      "inputTokens" : 400,
      "inputUSDPerMTok" : 2.5,
      "kind" : "answer\/eval",
      "maximumInput" : 1000000,
      "maximumOutput" : 32768,
      "model" : "model-1",
      "outputTokens" : 20,
      "outputUSDPerMTok" : 10,
      "reservedNanoUSD" : 2828680000,
      "retainedNanoUSD" : 1234567,
      "settled" : true
    },
    {
      "feeUSD" : 0.001,
      "id" : "B0000000-0000-4000-8000-000000000002",
      "inputUSDPerMTok" : 2.5,
      "kind" : "answer\/eval",
      "maximumInput" : 1000000,
      "maximumOutput" : 32768,
      "model" : "model-1",
      "outputUSDPerMTok" : 10,
      "reservedNanoUSD" : 2828680000,
      "retainedNanoUSD" : 2828680000,
      "settled" : false
    }
  ],
  "maximumCalls" : 4,
  "runID" : "run\/1",
  "version" : 1
})";
    static constexpr std::string_view kMinimalJson = R"({
  "approvedNanoUSD" : 0,
  "entries" : [],
  "maximumCalls" : 0,
  "runID" : "",
  "version" : 1
})";
    static std::vector<KeyExpectation> keys() {
        return {req("version"), req("runID"), req("approvedNanoUSD"), req("maximumCalls"), req("entries")};
    }
    static std::vector<RejectedValue> rejected() {
        json::Value entries = json::Value(full()).at("entries");
        entries[1]["settled"] = nullptr;
        return {
            {"version", 1.5, Case::dataCorrupted, "version", "Parsed JSON number <1.5> does not fit in Int64."},
            {"maximumCalls", json::parse("9223372036854775808"), Case::dataCorrupted, "maximumCalls", kInt64TooLarge},
            {"entries", entries, Case::valueNotFound, "entries[1].settled",
             "Expected Bool value but found null instead."},
            {"entries", json::Value::array({7}), Case::typeMismatch, "entries[0]",
             "Expected to decode Object but found a number instead."},
        };
    }
};

using AcceptanceRunLedgerTraits = ::testing::Types<EntryTraits, SnapshotTraits>;

} // namespace
} // namespace vesk::kit

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(AcceptanceRunLedger, RecordCoding, kit::AcceptanceRunLedgerTraits);
} // namespace vesk::json::testing
