#pragma once

#include "Base/Concurrency/SerialExecutor.h"
#include "Platform/Diagnostics/DiagnosticPayloads.h"
#include "VeskKit/Services/Diagnostics/ClientDiagnosticEvent.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vesk::platform {
class BundleInfo;
class Defaults;
} // namespace vesk::platform

namespace vesk::kit {

class ClientDiagnosticsQueue;

/// Content-free crash and performance reporting: while the user's consent
/// ("vesk.diagnostics.contentFreeConsent", off when absent) is on, it
/// subscribes to the platform's diagnostic payloads, turns each delivery into
/// events for the client diagnostics queue and has them uploaded; when
/// consent is withdrawn it unsubscribes and has the queue emptied. A call
/// stack never leaves the machine: only its fingerprint goes into an event.
///
/// Queue work runs on the manager's own serial queue, in the order it was
/// started. Safe to call from any thread; deliveries arrive on the source's.
class DiagnosticsManager {
public:
    DiagnosticsManager(std::shared_ptr<ClientDiagnosticsQueue> queue,
                       std::shared_ptr<platform::DiagnosticPayloadSource> source,
                       std::shared_ptr<platform::Defaults> defaults,
                       std::shared_ptr<const platform::BundleInfo> bundle);
    /// Unsubscribes and waits for queued work.
    ~DiagnosticsManager();
    DiagnosticsManager(const DiagnosticsManager&) = delete;
    DiagnosticsManager& operator=(const DiagnosticsManager&) = delete;

    /// With consent on and not yet subscribed: subscribes and flushes once.
    void start();
    /// Stores the consent, then starts, or stops and purges the queue.
    void setContinuousConsentEnabled(bool enabled);
    /// Unsubscribes; consent and queue stay as they are.
    void stop();
    bool isSubscribed() const;

    /// One delivery: with consent on, its events as one batch, enqueued and
    /// flushed.
    void didReceive(const std::vector<platform::DiagnosticPayload>& payloads);

    /// The events of one payload: crashes, hangs, CPU and disk-write
    /// exceptions, in that order, with clamped times and measurements.
    static std::vector<ClientDiagnosticEvent> metricEvents(const platform::DiagnosticPayload& payload,
                                                           const platform::BundleInfo& bundle,
                                                           const platform::OperatingSystemVersion& system);

    /// Waits for the queue work started so far.
    void waitUntilIdle();

private:
    bool consent() const;

    std::shared_ptr<ClientDiagnosticsQueue> queue_;
    std::shared_ptr<platform::DiagnosticPayloadSource> source_;
    std::shared_ptr<platform::Defaults> defaults_;
    std::shared_ptr<const platform::BundleInfo> bundle_;
    mutable std::mutex lock_;
    bool isSubscribed_ = false;
    SerialExecutor work_;
};

} // namespace vesk::kit
