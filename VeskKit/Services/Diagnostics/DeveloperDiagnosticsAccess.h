#pragma once

#include "Platform/CodeIdentity/CodeIdentity.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// Whether developer diagnostics (the trace buffer, the task timeline and
/// support report, the overlay's developer controls, the developer logs
/// card) may run in this process.
///
/// The program must prove its own code intact, carry the app's bundle
/// identifier in its signed information and a signing key. A debug build is
/// then authorised; a release build only when, in addition, it is signed as
/// the app with the makers' key and its signed information names the device
/// hash of this very machine. So a developer copy can be made for one named
/// machine without turning diagnostics on anywhere else.
///
/// The answer is worked out once per process (several threads asking at the
/// same time wait for the one computation) and only read afterwards.
struct DeveloperDiagnosticsAccess {
    DeveloperDiagnosticsAccess() = delete;

    /// Key of the signed information whose string value is the expected
    /// device hash.
    static constexpr std::string_view kSignedDeviceHashKey = "AskTavrenLocalDeveloperDiagnosticsDeviceHash";
    /// Put before the normalised platform UUID before hashing; whoever
    /// computes the device hash for a developer copy must use the same text.
    static constexpr std::string_view kDeviceHashDomain = "com.orvane.vesk.developer-diagnostics.v1";
    /// The signing identifier and bundle identifier the program must bear.
    static constexpr std::string_view kRequiredSigningIdentifier = "com.orvane.Vesk";
    /// Fingerprint of the makers' signing key: this build's own key.
    static constexpr std::string_view kRequiredLeafCertificateSHA1 = platform::LinuxCodeIdentity::kBuildKeySHA1;

    /// Whether developer diagnostics are authorised in this process: the
    /// running program's identity, decided once.
    static bool isEnabled();

    /// The decision for `identity` (steps below), without caching. Any
    /// missing fact makes it false:
    ///  1. the code is intact; 2. it has signed information; 3. whose
    ///  CFBundleIdentifier is kRequiredSigningIdentifier; 4. the signature
    ///  carries a key fingerprint; then the platform UUID, the signing
    ///  identifier and the signed device hash are read (each may be absent)
    ///  and `resolve` decides.
    static bool authorize(const platform::CodeIdentity& identity, bool isDebugBuild);

    /// 64 lower-case hexadecimal digits: the SHA-256 of kDeviceHashDomain
    /// followed by the UUID trimmed of white space and lower-cased. Nothing
    /// for an absent UUID or a text that is not a UUID (8-4-4-4-12
    /// hexadecimal digits).
    static std::optional<std::string> deviceHash(std::optional<std::string_view> platformUUID);

    /// The whole decision, in this order: a debug build is authorised; else
    /// the signature must be valid, the signing identifier exactly
    /// kRequiredSigningIdentifier, the fingerprint (in upper case) exactly
    /// kRequiredLeafCertificateSHA1, both device hashes present, the signed
    /// one 64 lower-case hexadecimal digits, and the two equal.
    static bool resolve(bool isDebugBuild, bool signatureValid, std::optional<std::string_view> signingIdentifier,
                        std::optional<std::string_view> leafCertificateSHA1,
                        std::optional<std::string_view> signedDeviceHash,
                        std::optional<std::string_view> currentDeviceHash);
};

} // namespace vesk::kit
