#include "VeskKit/Services/Diagnostics/ClientDiagnosticEvent.h"

#include "Base/Core/Error.h"
#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Platform/Bundle/Bundle.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<ClientDiagnosticSeverity, std::string_view> kSeverityRaw[] = {
    {ClientDiagnosticSeverity::warning, "warning"},
    {ClientDiagnosticSeverity::error, "error"},
    {ClientDiagnosticSeverity::fatal, "fatal"},
};

constexpr std::pair<ClientDiagnosticKind, std::string_view> kKindRaw[] = {
    {ClientDiagnosticKind::crash, "crash"},
    {ClientDiagnosticKind::hang, "hang"},
    {ClientDiagnosticKind::cpuException, "cpu_exception"},
    {ClientDiagnosticKind::diskWriteException, "disk_write_exception"},
    {ClientDiagnosticKind::app, "app"},
    {ClientDiagnosticKind::manualSupport, "manual_support"},
};

constexpr std::size_t kFingerprintBytes = 12;

} // namespace

std::string_view toString(ClientDiagnosticSeverity severity) { return rawCode(kSeverityRaw, severity); }
std::optional<ClientDiagnosticSeverity> clientDiagnosticSeverityFromString(std::string_view raw) {
    return findCase(kSeverityRaw, raw);
}
std::string_view toString(ClientDiagnosticKind kind) { return rawCode(kKindRaw, kind); }
std::optional<ClientDiagnosticKind> clientDiagnosticKindFromString(std::string_view raw) {
    return findCase(kKindRaw, raw);
}

std::string ClientDiagnosticEvent::boundedBundleValue(const platform::BundleInfo& bundle, std::string_view key,
                                                      std::string_view fallback) {
    const std::string value = bundle.string(key).value_or(std::string(fallback));
    // Every allowed character is ASCII, so a byte outside the alphabet (every
    // byte of a multi-byte scalar included) is dropped whole.
    std::string out;
    for (const char c : value) {
        if (out.size() == kMaximumVersionCharacters) break;
        if (kVersionAlphabet.find(c) != std::string_view::npos) out.push_back(c);
    }
    return out;
}

std::string ClientDiagnosticEvent::fingerprintOf(std::string_view treeData,
                                               const std::vector<std::optional<std::string>>& stableParts) {
    std::string input;
    bool first = true;
    for (const auto& part : stableParts) {
        if (!part) continue;
        if (!first) input += '|';
        input += *part;
        first = false;
    }
    input.append(treeData);
    const auto digest = crypto::sha256(std::string_view(input));
    return crypto::hexEncode(crypto::ByteView(digest.data(), kFingerprintBytes));
}

void to_json(nlohmann::json& j, const ClientDiagnosticEvent& event) { json::encodeFields(j, event); }
void from_json(const nlohmann::json& j, ClientDiagnosticEvent& event) { json::decodeFields(j, event); }

void to_json(nlohmann::json& j, const ClientDiagnosticEnvelope& envelope) {
    j = nlohmann::json::object();
    j["events"] = envelope.events;
    j["schema_version"] = ClientDiagnosticEnvelope::schemaVersion;
}

void from_json(const nlohmann::json& j, ClientDiagnosticEnvelope& envelope) {
    envelope.events = json::requireAs<std::vector<ClientDiagnosticEvent>>(j, "events");
}

} // namespace vesk::kit
