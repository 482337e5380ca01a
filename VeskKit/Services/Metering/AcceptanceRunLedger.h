#pragma once

#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::kit {

/// The cases of AcceptanceRunLedger::Failure.
enum class AcceptanceRunFailureCase {
    invalidLimit,    ///< a limit or price out of range
    changedApproval, ///< the file does not match this approval or breaks an invariant
    exhausted,       ///< a reservation beyond the calls or the approved amount
    invalidUsage,    ///< a settlement of no open entry, or of more tokens than reserved
    unsafeLedger,    ///< the lock or ledger file cannot be used safely, or the final sync failed
};

inline constexpr std::pair<AcceptanceRunFailureCase, std::string_view> kAcceptanceRunFailureCaseRaw[] = {
    {AcceptanceRunFailureCase::invalidLimit, "invalidLimit"},
    {AcceptanceRunFailureCase::changedApproval, "changedApproval"},
    {AcceptanceRunFailureCase::exhausted, "exhausted"},
    {AcceptanceRunFailureCase::invalidUsage, "invalidUsage"},
    {AcceptanceRunFailureCase::unsafeLedger, "unsafeLedger"},
};

constexpr std::string_view toString(AcceptanceRunFailureCase errorCase) {
    return rawCode(kAcceptanceRunFailureCaseRaw, errorCase);
}

/// Caps the cost of an acceptance run: a run of paid model calls whose
/// largest cost and number of calls were approved before it started.
///
/// Before each call the caller reserves its worst case (`reserve`: the most
/// input and output tokens at the call's prices, plus a fixed fee); after the
/// call it settles the entry with the tokens really used (`settle`), which
/// lowers what the entry holds to the actual cost. A reservation that would
/// take the run past its approved amount or number of calls is refused.
///
/// The whole state is one JSON file (the ledger file) chosen by the creator.
/// Every operation is one transaction on it: under an exclusive `flock` on a
/// companion lock file (`<ledger file>.lock`) the file is opened without
/// following links, checked through that same descriptor (a regular file with
/// one link), read, verified against this ledger's approval, changed, written
/// to a fresh owner-only temporary file that replaces it in one rename, and
/// synced. Nothing is cached between transactions, so ledger objects in other
/// threads or processes may share the file. Calls on one object run one at a
/// time.
///
/// Money is counted in nano-US-dollars (1 USD = 10^9) as 64-bit integers;
/// amounts computed from real numbers are rounded up.
class AcceptanceRunLedger {
public:
    /// The ledger's own failures. `code()` and `what()` are the case name.
    class Failure : public vesk::CaseError<AcceptanceRunFailureCase> {
    public:
        explicit Failure(Case errorCase) : CaseError(errorCase, std::string(toString(errorCase))) {}
    };

    /// One reserved call.
    struct Entry {
        UUID id;
        /// The caller's label for the kind of call.
        std::string kind;
        std::string model;
        std::int64_t maximumInput = 0;
        std::int64_t maximumOutput = 0;
        double inputUSDPerMTok = 0;
        double outputUSDPerMTok = 0;
        double feeUSD = 0;
        /// The worst case reserved.
        std::int64_t reservedNanoUSD = 0;
        /// What the entry holds against the approval: the reservation until
        /// settled, the actual cost after.
        std::int64_t retainedNanoUSD = 0;
        /// Tokens really used; absent until settled.
        std::optional<std::int64_t> inputTokens;
        std::optional<std::int64_t> outputTokens;
        bool settled = false;

        bool operator==(const Entry&) const = default;

        /// The fields in declaration order: the JSON keys.
        static constexpr auto fields();
    };

    /// The content of the ledger file.
    struct Snapshot {
        static constexpr std::int64_t kVersion = 1;

        std::int64_t version = kVersion;
        std::string runID;
        std::int64_t approvedNanoUSD = 0;
        std::int64_t maximumCalls = 0;
        /// Oldest first; only ever appended to.
        std::vector<Entry> entries;

        /// The sum of the entries' retained amounts.
        std::int64_t retainedNanoUSD() const noexcept;

        bool operator==(const Snapshot&) const = default;

        /// The fields in declaration order: the JSON keys.
        static constexpr auto fields();
    };

    static constexpr double kMaximumApprovedUSD = 100;
    static constexpr std::int64_t kMaximumCalls = 96;
    static constexpr std::int64_t kMaximumInputTokens = 1'000'000;
    static constexpr std::int64_t kMaximumOutputTokens = 32'768;
    /// Upper limit of each price and of the fee, in US dollars.
    static constexpr double kMaximumPriceUSD = 100;
    static constexpr std::string_view kLockFileSuffix = ".lock";

    /// Throws Failure(invalidLimit) unless `approvedUSD` is finite, above 0
    /// and at most 100, `maximumCalls` is 1 to 96 and `runID` is not empty.
    /// Does not touch the file.
    AcceptanceRunLedger(std::filesystem::path url, std::string runID, double approvedUSD, std::int64_t maximumCalls);
    AcceptanceRunLedger(const AcceptanceRunLedger&) = delete;
    AcceptanceRunLedger& operator=(const AcceptanceRunLedger&) = delete;

    const std::filesystem::path& url() const noexcept { return url_; }
    const std::string& runID() const noexcept { return runID_; }
    /// The approved amount in nano-US-dollars.
    std::int64_t approved() const noexcept { return approved_; }
    std::int64_t maximumCalls() const noexcept { return maximumCalls_; }
    std::filesystem::path lockFile() const;

    /// Reserves one call and returns the new entry's identifier. Limits are
    /// checked before any file is touched (invalidLimit): `maximumInput` 0 to
    /// 1,000,000; `maximumOutput` 1 to 32,768; both prices finite, above 0
    /// and at most 100; the fee finite, 0 to 100. Fails with `exhausted` when
    /// the run already has `maximumCalls` entries or the unretained amount is
    /// less than the reservation.
    UUID reserve(std::string_view kind, std::string_view model, std::int64_t maximumInput, std::int64_t maximumOutput,
                 double inputUSDPerMTok, double outputUSDPerMTok, double feeUSD);

    /// Settles the entry `id` with the tokens really used: `invalidUsage`
    /// when no entry has that id, it is already settled, or a count is
    /// negative or above the entry's maximum.
    void settle(const UUID& id, std::int64_t inputTokens, std::int64_t outputTokens);

    /// The verified content of the ledger file. Like every operation it
    /// writes the file; a run without a file gets one with no entries.
    Snapshot snapshot();

    /// ((P_in × T_in) / 10^6 + (P_out × T_out) / 10^6 + fee) × 10^9, rounded
    /// up; nothing when the result is not finite or does not fit 64 bits.
    static std::optional<std::int64_t> costNanoUSD(double feeUSD, double inputUSDPerMTok, double outputUSDPerMTok,
                                                   std::int64_t inputTokens, std::int64_t outputTokens);

    /// Besides the Failure cases, every operation passes on unchanged the
    /// errors of reading and writing the ledger file (SystemError, with the
    /// failing call, errno and path) and of decoding it (json::JsonError).

private:
    template <class Apply>
    Snapshot transaction(Apply&& apply);

    std::filesystem::path url_;
    std::string runID_;
    std::int64_t approved_;
    std::int64_t maximumCalls_;
    std::mutex mutex_; // one operation at a time
};

constexpr auto AcceptanceRunLedger::Entry::fields() {
    using R = Entry;
    return json::fieldList(json::field("id", &R::id), json::field("kind", &R::kind), json::field("model", &R::model),
                           json::field("maximumInput", &R::maximumInput),
                           json::field("maximumOutput", &R::maximumOutput),
                           json::field("inputUSDPerMTok", &R::inputUSDPerMTok),
                           json::field("outputUSDPerMTok", &R::outputUSDPerMTok), json::field("feeUSD", &R::feeUSD),
                           json::field("reservedNanoUSD", &R::reservedNanoUSD),
                           json::field("retainedNanoUSD", &R::retainedNanoUSD),
                           json::field("inputTokens", &R::inputTokens), json::field("outputTokens", &R::outputTokens),
                           json::field("settled", &R::settled));
}

constexpr auto AcceptanceRunLedger::Snapshot::fields() {
    using R = Snapshot;
    return json::fieldList(json::field("version", &R::version), json::field("runID", &R::runID),
                           json::field("approvedNanoUSD", &R::approvedNanoUSD),
                           json::field("maximumCalls", &R::maximumCalls), json::field("entries", &R::entries));
}

void to_json(nlohmann::json& j, const AcceptanceRunLedger::Entry& entry);
void from_json(const nlohmann::json& j, AcceptanceRunLedger::Entry& entry);
void to_json(nlohmann::json& j, const AcceptanceRunLedger::Snapshot& snapshot);
void from_json(const nlohmann::json& j, AcceptanceRunLedger::Snapshot& snapshot);

} // namespace vesk::kit
