#include "VeskKit/Services/Hosted/FeatureRequestClient.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Enum.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Unicode.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"
#include "VeskKit/Services/Secrets/KeychainStore.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <algorithm>

namespace vesk::kit {

namespace {

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return isLowerLetter(c) || (c >= 'A' && c <= 'Z'); }

bool isTitleLetter(char32_t scalar) {
    switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return true;
    default:
        return false;
    }
}

std::string lowercasedUUID(const UUID& id) {
    std::string text = id.uuidString();
    std::ranges::transform(text, text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

/// The reply as a JSON object; anything else is a malformed reply.
json::Value replyObject(const std::string& body) {
    try {
        json::Value value = json::parse(body);
        if (value.is_object()) return value;
    } catch (const json::JsonError&) {
    }
    throw FeatureRequestClient::ClientError::malformedResponse();
}

const json::Value* member(const json::Value& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

constexpr std::pair<FeatureRequestClient::Receipt::Status, std::string_view> kStatusRaw[] = {
    {FeatureRequestClient::Receipt::Status::received, "received"},
    {FeatureRequestClient::Receipt::Status::alreadyRequested, "already_requested"},
};
constexpr json::EnumTable<FeatureRequestClient::Receipt::Status> kStatusTable{"FeatureRequestClient.Receipt.Status",
                                                                              kStatusRaw};

} // namespace

std::string_view FeatureRequestClient::toString(Receipt::Status status) { return kStatusTable.toString(status); }

std::optional<FeatureRequestClient::Receipt::Status> FeatureRequestClient::statusFromString(std::string_view raw) {
    return kStatusTable.fromString(raw);
}

FeatureRequestClient::ClientError::ClientError(Case errorCase, int status)
    : CaseError(errorCase,
                [&] {
                    switch (errorCase) {
                    case Case::http:
                        return "The feature-request service answered with status " + std::to_string(status) + ".";
                    case Case::notConfigured: return std::string("The feature-request service is not configured.");
                    case Case::invalidRequest: return std::string("The feature request is not valid.");
                    case Case::malformedResponse:
                        return std::string("The feature-request service's reply is malformed.");
                    case Case::responseTooLarge: return std::string("The feature-request service's reply is too large.");
                    }
                    return std::string();
                }()),
      status_(status) {}

FeatureRequestClient::ClientError FeatureRequestClient::ClientError::http(int status) {
    return ClientError(Case::http, status);
}
FeatureRequestClient::ClientError FeatureRequestClient::ClientError::notConfigured() {
    return ClientError(Case::notConfigured, 0);
}
FeatureRequestClient::ClientError FeatureRequestClient::ClientError::invalidRequest() {
    return ClientError(Case::invalidRequest, 0);
}
FeatureRequestClient::ClientError FeatureRequestClient::ClientError::malformedResponse() {
    return ClientError(Case::malformedResponse, 0);
}
FeatureRequestClient::ClientError FeatureRequestClient::ClientError::responseTooLarge() {
    return ClientError(Case::responseTooLarge, 0);
}

FeatureRequestClient::ServiceConnection FeatureRequestClient::ServiceConnection::hosted(
    const ModelAccess& access, KeychainStore& keychain, std::shared_ptr<platform::HttpClient> session,
    const platform::BundleInfo& bundle) {
    ServiceConnection connection;
    connection.baseURL = [&access] { return access.hostedProxyURL(); };
    connection.readToken = [&keychain] { return keychain.stringChecked(KeychainStore::Key::hostedProxyDeviceToken); };
    connection.writeToken = [&keychain](const std::string& token) {
        keychain.setString(token, KeychainStore::Key::hostedProxyDeviceToken);
    };
    connection.session = std::move(session);
    connection.enrollmentAppVersion = ModelAccess::enrollmentAppVersion(bundle);
    return connection;
}

FeatureRequestClient::FeatureRequestClient(ServiceConnection connection, std::function<std::string()> appVersion)
    : connection_(std::move(connection)), appVersion_(std::move(appVersion)) {}

FeatureRequestClient::FeatureRequestClient(ServiceConnection connection,
                                           std::shared_ptr<const platform::BundleInfo> bundle)
    : FeatureRequestClient(std::move(connection), [bundle = std::move(bundle)] {
          return bundle ? defaultAppVersion(*bundle) : std::string("dev");
      }) {}

std::string FeatureRequestClient::defaultAppVersion(const platform::BundleInfo& bundle) {
    std::string version = bundle.shortVersion().value_or("dev");
    if (auto build = bundle.build()) version += "-" + *build;
    return version;
}

bool FeatureRequestClient::isValidKey(std::string_view key) {
    if (key.size() < 3 || key.size() > 64) return false;
    if (!std::ranges::all_of(key, [](char c) { return isLowerLetter(c) || isDigit(c) || c == '-'; })) return false;
    return isLowerLetter(key.front()) && key.back() != '-' && key.find("--") == std::string_view::npos;
}

bool FeatureRequestClient::isValidTitle(std::string_view title) {
    const std::size_t units = text::utf16Length(title);
    if (units < 5 || units > 100) return false;
    if (title.find(' ') == std::string_view::npos) return false;
    // letter (separator letter)* with separators " " or "-".
    bool expectLetter = true;
    for (std::size_t offset = 0; offset < title.size();) {
        const auto decoded = text::decodeScalar(title, offset);
        offset += decoded.length;
        if (isTitleLetter(decoded.scalar)) {
            expectLetter = false;
            continue;
        }
        if (expectLetter || (decoded.scalar != U' ' && decoded.scalar != U'-')) return false;
        expectLetter = true;
    }
    return !expectLetter;
}

bool FeatureRequestClient::isValidVersion(std::string_view version) {
    if (version.empty() || version.size() > 48) return false;
    return std::ranges::all_of(version, [](char c) {
        return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.' || c == '_';
    });
}

platform::URL FeatureRequestClient::baseAddress() const {
    auto base = connection_.baseURL ? connection_.baseURL() : std::nullopt;
    if (!base || base->scheme() != "https" || base->host().empty() || base->hasUser() || base->hasPassword() ||
        base->hasQuery() || base->hasFragment()) {
        throw ClientError::notConfigured();
    }
    return *base;
}

std::string FeatureRequestClient::send(const platform::URL& url, std::string_view method, const std::string& token,
                                       const std::optional<std::string>& body, int expectedStatus) const {
    checkCancellation();
    platform::HttpRequest request;
    request.url = url.string();
    request.method = std::string(method);
    request.idleTimeout = kExchangeTimeout;
    request.setHeader("Authorization", "Bearer " + token);
    request.setHeader("Accept", "application/json");
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = *body;
    }

    std::string received;
    connection_.session->send(
        request,
        [&](const platform::HttpResponseHead& head) {
            checkCancellation();
            const auto answered = platform::URL::parse(head.effectiveURL);
            if (!answered || *answered != url) throw ClientError::malformedResponse();
            if (head.status != expectedStatus) throw ClientError::http(head.status);
            if (head.contentLength && *head.contentLength > kMaxReplyBytes) throw ClientError::responseTooLarge();
        },
        [&](std::string_view chunk) {
            if (chunk.size() > kMaxReplyBytes - received.size()) throw ClientError::responseTooLarge();
            received.append(chunk);
        });
    return received;
}

FeatureRequestClient::Receipt FeatureRequestClient::submit(const UUID& requestID, std::string_view featureKey,
                                                           std::string_view title) const {
    checkCancellation();
    const std::string version = appVersion_ ? appVersion_() : std::string();
    if (!isValidKey(featureKey) || !isValidTitle(title) || !isValidVersion(version)) {
        throw ClientError::invalidRequest();
    }
    const platform::URL base = baseAddress();
    const platform::URL url = base.appendingPathComponent(kEndpointPath);

    std::optional<std::string> token = connection_.readToken ? connection_.readToken() : std::nullopt;
    if (!token || token->empty()) {
        std::string enrolled =
            ModelAccess::enrollDevice(base, connection_.enrollmentAppVersion, *connection_.session);
        if (connection_.writeToken) connection_.writeToken(enrolled);
        token = std::move(enrolled);
    }
    checkCancellation();

    json::Value body = json::Value::object();
    body["request_id"] = lowercasedUUID(requestID);
    body["feature_key"] = std::string(featureKey);
    body["title"] = std::string(title);
    body["app_version"] = version;
    const std::string reply = send(url, "POST", *token, json::write(body), 202);

    const json::Value answer = replyObject(reply);
    const json::Value* id = member(answer, "request_id");
    const json::Value* key = member(answer, "feature_key");
    const json::Value* status = member(answer, "status");
    if (id == nullptr || key == nullptr || status == nullptr || !id->is_string() || !key->is_string() ||
        !status->is_string()) {
        throw ClientError::malformedResponse();
    }
    const auto answeredID = UUID::fromString(id->get<std::string>());
    const auto answeredStatus = statusFromString(status->get<std::string>());
    if (!answeredID || !answeredStatus) throw ClientError::malformedResponse();
    std::string answeredKey = key->get<std::string>();
    if (*answeredID != requestID || answeredKey != featureKey) throw ClientError::malformedResponse();
    return Receipt{*answeredID, std::move(answeredKey), *answeredStatus};
}

void FeatureRequestClient::deleteOwnRequests(const std::vector<UUID>& requestIDs) const {
    checkCancellation();
    if (requestIDs.size() > kMaxDeletionCount) throw ClientError::invalidRequest();
    const std::optional<std::string> token = connection_.readToken ? connection_.readToken() : std::nullopt;
    if (!token || token->empty()) {
        if (requestIDs.empty()) return;
        throw ClientError::notConfigured();
    }

    std::optional<std::string> body;
    if (!requestIDs.empty()) {
        std::vector<std::string> ids;
        ids.reserve(requestIDs.size());
        for (const auto& id : requestIDs) ids.push_back(lowercasedUUID(id));
        std::ranges::sort(ids);
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        json::Value document = json::Value::object();
        document["request_ids"] = ids;
        body = json::write(document);
    }
    const platform::URL url = baseAddress().appendingPathComponent(kEndpointPath);
    const std::string reply = send(url, "DELETE", *token, body, 200);

    const json::Value answer = replyObject(reply);
    const json::Value* ok = member(answer, "ok");
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) throw ClientError::malformedResponse();
}

} // namespace vesk::kit
