#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesk::platform::testing {

/// A certificate authority made fresh, in memory, for one test: an EC P-256
/// key and a self-signed CA certificate valid from an hour ago for a week.
/// Nothing is read from or written to disk; clients trust it by its PEM.
class TestCertificateAuthority {
public:
    /// A certificate and its private key, both PEM.
    struct Identity {
        std::string certificatePem;
        std::string privateKeyPem;
    };

    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    /// The authority's own certificate, for a client's trust store.
    const std::string& certificatePem() const noexcept { return certificatePem_; }

    /// A server certificate signed by this authority for `names`: each name
    /// that is an IPv4 or IPv6 address becomes an IP subject-alternative
    /// name, every other one a DNS name. The first name is also the subject's
    /// common name. Throws std::runtime_error when OpenSSL fails.
    Identity issue(const std::vector<std::string>& names) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certificatePem_;
};

} // namespace vesk::platform::testing
