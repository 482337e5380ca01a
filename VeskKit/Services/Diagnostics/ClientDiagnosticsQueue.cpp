#include "VeskKit/Services/Diagnostics/ClientDiagnosticsQueue.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/System/AtomicFile.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<DiagnosticsSendResult, std::string_view> kSendResultRaw[] = {
    {DiagnosticsSendResult::accepted, "accepted"},
    {DiagnosticsSendResult::notConfigured, "notConfigured"},
    {DiagnosticsSendResult::rejected, "rejected"},
    {DiagnosticsSendResult::transportFailed, "transportFailed"},
};

void keepNewest(std::vector<ClientDiagnosticEvent>& events, std::size_t count) {
    if (events.size() > count) events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(count));
}

void removeFile(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

std::string_view toString(DiagnosticsSendResult result) { return rawCode(kSendResultRaw, result); }

ClientDiagnosticsQueue::Environment ClientDiagnosticsQueue::Environment::standard(
    const std::filesystem::path& dataDirectory, const platform::Defaults& defaults, const ModelAccess& access,
    std::shared_ptr<platform::HttpClient> session) {
    return Environment{
        .queueFile = queueURL(dataDirectory),
        .consent = [&defaults] { return defaults.boolean(kConsentDefaultsKey); },
        .relayURL = [&access] { return access.hostedProxyURL(); },
        .deviceToken = [&access] { return access.hostedProxyDeviceToken(); },
        .session = std::move(session),
    };
}

ClientDiagnosticsQueue::ClientDiagnosticsQueue(Environment environment)
    : environment_(std::move(environment)),
      events_(loadQueue(environment_.queueFile, environment_.consent && environment_.consent())) {}

std::filesystem::path ClientDiagnosticsQueue::queueURL(const std::filesystem::path& dataDirectory) {
    return dataDirectory / "diagnostics" / "client-events-v1.json";
}

std::vector<ClientDiagnosticEvent> ClientDiagnosticsQueue::loadQueue(const std::filesystem::path& queueFile,
                                                                     bool consent) {
    if (!consent) return {};
    std::error_code error;
    const auto size = std::filesystem::file_size(queueFile, error);
    if (error || size > kMaximumBodyBytes) return {};
    std::ifstream in(queueFile, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || text.size() > kMaximumBodyBytes) return {};
    try {
        auto events = json::decode<std::vector<ClientDiagnosticEvent>>(json::parse(text));
        keepNewest(events, kMaximumEvents);
        return events;
    } catch (...) {
        return {};
    }
}

std::vector<ClientDiagnosticEvent> ClientDiagnosticsQueue::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

void ClientDiagnosticsQueue::enqueue(const std::vector<ClientDiagnosticEvent>& events) {
    if (!environment_.consent()) return;
    std::lock_guard guard(lock_);
    const std::size_t take = std::min(events.size(), kMaximumEvents);
    events_.insert(events_.end(), events.begin(), events.begin() + static_cast<std::ptrdiff_t>(take));
    keepNewest(events_, kMaximumEvents);
    persistLocked();
}

void ClientDiagnosticsQueue::purge() {
    std::lock_guard guard(lock_);
    events_.clear();
    removeFile(environment_.queueFile);
}

void ClientDiagnosticsQueue::persist() {
    std::lock_guard guard(lock_);
    persistLocked();
}

void ClientDiagnosticsQueue::persistLocked() const {
    const auto& file = environment_.queueFile;
    if (events_.empty()) {
        removeFile(file);
        return;
    }
    std::string encoded;
    try {
        encoded = json::write(nlohmann::json(events_), json::WriteOptions::canonical());
    } catch (...) {
        return;
    }
    if (encoded.size() > kMaximumBodyBytes) return;
    try {
        PrivateFiles::createDirectory(file.parent_path());
        writeFileAtomically(file, encoded);
    } catch (...) {
        return;
    }
    std::error_code ignored;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
}

void ClientDiagnosticsQueue::flushContinuous() {
    if (!environment_.consent()) {
        purge();
        return;
    }
    const auto snapshot = events();
    if (snapshot.empty()) return;
    if (transmit(snapshot) != DiagnosticsSendResult::accepted) return;
    std::set<std::string> sent;
    for (const auto& event : snapshot) sent.insert(event.eventID);
    std::lock_guard guard(lock_);
    std::erase_if(events_, [&](const ClientDiagnosticEvent& event) { return sent.count(event.eventID) > 0; });
    persistLocked();
}

DiagnosticsSendResult ClientDiagnosticsQueue::transmit(const std::vector<ClientDiagnosticEvent>& events) const {
    const auto relay = environment_.relayURL ? environment_.relayURL() : std::nullopt;
    if (!relay) return DiagnosticsSendResult::notConfigured;
    const auto token = environment_.deviceToken ? environment_.deviceToken() : std::nullopt;
    if (!token || token->empty()) return DiagnosticsSendResult::notConfigured;

    platform::HttpRequest request;
    std::string body;
    try {
        request.url = relay->appendingPathComponent(kEndpointPath).string();
        body = json::write(nlohmann::json(ClientDiagnosticEnvelope{events}), json::WriteOptions::canonical());
    } catch (...) {
        return DiagnosticsSendResult::rejected;
    }
    if (body.size() > kMaximumBodyBytes) return DiagnosticsSendResult::rejected;
    request.method = "POST";
    request.body = std::move(body);
    request.idleTimeout = kUploadTimeout;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer " + *token);
    try {
        // The answer's body is not read.
        const auto head = environment_.session->send(request, [](const platform::HttpResponseHead&) {},
                                                     [](std::string_view) {});
        const int status = head.status;
        return status >= 200 && status <= 299 ? DiagnosticsSendResult::accepted : DiagnosticsSendResult::rejected;
    } catch (...) {
        return DiagnosticsSendResult::transportFailed;
    }
}

} // namespace vesk::kit
