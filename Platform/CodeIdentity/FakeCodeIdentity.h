#pragma once

#include "Platform/CodeIdentity/CodeIdentity.h"

#include <mutex>
#include <string>
#include <vector>

namespace vesk::platform {

/// A scripted code identity for tests. Every question is recorded by name
/// ("signatureValid", "signedInfo", "leafCertificateSHA1",
/// "signingIdentifier", "platformUUID") in the order asked.
class FakeCodeIdentity final : public CodeIdentity {
public:
    struct Facts {
        bool signatureValid = false;
        std::shared_ptr<const BundleInfo> signedInfo;
        std::optional<std::string> leafCertificateSHA1;
        std::optional<std::string> signingIdentifier;
        std::optional<std::string> platformUUID;
    };

    explicit FakeCodeIdentity(Facts facts) : facts_(std::move(facts)) {}

    bool signatureValid() const override;
    std::shared_ptr<const BundleInfo> signedInfo() const override;
    std::optional<std::string> leafCertificateSHA1() const override;
    std::optional<std::string> signingIdentifier() const override;
    std::optional<std::string> platformUUID() const override;

    /// The questions asked so far, oldest first.
    std::vector<std::string> questions() const;

private:
    void note(const char* question) const;

    Facts facts_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> questions_;
};

} // namespace vesk::platform
