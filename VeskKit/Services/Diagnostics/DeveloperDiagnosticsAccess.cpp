#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticsAccess.h"

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Diagnostics/BuildConfiguration.h"

namespace vesk::kit {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

/// 8-4-4-4-12 hexadecimal digits joined by hyphens.
bool isUUIDText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

// Only ASCII letters map to or from ASCII hexadecimal digits under Unicode
// case mapping, so ASCII case changes here equal the full ones.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

} // namespace

bool DeveloperDiagnosticsAccess::isEnabled() {
    static const bool authorized = authorize(platform::LinuxCodeIdentity(), isDebugBuild());
    return authorized;
}

bool DeveloperDiagnosticsAccess::authorize(const platform::CodeIdentity& identity, bool isDebugBuild) {
    if (!identity.signatureValid()) return false;
    const auto info = identity.signedInfo();
    if (!info) return false;
    if (info->string(platform::BundleInfo::kIdentifierKey) != kRequiredSigningIdentifier) return false;
    const auto fingerprint = identity.leafCertificateSHA1();
    if (!fingerprint) return false;
    const auto uuid = identity.platformUUID();
    const auto signingIdentifier = identity.signingIdentifier();
    const auto signedDeviceHash = info->string(kSignedDeviceHashKey);
    const auto currentDeviceHash = deviceHash(uuid);
    return resolve(isDebugBuild, true, signingIdentifier, fingerprint, signedDeviceHash, currentDeviceHash);
}

std::optional<std::string> DeveloperDiagnosticsAccess::deviceHash(std::optional<std::string_view> platformUUID) {
    if (!platformUUID) return std::nullopt;
    const std::string normalised = asciiLowercased(text::trimmingWhitespaceAndNewlines(*platformUUID));
    if (!isUUIDText(normalised)) return std::nullopt;
    crypto::Hasher hasher(crypto::DigestAlgorithm::sha256);
    hasher.update(kDeviceHashDomain).update(normalised);
    return crypto::hexEncode(hasher.finish());
}

bool DeveloperDiagnosticsAccess::resolve(bool isDebugBuild, bool signatureValid,
                                         std::optional<std::string_view> signingIdentifier,
                                         std::optional<std::string_view> leafCertificateSHA1,
                                         std::optional<std::string_view> signedDeviceHash,
                                         std::optional<std::string_view> currentDeviceHash) {
    if (isDebugBuild) return true;
    if (!signatureValid) return false;
    if (!signingIdentifier || *signingIdentifier != kRequiredSigningIdentifier) return false;
    if (!leafCertificateSHA1 || asciiUppercased(*leafCertificateSHA1) != kRequiredLeafCertificateSHA1) return false;
    if (!signedDeviceHash || !currentDeviceHash) return false;
    if (signedDeviceHash->size() != 64) return false;
    for (char c : *signedDeviceHash) {
        if (!isLowerHexDigit(c)) return false;
    }
    return *signedDeviceHash == *currentDeviceHash;
}

} // namespace vesk::kit
