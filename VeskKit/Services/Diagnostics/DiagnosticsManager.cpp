#include "VeskKit/Services/Diagnostics/DiagnosticsManager.h"

#include "Base/Identifiers/UUID.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Defaults/Defaults.h"
#include "VeskKit/Services/Diagnostics/ClientDiagnosticsQueue.h"

#include <nlohmann/json.hpp>


#include <algorithm>
#include <cctype>
#include <cmath>

namespace vesk::kit {

namespace {

constexpr std::int64_t kLatestMillis = 9'999'999'999'999;
constexpr double kDayMillis = 86'400'000;
constexpr double kMostBytes = 1'000'000'000'000;

/// Rounded half away from zero into [0, high]; not a number gives 0.
std::int64_t clampedRound(double value, double high) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    return static_cast<std::int64_t>(std::clamp(rounded, 0.0, high));
}

std::string lowerCaseUUID() {
    std::string text = UUID::random().uuidString();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> decimal(const std::optional<std::int64_t>& value) {
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
}

} // namespace

DiagnosticsManager::DiagnosticsManager(std::shared_ptr<ClientDiagnosticsQueue> queue,
                                       std::shared_ptr<platform::DiagnosticPayloadSource> source,
                                       std::shared_ptr<platform::Defaults> defaults,
                                       std::shared_ptr<const platform::BundleInfo> bundle)
    : queue_(std::move(queue)),
      source_(std::move(source)),
      defaults_(std::move(defaults)),
      bundle_(std::move(bundle)) {}

DiagnosticsManager::~DiagnosticsManager() {
    stop();
    waitUntilIdle();
}

bool DiagnosticsManager::consent() const {
    return defaults_->boolean(ClientDiagnosticsQueue::kConsentDefaultsKey);
}

bool DiagnosticsManager::isSubscribed() const {
    std::lock_guard guard(lock_);
    return isSubscribed_;
}

void DiagnosticsManager::start() {
    if (!consent()) return;
    std::lock_guard guard(lock_);
    if (isSubscribed_) return;
    source_->add(this, [this](const std::vector<platform::DiagnosticPayload>& payloads) { didReceive(payloads); });
    isSubscribed_ = true;
    work_.submit([queue = queue_] { queue->flushContinuous(); });
}

void DiagnosticsManager::setContinuousConsentEnabled(bool enabled) {
    try {
        defaults_->set(ClientDiagnosticsQueue::kConsentDefaultsKey, enabled);
    } catch (const platform::DefaultsError&) {
        // Not persisted: the value still holds for this run.
    }
    if (enabled) {
        start();
        return;
    }
    stop();
    work_.submit([queue = queue_] { queue->purge(); });
}

void DiagnosticsManager::stop() {
    std::lock_guard guard(lock_);
    if (!isSubscribed_) return;
    source_->remove(this);
    isSubscribed_ = false;
}

void DiagnosticsManager::didReceive(const std::vector<platform::DiagnosticPayload>& payloads) {
    if (!consent()) return;
    const auto system = source_->systemVersion();
    std::vector<ClientDiagnosticEvent> events;
    for (const auto& payload : payloads) {
        auto built = metricEvents(payload, *bundle_, system);
        events.insert(events.end(), built.begin(), built.end());
    }
    if (events.empty()) return;
    work_.submit([queue = queue_, events = std::move(events)] {
        queue->enqueue(events);
        queue->flushContinuous();
    });
}

void DiagnosticsManager::waitUntilIdle() { work_.submitAndWait([] {}); }

std::vector<ClientDiagnosticEvent> DiagnosticsManager::metricEvents(const platform::DiagnosticPayload& payload,
                                                                    const platform::BundleInfo& bundle,
                                                                    const platform::OperatingSystemVersion& system) {
    const std::int64_t occurredAt =
        clampedRound(payload.timeStampEnd * 1000, static_cast<double>(kLatestMillis));
    auto common = [&](ClientDiagnosticKind kind, ClientDiagnosticSeverity severity, const std::string& tree,
                      const std::vector<std::optional<std::string>>& stableParts) {
        ClientDiagnosticEvent event;
        event.eventID = lowerCaseUUID();
        event.occurredAtMS = occurredAt;
        event.kind = kind;
        event.code = "metric_kit";
        event.severity = severity;
        event.appVersion = ClientDiagnosticEvent::boundedBundleValue(bundle, "CFBundleShortVersionString", "0");
        event.appBuild = ClientDiagnosticEvent::boundedBundleValue(bundle, "CFBundleVersion", "0");
        event.osMajor = system.major;
        event.osMinor = system.minor;
        event.osPatch = system.patch;
        event.architecture = "arm64";
        event.process = "vesk";
        event.fingerprint = ClientDiagnosticEvent::fingerprintOf(tree, stableParts);
        event.count = 1;
        return event;
    };
    std::vector<ClientDiagnosticEvent> events;
    for (const auto& crash : payload.crashDiagnostics) {
        auto event = common(ClientDiagnosticKind::crash, ClientDiagnosticSeverity::fatal, crash.callStackTree,
                            {decimal(crash.exceptionType), decimal(crash.exceptionCode), decimal(crash.signal),
                             crash.terminationReason});
        event.exceptionType = crash.exceptionType;
        event.exceptionCode = crash.exceptionCode;
        event.signal = crash.signal;
        events.push_back(std::move(event));
    }
    for (const auto& hang : payload.hangDiagnostics) {
        auto event = common(ClientDiagnosticKind::hang, ClientDiagnosticSeverity::error, hang.callStackTree, {});
        event.durationMS = clampedRound(hang.hangDuration * 1000, kDayMillis);
        events.push_back(std::move(event));
    }
    for (const auto& cpu : payload.cpuExceptionDiagnostics) {
        auto event =
            common(ClientDiagnosticKind::cpuException, ClientDiagnosticSeverity::error, cpu.callStackTree, {});
        event.sampledDurationMS = clampedRound(cpu.totalSampledTime * 1000, kDayMillis);
        event.cpuDurationMS = clampedRound(cpu.totalCPUTime * 1000, kDayMillis);
        events.push_back(std::move(event));
    }
    for (const auto& disk : payload.diskWriteExceptionDiagnostics) {
        auto event = common(ClientDiagnosticKind::diskWriteException, ClientDiagnosticSeverity::error,
                            disk.callStackTree, {});
        event.bytesWritten = clampedRound(disk.totalWritesCaused, kMostBytes);
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace vesk::kit
