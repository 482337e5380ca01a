#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::platform {
class BundleInfo;
}

namespace vesk::kit {

/// How bad a client diagnostic is. JSON: the raw value.
enum class ClientDiagnosticSeverity { warning, error, fatal };

std::string_view toString(ClientDiagnosticSeverity severity);
std::optional<ClientDiagnosticSeverity> clientDiagnosticSeverityFromString(std::string_view raw);

/// What a client diagnostic reports. JSON: the raw value.
enum class ClientDiagnosticKind {
    crash,              ///< "crash"
    hang,               ///< "hang"
    cpuException,       ///< "cpu_exception"
    diskWriteException, ///< "disk_write_exception"
    app,                ///< "app"
    manualSupport,      ///< "manual_support"
};

std::string_view toString(ClientDiagnosticKind kind);
std::optional<ClientDiagnosticKind> clientDiagnosticKindFromString(std::string_view raw);

/// One content-free diagnostic event of the application itself: identifiers,
/// times, versions, numeric codes, measurements and a short hash of the call
/// stack; never text the user wrote, said or looked at, nor stack content.
///
/// JSON: snake_case keys; optional members left out when absent; every
/// other key required; unknown keys ignored; a kind or severity outside its
/// values fails. Bounds are not checked when read: every event is built
/// through the two helpers below.
struct ClientDiagnosticEvent {
    using Kind = ClientDiagnosticKind;

    std::string eventID;
    std::int64_t occurredAtMS = 0;
    Kind kind = Kind::crash;
    std::string code;
    ClientDiagnosticSeverity severity = ClientDiagnosticSeverity::error;
    std::string appVersion;
    std::string appBuild;
    std::int64_t osMajor = 0;
    std::int64_t osMinor = 0;
    std::int64_t osPatch = 0;
    std::string architecture;
    std::string process;
    std::optional<std::string> fingerprint = std::nullopt;
    std::optional<std::int64_t> exceptionType = std::nullopt;
    std::optional<std::int64_t> exceptionCode = std::nullopt;
    std::optional<std::int64_t> signal = std::nullopt;
    std::optional<std::int64_t> durationMS = std::nullopt;
    std::optional<std::int64_t> sampledDurationMS = std::nullopt;
    std::optional<std::int64_t> cpuDurationMS = std::nullopt;
    std::optional<std::int64_t> bytesWritten = std::nullopt;
    std::int64_t count = 1;

    /// The 65 characters a version text may hold.
    static constexpr std::string_view kVersionAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-+";
    static constexpr std::size_t kMaximumVersionCharacters = 32;

    /// The bundle information's text under `key` (else `fallback`) with
    /// every scalar outside kVersionAlphabet dropped, cut to 32 characters.
    static std::string boundedBundleValue(const platform::BundleInfo& bundle, std::string_view key,
                                          std::string_view fallback);
    /// 24 lower-case hexadecimal digits: the first 12 bytes of SHA-256 over
    /// the present stable parts joined by "|", then the tree bytes.
    static std::string fingerprintOf(std::string_view treeData,
                                     const std::vector<std::optional<std::string>>& stableParts);

    static constexpr auto fields();
    bool operator==(const ClientDiagnosticEvent&) const = default;
};

void to_json(nlohmann::json& j, const ClientDiagnosticEvent& event);
void from_json(const nlohmann::json& j, ClientDiagnosticEvent& event);

/// The body of one upload: {"events": [...], "schema_version": 1}. Reading
/// takes only "events"; the version stays 1 whatever the input says.
struct ClientDiagnosticEnvelope {
    static constexpr std::int64_t schemaVersion = 1;
    std::vector<ClientDiagnosticEvent> events;
};

void to_json(nlohmann::json& j, const ClientDiagnosticEnvelope& envelope);
void from_json(const nlohmann::json& j, ClientDiagnosticEnvelope& envelope);

constexpr auto ClientDiagnosticEvent::fields() {
    using E = ClientDiagnosticEvent;
    return json::fieldList(
        json::field("event_id", &E::eventID), json::field("occurred_at_ms", &E::occurredAtMS),
        json::field("kind", &E::kind,
                    json::EnumCoder<Kind>{"ClientDiagnosticEvent.Kind", &toString, &clientDiagnosticKindFromString}),
        json::field("code", &E::code),
        json::field("severity", &E::severity,
                    json::EnumCoder<ClientDiagnosticSeverity>{"ClientDiagnosticSeverity", &toString,
                                                              &clientDiagnosticSeverityFromString}),
        json::field("app_version", &E::appVersion), json::field("app_build", &E::appBuild),
        json::field("os_major", &E::osMajor), json::field("os_minor", &E::osMinor),
        json::field("os_patch", &E::osPatch), json::field("architecture", &E::architecture),
        json::field("process", &E::process), json::field("fingerprint", &E::fingerprint),
        json::field("exception_type", &E::exceptionType), json::field("exception_code", &E::exceptionCode),
        json::field("signal", &E::signal), json::field("duration_ms", &E::durationMS),
        json::field("sampled_duration_ms", &E::sampledDurationMS), json::field("cpu_duration_ms", &E::cpuDurationMS),
        json::field("bytes_written", &E::bytesWritten), json::field("count", &E::count));
}

} // namespace vesk::kit
