#include "Platform/CodeIdentity/CodeIdentity.h"

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Text/Whitespace.h"

#include <cctype>
#include <fstream>
#include <system_error>

namespace vesk::platform {

namespace {

namespace fs = std::filesystem;

/// Far more than a digest line or a machine identifier; a file larger than
/// this is not one of them.
constexpr std::streamsize kMaximumSmallFile = 4096;

std::optional<std::string> readSmallFile(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(kMaximumSmallFile) + 1, '\0');
    in.read(bytes.data(), kMaximumSmallFile + 1);
    if (in.bad()) return std::nullopt;
    const std::streamsize count = in.gcount();
    if (count > kMaximumSmallFile) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

bool isHexDigits(std::string_view text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

fs::path runningExecutableDigest() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    exe += std::string(LinuxCodeIdentity::kDigestSuffix);
    return exe;
}

} // namespace

LinuxCodeIdentity::LinuxCodeIdentity()
    : LinuxCodeIdentity("/proc/self/exe", runningExecutableDigest(), std::make_shared<LinuxBundleInfo>()) {}

LinuxCodeIdentity::LinuxCodeIdentity(std::filesystem::path executable, std::filesystem::path digestFile,
                                     std::shared_ptr<const BundleInfo> info, std::filesystem::path machineIDFile)
    : executable_(std::move(executable)),
      digestFile_(std::move(digestFile)),
      info_(std::move(info)),
      machineIDFile_(std::move(machineIDFile)) {}

bool LinuxCodeIdentity::signatureValid() const {
    const auto recorded = readSmallFile(digestFile_);
    if (!recorded) return false;
    const std::string line = text::trimmingWhitespaceAndNewlines(*recorded);
    const std::string_view digestText = std::string_view(line).substr(0, line.find_first_of(" \t\r\n"));
    if (digestText.size() != 64 || !isHexDigits(digestText)) return false;
    const auto expected = crypto::hexDecode(digestText);
    if (!expected) return false;
    try {
        return crypto::digestFile(crypto::DigestAlgorithm::sha256, executable_) == *expected;
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<const BundleInfo> LinuxCodeIdentity::signedInfo() const { return info_; }

std::optional<std::string> LinuxCodeIdentity::leafCertificateSHA1() const { return std::string(kBuildKeySHA1); }

std::optional<std::string> LinuxCodeIdentity::signingIdentifier() const { return std::string(kSigningIdentifier); }

std::optional<std::string> LinuxCodeIdentity::platformUUID() const {
    const auto text = readSmallFile(machineIDFile_);
    if (!text) return std::nullopt;
    return uuidFromMachineID(*text);
}

std::optional<std::string> LinuxCodeIdentity::uuidFromMachineID(std::string_view text) {
    const std::string digits = text::trimmingWhitespaceAndNewlines(text);
    if (digits.size() != 32 || !isHexDigits(digits)) return std::nullopt;
    std::string uuid;
    uuid.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
        uuid += static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i])));
    }
    return uuid;
}

} // namespace vesk::platform
