#include "Platform/CodeIdentity/FakeCodeIdentity.h"

namespace vesk::platform {

void FakeCodeIdentity::note(const char* question) const {
    std::lock_guard lock(mutex_);
    questions_.emplace_back(question);
}

bool FakeCodeIdentity::signatureValid() const {
    note("signatureValid");
    return facts_.signatureValid;
}

std::shared_ptr<const BundleInfo> FakeCodeIdentity::signedInfo() const {
    note("signedInfo");
    return facts_.signedInfo;
}

std::optional<std::string> FakeCodeIdentity::leafCertificateSHA1() const {
    note("leafCertificateSHA1");
    return facts_.leafCertificateSHA1;
}

std::optional<std::string> FakeCodeIdentity::signingIdentifier() const {
    note("signingIdentifier");
    return facts_.signingIdentifier;
}

std::optional<std::string> FakeCodeIdentity::platformUUID() const {
    note("platformUUID");
    return facts_.platformUUID;
}

std::vector<std::string> FakeCodeIdentity::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}

} // namespace vesk::platform
