#include "VeskKit/Services/Hosted/ModelAccess.h"

#include "Base/Json/Enum.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Whitespace.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

#include <nlohmann/json.hpp>

namespace vesk::kit {

namespace {

/// An enrolment answer is a small JSON object; a longer body carries no
/// usable token.
constexpr std::size_t kMaxEnrollmentBodyBytes = 64 * 1024;

struct BodyTooLarge {};

constexpr std::pair<ModelAccessMode, std::string_view> kModeRaw[] = {
    {ModelAccessMode::included, "included"},
    {ModelAccessMode::ownKey, "own_key"},
};
constexpr json::EnumTable<ModelAccessMode> kModeTable{"ModelAccessMode", kModeRaw};

constexpr std::pair<ModelAccess::HostedUpstream, std::string_view> kUpstreamRaw[] = {
    {ModelAccess::HostedUpstream::anthropic, "anthropic"},
    {ModelAccess::HostedUpstream::openAI, "openai"},
};
constexpr json::EnumTable<ModelAccess::HostedUpstream> kUpstreamTable{"ModelAccess.HostedUpstream", kUpstreamRaw};

} // namespace

std::string_view toString(ModelAccessMode mode) { return kModeTable.toString(mode); }

std::optional<ModelAccessMode> modelAccessModeFromString(std::string_view raw) { return kModeTable.fromString(raw); }

std::string_view ModelAccess::toString(HostedUpstream upstream) { return kUpstreamTable.toString(upstream); }

ModelAccess::HostedEnrollmentError::HostedEnrollmentError(Case errorCase, int status)
    : CaseError(errorCase,
                errorCase == Case::rejected        ? "The hosted relay refused the enrolment with status " +
                                                         std::to_string(status) + "."
                : errorCase == Case::notConfigured ? std::string("No hosted relay is configured.")
                                                   : std::string("The hosted relay's enrolment answer carried no token.")),
      status_(status) {}

ModelAccess::HostedEnrollmentError ModelAccess::HostedEnrollmentError::rejected(int status) {
    return HostedEnrollmentError(Case::rejected, status);
}
ModelAccess::HostedEnrollmentError ModelAccess::HostedEnrollmentError::notConfigured() {
    return HostedEnrollmentError(Case::notConfigured, 0);
}
ModelAccess::HostedEnrollmentError ModelAccess::HostedEnrollmentError::invalidResponse() {
    return HostedEnrollmentError(Case::invalidResponse, 0);
}

ModelAccess::ModelAccess(std::shared_ptr<const platform::BundleInfo> bundle, KeychainStore& keychain)
    : bundle_(std::move(bundle)), keychain_(keychain) {}

std::optional<platform::URL> ModelAccess::validatedProxyURL(std::string_view text) {
    auto url = platform::URL::parse(text);
    if (!url) return std::nullopt;
    if (url->hasUser() || url->hasPassword() || url->hasQuery() || url->hasFragment()) return std::nullopt;
    if (url->scheme() == "https") return url;
    if (url->scheme() == "http") {
        std::string host = url->host();
        for (char& c : host) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (host == "localhost" || host == "127.0.0.1" || host == "::1") return url;
    }
    return std::nullopt;
}

std::optional<platform::URL> ModelAccess::hostedProxyURL() const {
    if (!bundle_) return std::nullopt;
    auto value = bundle_->string(kProxyURLInfoKey);
    if (!value) return std::nullopt;
    return validatedProxyURL(*value);
}

bool ModelAccess::isHostedProxyAvailable() const { return hostedProxyURL().has_value(); }

bool ModelAccess::usesHostedProxy() const {
    return isHostedProxyAvailable() && selectedMode() == ModelAccessMode::included;
}

bool ModelAccess::usesHostedProxy(CloudModelProvider) const { return usesHostedProxy(); }

bool ModelAccess::isCloudAvailable() const { return usesHostedProxy(); }

bool ModelAccess::isCloudAvailable(CloudModelProvider provider) const { return usesHostedProxy(provider); }

std::optional<std::string> ModelAccess::hostedProxyDeviceToken() const {
    if (!isHostedProxyAvailable()) return std::nullopt;
    std::optional<std::string> token;
    try {
        token = keychain_.stringChecked(KeychainStore::Key::hostedProxyDeviceToken);
    } catch (const KeychainStore::KeychainError&) {
        return std::nullopt;
    }
    if (!token || token->empty()) return std::nullopt;
    return token;
}

std::optional<ModelAccess::HostedRoute> ModelAccess::hostedRoute(HostedUpstream upstream) const {
    auto base = hostedProxyURL();
    if (!base) return std::nullopt;
    auto token = hostedProxyDeviceToken();
    if (!token) return std::nullopt;
    return HostedRoute{base->appendingPathComponent("u/" + std::string(toString(upstream))), std::move(*token)};
}

std::string ModelAccess::enrollmentAppVersion(const platform::BundleInfo& bundle) {
    return bundle.shortVersion().value_or("dev");
}

std::string ModelAccess::enrollDevice(const platform::URL& base, std::string_view appVersion,
                                      platform::HttpClient& session) {
    platform::HttpRequest request;
    request.url = base.appendingPathComponent(kEnrollPath).string();
    request.method = "POST";
    request.idleTimeout = kEnrollmentTimeout;
    request.setHeader("Content-Type", "application/json");
    json::Value body = json::Value::object();
    body["app_version"] = std::string(appVersion);
    body["platform"] = std::string(kEnrollmentPlatform);
    request.body = json::write(body);

    // Only a 2xx answer's body is kept, and only up to a bound: the status
    // decides first, as it would had the whole body been read.
    int status = 0;
    std::string received;
    try {
        session.send(
            request, [&](const platform::HttpResponseHead& head) { status = head.status; },
            [&](std::string_view chunk) {
                if (status < 200 || status > 299) return;
                if (chunk.size() > kMaxEnrollmentBodyBytes - received.size()) throw BodyTooLarge{};
                received.append(chunk);
            });
    } catch (const BodyTooLarge&) {
        throw HostedEnrollmentError::invalidResponse();
    }
    if (status < 200 || status > 299) throw HostedEnrollmentError::rejected(status);

    std::optional<std::string> token;
    try {
        const json::Value answer = json::parse(received);
        if (answer.is_object()) {
            if (auto found = answer.find("device_token"); found != answer.end() && found->is_string()) {
                token = found->get<std::string>();
            }
        }
    } catch (const json::JsonError&) {
    }
    if (!token || text::isBlank(*token)) throw HostedEnrollmentError::invalidResponse();
    return *token;
}

ModelAccess::HostedRoute ModelAccess::reenrollHostedRoute(HostedUpstream upstream, platform::HttpClient& session) const {
    auto base = hostedProxyURL();
    if (!base) throw HostedEnrollmentError::notConfigured();
    const std::string appVersion = bundle_ ? enrollmentAppVersion(*bundle_) : std::string("dev");
    std::string token = enrollDevice(*base, appVersion, session);
    keychain_.setString(token, KeychainStore::Key::hostedProxyDeviceToken);
    return HostedRoute{base->appendingPathComponent("u/" + std::string(toString(upstream))), std::move(token)};
}

} // namespace vesk::kit
