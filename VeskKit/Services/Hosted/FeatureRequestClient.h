#pragma once

#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Platform/Http/URL.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::platform {
class BundleInfo;
class HttpClient;
} // namespace vesk::platform

namespace vesk::kit {

class KeychainStore;
class ModelAccess;

/// The cases of FeatureRequestClient::ClientError.
enum class FeatureRequestClientErrorCase { http, notConfigured, invalidRequest, malformedResponse, responseTooLarge };

inline constexpr std::pair<FeatureRequestClientErrorCase, std::string_view> kFeatureRequestClientErrorCaseRaw[] = {
    {FeatureRequestClientErrorCase::http, "http"},
    {FeatureRequestClientErrorCase::notConfigured, "notConfigured"},
    {FeatureRequestClientErrorCase::invalidRequest, "invalidRequest"},
    {FeatureRequestClientErrorCase::malformedResponse, "malformedResponse"},
    {FeatureRequestClientErrorCase::responseTooLarge, "responseTooLarge"},
};

constexpr std::string_view toString(FeatureRequestClientErrorCase errorCase) {
    return rawCode(kFeatureRequestClientErrorCaseRaw, errorCase);
}

/// The client of the makers' feature-request service: submits one short
/// request (an identifier, a feature key and a title) and asks for the
/// deletion of requests this device sent earlier.
///
/// It checks its inputs before any traffic, talks only HTTPS to a plain base
/// address, follows no redirect (a redirect is a wrong status), caps every
/// reply at 4096 bytes, and checks that a reply echoes what was sent. It
/// holds no mutable state: several operations may run at once, each on the
/// calling thread, honouring the current task's cancellation.
///
/// Failures of the session (HttpError), of the token reader and writer, of
/// device enrolment (ModelAccess::HostedEnrollmentError) and cancellation
/// pass through unchanged; the client's own failures are ClientError.
class FeatureRequestClient {
public:
    static constexpr std::string_view kEndpointPath = "v1/feature-requests";
    static constexpr std::size_t kMaxReplyBytes = 4096;
    static constexpr std::size_t kMaxDeletionCount = 100;
    static constexpr std::chrono::seconds kExchangeTimeout{10};

    /// What the client needs of the hosted service.
    struct ServiceConnection {
        /// The service's base address, read for every operation.
        std::function<std::optional<platform::URL>()> baseURL;
        /// The stored device token; may throw.
        std::function<std::optional<std::string>()> readToken;
        /// Stores a new device token; may throw.
        std::function<void(const std::string&)> writeToken;
        std::shared_ptr<platform::HttpClient> session;
        /// The "app_version" that device enrolment reports.
        std::string enrollmentAppVersion = "dev";

        /// The connection the app uses: the hosted relay's address from
        /// `access`, the device token in `keychain`, the enrolment version
        /// from `bundle`. `access` and `keychain` must outlive it.
        static ServiceConnection hosted(const ModelAccess& access, KeychainStore& keychain,
                                        std::shared_ptr<platform::HttpClient> session,
                                        const platform::BundleInfo& bundle);
    };

    /// The service's confirmation of one submitted request.
    struct Receipt {
        enum class Status { received, alreadyRequested };

        UUID requestID;
        std::string featureKey;
        Status status;

        bool operator==(const Receipt&) const = default;
    };
    /// "received" or "already_requested".
    static std::string_view toString(Receipt::Status status);
    static std::optional<Receipt::Status> statusFromString(std::string_view raw);

    /// The client's own failures. Equal when of the same case and, for
    /// `http`, the same status.
    class ClientError : public CaseError<FeatureRequestClientErrorCase> {
    public:
        static ClientError http(int status);
        static ClientError notConfigured();
        static ClientError invalidRequest();
        static ClientError malformedResponse();
        static ClientError responseTooLarge();

        /// The received status of `http`; 0 otherwise.
        int status() const noexcept { return status_; }

        friend bool operator==(const ClientError& a, const ClientError& b) noexcept {
            return a.errorCase() == b.errorCase() && a.status_ == b.status_;
        }

    private:
        ClientError(Case errorCase, int status);
        int status_;
    };

    /// `appVersion` gives the version sent with every submission.
    FeatureRequestClient(ServiceConnection connection, std::function<std::string()> appVersion);
    /// The version from `bundle`, as `defaultAppVersion` builds it.
    FeatureRequestClient(ServiceConnection connection, std::shared_ptr<const platform::BundleInfo> bundle);

    /// The bundle's short version ("dev" when missing), followed by "-" and
    /// the build number when the bundle has one: "2.3.0-417".
    static std::string defaultAppVersion(const platform::BundleInfo& bundle);

    /// Submits one request. With no stored token the device enrols first and
    /// the new token is stored. Returns the service's receipt, which carries
    /// the request id and feature key that were sent.
    Receipt submit(const UUID& requestID, std::string_view featureKey, std::string_view title) const;

    /// Asks the service to delete this device's requests `requestIDs` (at
    /// most 100; duplicates are sent once). Never enrols: without a stored
    /// token an empty list sends nothing and returns, any other list fails
    /// with `notConfigured`. Returns once the service confirmed with "ok".
    void deleteOwnRequests(const std::vector<UUID>& requestIDs) const;

    /// 3 to 64 bytes of a-z, 0-9 and "-"; starts with a letter, does not end
    /// with "-", has no "--".
    static bool isValidKey(std::string_view key);
    /// 5 to 100 UTF-16 units of letters (general categories Lu, Ll, Lt, Lm,
    /// Lo) with single spaces or "-" between them, and at least one space.
    static bool isValidTitle(std::string_view title);
    /// 1 to 48 bytes of ASCII letters, digits, "+", "-", "." and "_".
    static bool isValidVersion(std::string_view version);

private:
    /// The connection's base address when acceptable: "https", a host, no
    /// user, password, query or fragment. Throws `notConfigured`.
    platform::URL baseAddress() const;
    std::string send(const platform::URL& url, std::string_view method, const std::string& token,
                     const std::optional<std::string>& body, int expectedStatus) const;

    ServiceConnection connection_;
    std::function<std::string()> appVersion_;
};

} // namespace vesk::kit
