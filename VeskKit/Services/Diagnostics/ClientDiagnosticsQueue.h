#pragma once

#include "Platform/Http/URL.h"
#include "VeskKit/Services/Diagnostics/ClientDiagnosticEvent.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::platform {
class Defaults;
class HttpClient;
} // namespace vesk::platform

namespace vesk::kit {

class ModelAccess;

/// The outcome of one upload attempt. Only `accepted` drops events.
enum class DiagnosticsSendResult {
    accepted,        ///< a 2xx answer
    notConfigured,   ///< no relay address or device token; nothing sent
    rejected,        ///< the body could not be encoded or is too large (nothing sent), or another status
    transportFailed, ///< the exchange failed
};

std::string_view toString(DiagnosticsSendResult result);

/// Content-free client diagnostics kept on disk until the makers' hosted
/// relay has them, and their upload. Everything runs only while the user's
/// consent is on (read afresh at load, enqueue and flush).
///
/// The queue file, `<data directory>/diagnostics/client-events-v1.json`, is a
/// compact JSON array of events with sorted keys, oldest first, at most 32
/// events and 49,152 bytes, written atomically and owner-only (folder 0700,
/// file 0600), and deleted whenever the queue is empty. A larger or damaged
/// file is not read; an encoding over the bound is not written.
///
/// The upload is a POST of {"events", "schema_version": 1} to the relay's
/// address extended by "v1/client-events", with the device token only in
/// the "Authorization" header. There is no timer, back-off or retry count:
/// whatever was not accepted is sent again at the next flush.
///
/// An actor: every operation may be called from any thread; state changes
/// and file writes are serialised by one lock, which is not held during an
/// upload. Failures are absorbed, never reported.
class ClientDiagnosticsQueue {
public:
    static constexpr std::string_view kConsentDefaultsKey = "vesk.diagnostics.contentFreeConsent";
    static constexpr std::size_t kMaximumEvents = 32;
    static constexpr std::size_t kMaximumBodyBytes = 49152;
    static constexpr std::chrono::seconds kUploadTimeout{15};
    static constexpr std::string_view kEndpointPath = "v1/client-events";

    /// What the queue reads and talks to.
    struct Environment {
        std::filesystem::path queueFile;
        /// The user's consent, asked at each entry.
        std::function<bool()> consent;
        /// The hosted relay's base address, or nothing when not configured.
        std::function<std::optional<platform::URL>()> relayURL;
        /// The relay's device token, or nothing.
        std::function<std::optional<std::string>()> deviceToken;
        std::shared_ptr<platform::HttpClient> session;

        /// The application's: the queue under `dataDirectory`, the consent in
        /// `defaults`, the relay and token of `access`. `defaults` and
        /// `access` must outlive the queue.
        static Environment standard(const std::filesystem::path& dataDirectory, const platform::Defaults& defaults,
                                    const ModelAccess& access, std::shared_ptr<platform::HttpClient> session);
    };

    /// Loads the queue file (with consent), synchronously.
    explicit ClientDiagnosticsQueue(Environment environment);

    /// `<dataDirectory>/diagnostics/client-events-v1.json`.
    static std::filesystem::path queueURL(const std::filesystem::path& dataDirectory);
    /// The last 32 events of the queue file; empty without consent or for a
    /// missing, unreadable, oversized or undecodable file (left untouched).
    static std::vector<ClientDiagnosticEvent> loadQueue(const std::filesystem::path& queueFile, bool consent);

    /// With consent: appends the first 32 of `events`, keeps the newest 32
    /// and saves.
    void enqueue(const std::vector<ClientDiagnosticEvent>& events);
    /// Empties the queue and deletes the file (whatever the consent).
    void purge();
    /// Writes the queue, or deletes the file when it is empty.
    void persist();
    /// Without consent, purges. Otherwise uploads the queue as it stands and,
    /// when accepted, drops exactly the events sent (events added meanwhile
    /// stay) and saves.
    void flushContinuous();
    /// One upload attempt of `events`.
    DiagnosticsSendResult transmit(const std::vector<ClientDiagnosticEvent>& events) const;

    std::vector<ClientDiagnosticEvent> events() const;

private:
    void persistLocked() const;

    Environment environment_;
    mutable std::mutex lock_;
    std::vector<ClientDiagnosticEvent> events_;
};

} // namespace vesk::kit
