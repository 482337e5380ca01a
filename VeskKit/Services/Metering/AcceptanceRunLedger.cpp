#include "VeskKit/Services/Metering/AcceptanceRunLedger.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/System/AtomicFile.h"
#include "Base/System/FileDescriptor.h"
#include "Base/System/System.h"
#include "Base/System/SystemError.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::kit {

namespace {

namespace fs = std::filesystem;
using Failure = AcceptanceRunLedger::Failure;

constexpr double kNanoPerUSD = 1e9;
constexpr double kTokensPerPrice = 1e6;
constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

[[noreturn]] void fail(Failure::Case errorCase) { throw Failure(errorCase); }

/// The rounded-up nano-dollars of `usd`, or nothing when it does not fit.
std::optional<std::int64_t> nanoUSDRoundedUp(double usd) {
    const double nano = std::ceil(usd * kNanoPerUSD);
    // 2^63 is the first double that no int64 holds.
    if (!std::isfinite(nano) || nano < -9223372036854775808.0 || nano >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(nano);
}

bool withinPrice(double value) { return std::isfinite(value) && value >= 0 && value <= AcceptanceRunLedger::kMaximumPriceUSD; }

/// The exclusive advisory lock on the companion lock file, held for the life
/// of the object and released (and the file closed) on every path.
class LedgerLock {
public:
    // O_NOFOLLOW: a link planted at the lock file's path must not make us
    // create or lock a file elsewhere.
    explicit LedgerLock(const fs::path& lockFile)
        : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerReadWrite)) {
        if (!fd_.valid()) fail(Failure::Case::unsafeLedger);
        struct stat status {};
        if (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode)) fail(Failure::Case::unsafeLedger);
        int result;
        do {
            result = ::flock(fd_.get(), LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) fail(Failure::Case::unsafeLedger);
    }
    ~LedgerLock() {
        if (fd_.valid()) ::flock(fd_.get(), LOCK_UN);
    }
    LedgerLock(const LedgerLock&) = delete;
    LedgerLock& operator=(const LedgerLock&) = delete;

private:
    FileDescriptor fd_;
};

/// The ledger file's bytes, or nothing when it does not exist. The file is
/// opened without following links and checked through the same descriptor,
/// so what is checked is what is read.
std::optional<std::string> readLedgerFile(const fs::path& url) {
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it
    // is refused below as not a regular file.
    FileDescriptor fd;
    try {
        fd = system::open(url, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } catch (const SystemError& e) {
        if (e.systemError() == ENOENT) return std::nullopt;
        if (e.systemError() == ELOOP) fail(Failure::Case::unsafeLedger);
        throw;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        fail(Failure::Case::unsafeLedger);
    }
    // A regular file never blocks, so O_NONBLOCK changes nothing for the read.
    return system::readAll(fd, url);
}

/// Opens the written ledger file again without following links and syncs it.
void syncLedgerFile(const fs::path& url) {
    FileDescriptor fd(::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) fail(Failure::Case::unsafeLedger);
}

} // namespace

std::int64_t AcceptanceRunLedger::Snapshot::retainedNanoUSD() const noexcept {
    std::int64_t sum = 0;
    for (const Entry& entry : entries) sum += entry.retainedNanoUSD;
    return sum;
}

AcceptanceRunLedger::AcceptanceRunLedger(std::filesystem::path url, std::string runID, double approvedUSD,
                                         std::int64_t maximumCalls)
    : url_(std::move(url)), runID_(std::move(runID)), approved_(0), maximumCalls_(maximumCalls) {
    if (!std::isfinite(approvedUSD) || approvedUSD <= 0 || approvedUSD > kMaximumApprovedUSD) {
        fail(Failure::Case::invalidLimit);
    }
    if (maximumCalls < 1 || maximumCalls > kMaximumCalls || runID_.empty()) fail(Failure::Case::invalidLimit);
    approved_ = *nanoUSDRoundedUp(approvedUSD);
}

std::filesystem::path AcceptanceRunLedger::lockFile() const {
    fs::path lock = url_;
    lock += std::string(kLockFileSuffix);
    return lock;
}

std::optional<std::int64_t> AcceptanceRunLedger::costNanoUSD(double feeUSD, double inputUSDPerMTok,
                                                             double outputUSDPerMTok, std::int64_t inputTokens,
                                                             std::int64_t outputTokens) {
    const double tokens = (inputUSDPerMTok * static_cast<double>(inputTokens)) / kTokensPerPrice +
                          (outputUSDPerMTok * static_cast<double>(outputTokens)) / kTokensPerPrice;
    return nanoUSDRoundedUp(tokens + feeUSD);
}

template <class Apply>
AcceptanceRunLedger::Snapshot AcceptanceRunLedger::transaction(Apply&& apply) {
    std::lock_guard serial(mutex_);
    LedgerLock lock(lockFile());

    Snapshot snapshot;
    if (auto bytes = readLedgerFile(url_)) {
        snapshot = json::decode<Snapshot>(json::parse(*bytes));
        bool valid = snapshot.version == Snapshot::kVersion && snapshot.runID == runID_ &&
                     snapshot.approvedNanoUSD == approved_ && snapshot.maximumCalls == maximumCalls_ &&
                     static_cast<std::int64_t>(snapshot.entries.size()) <= maximumCalls_;
        // At most 96 entries of at most the approved amount each: the sum
        // cannot overflow once every entry has been checked.
        for (const Entry& entry : snapshot.entries) {
            valid = valid && entry.retainedNanoUSD >= 0 && entry.retainedNanoUSD <= entry.reservedNanoUSD &&
                    entry.reservedNanoUSD <= approved_;
        }
        if (!valid || snapshot.retainedNanoUSD() > approved_) fail(Failure::Case::changedApproval);
    } else {
        snapshot = Snapshot{Snapshot::kVersion, runID_, approved_, maximumCalls_, {}};
    }

    apply(snapshot);

    // One rename replaces the file (an owner-only temporary beside it, synced
    // first), so a crash leaves the old or the new ledger; a failure is the
    // SystemError of its step.
    writeFileAtomically(url_, json::write(nlohmann::json(snapshot), json::WriteOptions::prettySorted()));
    syncLedgerFile(url_);
    return snapshot;
}

UUID AcceptanceRunLedger::reserve(std::string_view kind, std::string_view model, std::int64_t maximumInput,
                                  std::int64_t maximumOutput, double inputUSDPerMTok, double outputUSDPerMTok,
                                  double feeUSD) {
    if (maximumInput < 0 || maximumInput > kMaximumInputTokens || maximumOutput < 1 ||
        maximumOutput > kMaximumOutputTokens || !withinPrice(inputUSDPerMTok) || !withinPrice(outputUSDPerMTok) ||
        !withinPrice(feeUSD) || inputUSDPerMTok <= 0 || outputUSDPerMTok <= 0) {
        fail(Failure::Case::invalidLimit);
    }
    // Within these limits the worst case is about 203.3 USD: always finite.
    const std::int64_t reserved =
        *costNanoUSD(feeUSD, inputUSDPerMTok, outputUSDPerMTok, maximumInput, maximumOutput);
    const UUID id = UUID::random();
    transaction([&](Snapshot& snapshot) {
        if (static_cast<std::int64_t>(snapshot.entries.size()) >= maximumCalls_ ||
            approved_ - snapshot.retainedNanoUSD() < reserved) {
            fail(Failure::Case::exhausted);
        }
        snapshot.entries.push_back(Entry{
            .id = id,
            .kind = std::string(kind),
            .model = std::string(model),
            .maximumInput = maximumInput,
            .maximumOutput = maximumOutput,
            .inputUSDPerMTok = inputUSDPerMTok,
            .outputUSDPerMTok = outputUSDPerMTok,
            .feeUSD = feeUSD,
            .reservedNanoUSD = reserved,
            .retainedNanoUSD = reserved,
            .inputTokens = std::nullopt,
            .outputTokens = std::nullopt,
            .settled = false,
        });
    });
    return id;
}

void AcceptanceRunLedger::settle(const UUID& id, std::int64_t inputTokens, std::int64_t outputTokens) {
    transaction([&](Snapshot& snapshot) {
        Entry* entry = nullptr;
        for (Entry& candidate : snapshot.entries) {
            if (candidate.id == id) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr || entry->settled) fail(Failure::Case::invalidUsage);
        if (inputTokens < 0 || inputTokens > entry->maximumInput || outputTokens < 0 ||
            outputTokens > entry->maximumOutput) {
            fail(Failure::Case::invalidUsage);
        }
        const auto cost =
            costNanoUSD(entry->feeUSD, entry->inputUSDPerMTok, entry->outputUSDPerMTok, inputTokens, outputTokens);
        // With the reservation's own prices and tokens within its maxima the
        // cost cannot exceed the reservation; an entry whose prices were
        // edited in the file could, and must not raise what it holds.
        if (!cost || *cost < 0 || *cost > entry->reservedNanoUSD) fail(Failure::Case::changedApproval);
        entry->inputTokens = inputTokens;
        entry->outputTokens = outputTokens;
        entry->retainedNanoUSD = *cost;
        entry->settled = true;
    });
}

AcceptanceRunLedger::Snapshot AcceptanceRunLedger::snapshot() {
    return transaction([](Snapshot&) {});
}

void to_json(nlohmann::json& j, const AcceptanceRunLedger::Entry& entry) { json::encodeFields(j, entry); }

void from_json(const nlohmann::json& j, AcceptanceRunLedger::Entry& entry) { json::decodeFields(j, entry); }

void to_json(nlohmann::json& j, const AcceptanceRunLedger::Snapshot& snapshot) { json::encodeFields(j, snapshot); }

void from_json(const nlohmann::json& j, AcceptanceRunLedger::Snapshot& snapshot) {
    json::decodeFields(j, snapshot);
}

} // namespace vesk::kit
