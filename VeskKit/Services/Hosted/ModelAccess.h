#pragma once

#include "Base/Core/Error.h"
#include "Platform/Http/URL.h"
#include "VeskKit/Services/Metering/CloudModelOption.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::platform {
class BundleInfo;
class HttpClient;
} // namespace vesk::platform

namespace vesk::kit {

class KeychainStore;

/// How cloud model calls reach a provider.
enum class ModelAccessMode { included, ownKey };
/// Both modes, in declaration order.
inline constexpr std::array<ModelAccessMode, 2> kAllModelAccessModes = {ModelAccessMode::included,
                                                                         ModelAccessMode::ownKey};
/// "included" or "own_key"; also the mode's `id`.
std::string_view toString(ModelAccessMode mode);
std::optional<ModelAccessMode> modelAccessModeFromString(std::string_view raw);

/// The cases of ModelAccess::HostedEnrollmentError.
enum class HostedEnrollmentErrorCase { rejected, notConfigured, invalidResponse };

inline constexpr std::pair<HostedEnrollmentErrorCase, std::string_view> kHostedEnrollmentErrorCaseRaw[] = {
    {HostedEnrollmentErrorCase::rejected, "rejected"},
    {HostedEnrollmentErrorCase::notConfigured, "notConfigured"},
    {HostedEnrollmentErrorCase::invalidResponse, "invalidResponse"},
};

constexpr std::string_view toString(HostedEnrollmentErrorCase errorCase) {
    return rawCode(kHostedEnrollmentErrorCaseRaw, errorCase);
}

/// Which way cloud model calls go, where the hosted relay is, which token to
/// present to it and how to get a new one.
///
/// Every call goes through the makers' hosted relay: the mode reads
/// `included` in every case and no direct provider key is offered. The relay
/// address comes only from the bundle's "VeskHostedProxyURL"; it is also the
/// base of the makers' other hosted endpoints, and the device token in the
/// keychain is the device's credential for all of them. The token is never
/// logged or traced.
///
/// Nothing is cached: every answer is worked out afresh from the bundle and
/// the keychain. Safe to call from any thread; two enrolments at once each
/// store their own token and the later store wins.
class ModelAccess {
public:
    /// The bundle's information key of the relay address.
    static constexpr std::string_view kProxyURLInfoKey = "VeskHostedProxyURL";
    /// User-defaults keys declared for a stored mode and address; neither is
    /// read nor written (the mode is fixed, the address comes from the
    /// bundle).
    static constexpr std::string_view kModeDefaultsKey = "vesk.models.accessMode";
    static constexpr std::string_view kProxyURLDefaultsKey = "vesk.models.hostedProxyURL";
    static constexpr bool kAllowsDirectProviderCredentials = false;

    /// The enrolment exchange, shared by every client of the hosted service.
    static constexpr std::string_view kEnrollPath = "v1/enroll";
    static constexpr std::chrono::seconds kEnrollmentTimeout{20};
    /// The "platform" member of the enrolment body: part of the relay's
    /// protocol, kept as the relay knows it.
    static constexpr std::string_view kEnrollmentPlatform = "macos";

    /// The provider a relay route forwards to.
    enum class HostedUpstream { anthropic, openAI };
    /// "anthropic" or "openai".
    static std::string_view toString(HostedUpstream upstream);

    /// Failures of enrolment. `rejected` carries the relay's HTTP status.
    /// Equal when of the same case and, for `rejected`, the same status.
    class HostedEnrollmentError : public CaseError<HostedEnrollmentErrorCase> {
    public:
        static HostedEnrollmentError rejected(int status);
        static HostedEnrollmentError notConfigured();
        static HostedEnrollmentError invalidResponse();

        /// The status of `rejected`; 0 otherwise.
        int status() const noexcept { return status_; }

        friend bool operator==(const HostedEnrollmentError& a, const HostedEnrollmentError& b) noexcept {
            return a.errorCase() == b.errorCase() && a.status_ == b.status_;
        }

    private:
        HostedEnrollmentError(Case errorCase, int status);
        int status_;
    };

    /// Where a relay route goes and the token to present there.
    struct HostedRoute {
        platform::URL base;
        std::string token;
        bool operator==(const HostedRoute&) const = default;
    };

    /// `bundle` is the application bundle's information; `keychain` holds
    /// the device token (KeychainStore::Key::hostedProxyDeviceToken).
    ModelAccess(std::shared_ptr<const platform::BundleInfo> bundle, KeychainStore& keychain);

    /// The relay address when the bundle carries a valid one.
    std::optional<platform::URL> hostedProxyURL() const;
    bool isHostedProxyAvailable() const;
    /// `included`, in every case.
    ModelAccessMode selectedMode() const noexcept { return ModelAccessMode::included; }
    /// Has no effect: the mode is fixed.
    void setSelectedMode(ModelAccessMode) noexcept {}
    bool allowsDirectProviderCredentials() const noexcept { return kAllowsDirectProviderCredentials; }
    /// Whether calls go through the relay: exactly when it is available.
    bool usesHostedProxy() const;
    /// The same, whatever the provider.
    bool usesHostedProxy(CloudModelProvider provider) const;
    bool isCloudAvailable() const;
    bool isCloudAvailable(CloudModelProvider provider) const;

    /// The stored device token; none when the relay is not available, the
    /// item is missing or unreadable, its bytes are not UTF-8 or it is
    /// empty. Reads without user interaction; never fails.
    std::optional<std::string> hostedProxyDeviceToken() const;
    /// The route to `upstream` with the stored token ("u/openai" below the
    /// relay address); none without relay or token. Never touches the
    /// network.
    std::optional<HostedRoute> hostedRoute(HostedUpstream upstream) const;
    /// Enrols the device again through `session`, stores the new token and
    /// returns the new route. Throws HostedEnrollmentError, the session's
    /// HttpError (or CancellationError) unchanged, and the keychain's
    /// KeychainError unchanged (nothing is returned then).
    HostedRoute reenrollHostedRoute(HostedUpstream upstream, platform::HttpClient& session) const;

    /// A relay address as the bundle gives it, checked: an absolute URL
    /// without user, password, query or fragment, with the scheme "https",
    /// or "http" only for the host "localhost", "127.0.0.1" or "::1"
    /// (scheme and host compared lower-case). None otherwise.
    static std::optional<platform::URL> validatedProxyURL(std::string_view text);

    /// The "app_version" that enrolment reports: the bundle's short version
    /// string, or "dev" when it has none.
    static std::string enrollmentAppVersion(const platform::BundleInfo& bundle);

    /// The enrolment exchange against the relay at `base`: a POST of
    /// {"app_version", "platform"} to "v1/enroll" with a 20-second time-out;
    /// returns "device_token" exactly as received (untrimmed). Throws
    /// HostedEnrollmentError `rejected` for a status outside 200...299 and
    /// `invalidResponse` for a body without a non-blank string token; the
    /// session's errors pass through unchanged.
    static std::string enrollDevice(const platform::URL& base, std::string_view appVersion,
                                    platform::HttpClient& session);

private:
    std::shared_ptr<const platform::BundleInfo> bundle_;
    KeychainStore& keychain_;
};

} // namespace vesk::kit
