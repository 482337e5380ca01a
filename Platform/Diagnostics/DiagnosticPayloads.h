#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk::platform {

/// One crash or performance diagnostic of the application, as the system's
/// diagnostic reporter describes it. `callStackTree` is the JSON of the
/// report's call-stack tree; it stays on this machine (only a hash of it is
/// ever sent anywhere).
struct CrashDiagnostic {
    std::string callStackTree;
    std::optional<std::int64_t> exceptionType;
    std::optional<std::int64_t> exceptionCode;
    std::optional<std::int64_t> signal;
    std::optional<std::string> terminationReason;
};

struct HangDiagnostic {
    std::string callStackTree;
    /// Seconds.
    double hangDuration = 0;
};

struct CPUExceptionDiagnostic {
    std::string callStackTree;
    /// Seconds.
    double totalSampledTime = 0;
    /// Seconds.
    double totalCPUTime = 0;
};

struct DiskWriteExceptionDiagnostic {
    std::string callStackTree;
    /// Bytes.
    double totalWritesCaused = 0;
};

/// One delivery unit of diagnostics, ending at `timeStampEnd` (seconds since
/// 1970).
struct DiagnosticPayload {
    double timeStampEnd = 0;
    std::vector<CrashDiagnostic> crashDiagnostics;
    std::vector<HangDiagnostic> hangDiagnostics;
    std::vector<CPUExceptionDiagnostic> cpuExceptionDiagnostics;
    std::vector<DiskWriteExceptionDiagnostic> diskWriteExceptionDiagnostics;
};

/// The running system's version.
struct OperatingSystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    bool operator==(const OperatingSystemVersion&) const = default;
};

/// Where the application's crash and performance diagnostics come from. A
/// subscriber receives each delivery (a list of payloads) on a thread of the
/// source's choosing. Subscribing twice with the same token, or removing one
/// that is not subscribed, does nothing. Safe to call from any thread.
class DiagnosticPayloadSource {
public:
    using Subscriber = std::function<void(const std::vector<DiagnosticPayload>&)>;

    virtual ~DiagnosticPayloadSource() = default;

    /// Registers `subscriber` under `token` (any identity the caller keeps).
    virtual void add(const void* token, Subscriber subscriber) = 0;
    virtual void remove(const void* token) = 0;
    /// The running system's version.
    virtual OperatingSystemVersion systemVersion() const = 0;
};

/// This platform has no system reporter of an application's crashes and
/// hangs: subscriptions are kept and nothing is delivered. The version is the
/// kernel release (uname), as numbers.
class LinuxDiagnosticPayloadSource final : public DiagnosticPayloadSource {
public:
    static const std::shared_ptr<LinuxDiagnosticPayloadSource>& shared();

    void add(const void* token, Subscriber subscriber) override;
    void remove(const void* token) override;
    OperatingSystemVersion systemVersion() const override;

private:
    mutable std::mutex lock_;
    std::vector<std::pair<const void*, Subscriber>> subscribers_;
};

/// A source that tests drive: `deliver` hands payloads to every subscriber
/// on the calling thread.
class FakeDiagnosticPayloadSource final : public DiagnosticPayloadSource {
public:
    explicit FakeDiagnosticPayloadSource(OperatingSystemVersion version = {15, 3, 1}) : version_(version) {}

    void add(const void* token, Subscriber subscriber) override;
    void remove(const void* token) override;
    OperatingSystemVersion systemVersion() const override { return version_; }

    void deliver(const std::vector<DiagnosticPayload>& payloads) const;
    std::size_t subscriberCount() const;
    /// How many times a new subscription was made.
    std::size_t subscriptions() const;

private:
    OperatingSystemVersion version_;
    mutable std::mutex lock_;
    std::vector<std::pair<const void*, Subscriber>> subscribers_;
    std::size_t subscriptions_ = 0;
};

} // namespace vesk::platform
