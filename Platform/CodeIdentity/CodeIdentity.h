#pragma once

#include "Platform/Bundle/Bundle.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {

/// What the running program can prove about itself: whether its code is the
/// code its build vouched for, the identity it was signed with, the
/// information keys sealed with it, and which machine it runs on.
///
/// Each fact is read when asked; a caller that needs a fixed answer for the
/// whole run (developer diagnostics) works it out once. Implementations are
/// safe to call from any thread.
class CodeIdentity {
public:
    virtual ~CodeIdentity() = default;

    /// Whether the running code is intact: exactly what its build recorded.
    virtual bool signatureValid() const = 0;
    /// The information keys signed with the code; null when there are none.
    virtual std::shared_ptr<const BundleInfo> signedInfo() const = 0;
    /// The SHA-1 fingerprint of the key the code was signed with (the leaf of
    /// its certificate chain), as 40 hexadecimal digits; nothing when the
    /// signature carries no chain.
    virtual std::optional<std::string> leafCertificateSHA1() const = 0;
    /// The identifier the code was signed with, when it has one.
    virtual std::optional<std::string> signingIdentifier() const = 0;
    /// The machine's stable identifier as a UUID text (8-4-4-4-12,
    /// upper-case), when the system gives one.
    virtual std::optional<std::string> platformUUID() const = 0;
};

/// This build's own equivalents of code signing:
/// - the signature is valid when the SHA-256 of the executable equals the
///   digest the build recorded beside it, in `<executable>.sha256` (written by
///   the post-build step `vesk_record_code_digest`); an executable without a
///   recorded digest, or with one that does not match, is not valid;
/// - the signing identifier and the build key's fingerprint are compiled in;
/// - the signed information keys are the bundle's Info keys;
/// - the platform identifier is /etc/machine-id, written as a UUID.
class LinuxCodeIdentity final : public CodeIdentity {
public:
    /// The identifier this build signs its programs with.
    static constexpr std::string_view kSigningIdentifier = "com.orvane.Vesk";
    /// SHA-1 fingerprint of this build's signing key.
    static constexpr std::string_view kBuildKeySHA1 = "5D1F0E7A93C4B8260A7E4F1C3B9D82E6F04A1C77";
    /// Appended to the executable's path to name its recorded digest.
    static constexpr std::string_view kDigestSuffix = ".sha256";
    static constexpr std::string_view kMachineIDFile = "/etc/machine-id";

    /// The running program: /proc/self/exe, its digest beside the file it
    /// names, the Info keys beside it and /etc/machine-id.
    LinuxCodeIdentity();
    /// Another executable (tests): `executable` is hashed, `digestFile` holds
    /// the recorded digest (64 hexadecimal digits, optionally followed by
    /// white space and more text), `info` are its Info keys.
    LinuxCodeIdentity(std::filesystem::path executable, std::filesystem::path digestFile,
                      std::shared_ptr<const BundleInfo> info,
                      std::filesystem::path machineIDFile = std::filesystem::path(kMachineIDFile));

    bool signatureValid() const override;
    std::shared_ptr<const BundleInfo> signedInfo() const override;
    std::optional<std::string> leafCertificateSHA1() const override;
    std::optional<std::string> signingIdentifier() const override;
    std::optional<std::string> platformUUID() const override;

    /// The machine identifier's text (32 hexadecimal digits, white space
    /// around it ignored) as an upper-case UUID; nothing for anything else.
    static std::optional<std::string> uuidFromMachineID(std::string_view text);

private:
    std::filesystem::path executable_;
    std::filesystem::path digestFile_;
    std::shared_ptr<const BundleInfo> info_;
    std::filesystem::path machineIDFile_;
};

} // namespace vesk::platform
