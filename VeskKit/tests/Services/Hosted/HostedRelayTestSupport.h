#pragma once

// Shared by the tests of the hosted relay's clients: a keychain store over
// the in-memory keychain, bundle information given by the test, and HTTP
// clients that reach the loopback test server.

#include "Platform/Bundle/Bundle.h"
#include "Platform/Http/CurlHttpClient.h"
#include "Platform/Keychain/FakeKeychain.h"
#include "Platform/Testing/TestHttpServer.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit::testing {

inline constexpr const char* kTokenAccount = "hosted-proxy-device-token";

/// The keychain store of one test, over an in-memory keychain.
struct TestKeychain {
    std::shared_ptr<platform::FakeKeychain> fake = std::make_shared<platform::FakeKeychain>();
    KeychainStore store{fake};

    void putToken(const std::string& token) {
        fake->setItem(platform::KeychainDomain::dataProtection, "com.orvane", kTokenAccount, crypto::toBytes(token));
    }
    std::optional<std::string> token() const {
        auto item = fake->item(platform::KeychainDomain::dataProtection, "com.orvane", kTokenAccount);
        if (!item || !item->data) return std::nullopt;
        return crypto::toString(*item->data);
    }
};

inline std::shared_ptr<const platform::BundleInfo> bundleWith(const nlohmann::json& keys) {
    return std::make_shared<platform::FakeBundleInfo>(keys);
}

/// A client for the loopback server: no proxies of the environment, and for
/// a TLS server its test authority trusted, with `connectTo` mappings.
inline std::shared_ptr<platform::CurlHttpClient> clientFor(const platform::testing::TestHttpServer& server,
                                                           std::vector<std::string> connectTo = {}) {
    platform::CurlHttpClient::Configuration configuration;
    configuration.useEnvironmentProxy = false;
    if (!server.certificateAuthorityPem().empty()) {
        configuration.trustedCertificatesPem = server.certificateAuthorityPem();
    }
    configuration.connectTo = std::move(connectTo);
    return std::make_shared<platform::CurlHttpClient>(std::move(configuration));
}

inline platform::testing::TestHttpServer::Options tlsServer(std::vector<std::string> hostNames = {}) {
    return platform::testing::TestHttpServer::Options::https(std::move(hostNames));
}

} // namespace vesk::kit::testing
