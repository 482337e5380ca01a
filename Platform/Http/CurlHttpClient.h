#pragma once

#include "Platform/Http/HttpClient.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::platform {

/// The HTTP client over libcurl. Each exchange uses its own connection: no
/// redirects are followed (a 3xx answer reaches the caller as its status),
/// no cookie engine runs, nothing is cached, only "http" and "https" are
/// spoken, and no body is decompressed.
class CurlHttpClient final : public HttpClient {
public:
    struct Configuration {
        /// PEM certificates trusted in place of the system's certificate
        /// store (tests trust their own certificate authority this way).
        std::optional<std::string> trustedCertificatesPem;
        /// Connection mappings in libcurl's connect-to form
        /// "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT": requests for HOST:PORT
        /// connect to the other address while the URL, the Host header and
        /// the certificate check keep HOST.
        std::vector<std::string> connectTo;
        /// Whether proxies named in the environment (http_proxy, ...) apply.
        bool useEnvironmentProxy = true;
    };

    CurlHttpClient();
    explicit CurlHttpClient(Configuration configuration);

    HttpResponseHead send(const HttpRequest& request, const HeadHandler& onHead, const BodyHandler& onBody,
                          const CancellationToken& cancel = CancellationToken::current()) override;

private:
    Configuration configuration_;
};

} // namespace vesk::platform
