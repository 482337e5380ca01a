#include "ContextConnector/Server/ConnectorMCPHTTPHandler.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Unicode.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vesk::connector {

namespace Wire = kit::ConnectorWire;

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

crypto::ByteView bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

json::Value idValue(const OriginalID& id) {
    if (const auto* text = std::get_if<std::string>(&id.value)) return *text;
    return std::get<std::int64_t>(id.value);
}

} // namespace

std::optional<OriginalID> OriginalID::from(const json::Value* id) {
    if (id == nullptr) return std::nullopt;
    if (id->is_string()) return OriginalID{id->get<std::string>()};
    if (id->is_number_unsigned()) {
        const auto value = id->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return OriginalID{static_cast<std::int64_t>(value)};
    }
    if (id->is_number_integer()) return OriginalID{id->get<std::int64_t>()};
    if (id->is_number_float()) {
        const double value = id->get<double>();
        // Exactly representable whole values in range only.
        if (std::trunc(value) != value || !(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
            return std::nullopt;
        }
        return OriginalID{static_cast<std::int64_t>(value)};
    }
    return std::nullopt;
}

ConnectorMCPHTTPHandler::ConnectorMCPHTTPHandler(Transport transport,
                                                 std::shared_ptr<const ConnectorAuthorizationIndex> authorizationIndex,
                                                 std::shared_ptr<ConnectorSealedReplayGuard> replayGuard,
                                                 ConnectorDenialCallback denied, std::function<void()> beforeTransport,
                                                 std::string requestNamespace, std::shared_ptr<const Clock> clock)
    : transport_(std::move(transport)), authorizationIndex_(std::move(authorizationIndex)),
      replayGuard_(std::move(replayGuard)), denied_(std::move(denied)), beforeTransport_(std::move(beforeTransport)),
      requestNamespace_(std::move(requestNamespace)), clock_(std::move(clock)) {}

mcp::HTTPResponse ConnectorMCPHTTPHandler::handle(const mcp::HTTPRequest& request) {
    if (request.path == Wire::sealedMCPPath) return handleSealed(request);
    if (request.path == "/mcp") {
        PreparedRequest prepared = prepare(request);
        if (beforeTransport_) beforeTransport_();
        return restore(transport_(prepared.request), prepared.originalID);
    }
    return mcp::HTTPResponse::failure(404, mcp::MCPError::invalidRequest("Not Found"));
}

ConnectorMCPHTTPHandler::PreparedRequest ConnectorMCPHTTPHandler::prepare(const mcp::HTTPRequest& request) {
    PreparedRequest unchanged{request, std::nullopt};
    if (!request.body) return unchanged;
    json::Value message;
    try {
        message = json::parse(*request.body);
    } catch (const json::JsonError&) {
        return unchanged;
    }
    if (!message.is_object()) return unchanged;
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return unchanged;
    const auto id = message.find("id");
    const auto clientID = OriginalID::from(id == message.end() ? nullptr : &*id);
    if (!clientID) return unchanged;

    const std::uint64_t sequence = ++nextRequestSequence_;
    message["id"] = "vesk-" + requestNamespace_ + "-" + std::to_string(sequence);
    PreparedRequest prepared{request, clientID};
    try {
        prepared.request.body = json::write(message, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        // Sent unchanged; the reply still gets the client's id.
    }
    return prepared;
}

mcp::HTTPResponse ConnectorMCPHTTPHandler::restore(mcp::HTTPResponse response,
                                                   const std::optional<OriginalID>& originalID) {
    if (!originalID || response.kind != mcp::HTTPResponse::Kind::data) return response;
    json::Value reply;
    try {
        reply = json::parse(response.body);
    } catch (const json::JsonError&) {
        return response;
    }
    if (!reply.is_object()) return response;
    reply["id"] = idValue(*originalID);
    try {
        return mcp::HTTPResponse::data(json::write(reply, json::WriteOptions::canonical()), response.headers);
    } catch (const json::JsonError&) {
        return mcp::HTTPResponse::failure(500, mcp::MCPError::internalError("Could not encode MCP response"));
    }
}

mcp::HTTPResponse ConnectorMCPHTTPHandler::refuse() {
    if (denied_) denied_(ConnectorDenialReason::badToken);
    return mcp::HTTPResponse::failure(401, mcp::MCPError::invalidRequest(std::string(ConnectorMessages::badToken)));
}

mcp::HTTPResponse ConnectorMCPHTTPHandler::handleSealed(const mcp::HTTPRequest& request) {
    if (lowercased(request.method) != "post") return refuse();
    if (request.header("Authorization")) return refuse();
    const auto contentType = request.header("Content-Type");
    if (!contentType || lowercased(*contentType) != lowercased(std::string(Wire::sealedContentType))) return refuse();
    if (!request.body || request.body->empty() || request.body->size() > Wire::maximumSealedRequestBytes) {
        return refuse();
    }
    if (!authorizationIndex_) return refuse();
    const auto candidates = authorizationIndex_->tokenCandidates();
    if (candidates.empty()) return refuse();

    struct Match {
        std::string clientId;
        std::string token;
        std::string message;
    };
    std::optional<Match> match;
    const crypto::ByteView sealed = bytesOf(*request.body);
    for (const auto& [clientId, token] : candidates) { // every candidate, never stopping early
        try {
            const std::string key = text::validUTF8(token);
            const crypto::Bytes opened = Wire::openRequest(sealed, key);
            match = Match{clientId, key, crypto::toString(opened)};
        } catch (const kit::ConnectorWireCryptoError&) {
        }
    }
    if (!match) return refuse();
    if (!replayGuard_ || !replayGuard_->accept(match->clientId, *request.body, clock_->now())) return refuse();

    mcp::HTTPRequest inner;
    inner.method = "POST";
    inner.path = "/mcp";
    inner.body = match->message;
    for (const auto& [name, value] : request.headers) {
        const std::string lower = lowercased(name);
        if (lower == "authorization" || lower == "content-type" || lower == "accept") continue;
        inner.headers.emplace(name, value);
    }
    inner.headers["Authorization"] = "Bearer " + match->token;
    inner.headers["Content-Type"] = "application/json";
    inner.headers["Accept"] = "application/json";

    PreparedRequest prepared = prepare(inner);
    if (beforeTransport_) beforeTransport_();
    const mcp::HTTPResponse restored = restore(transport_(prepared.request), prepared.originalID);

    kit::ConnectorSealedResponseEnvelope envelope;
    envelope.statusCode = restored.status();
    if (restored.kind != mcp::HTTPResponse::Kind::stream) {
        envelope.body = crypto::toBytes(restored.bodyBytes().value_or(""));
    }
    try {
        const crypto::Bytes sealedReply = Wire::sealResponse(envelope, match->token, sealed);
        return mcp::HTTPResponse::data(crypto::toString(sealedReply),
                                       {{"Content-Type", std::string(Wire::sealedContentType)},
                                        {"Cache-Control", "no-store"}});
    } catch (const std::exception&) {
        return mcp::HTTPResponse::failure(500, mcp::MCPError::internalError("Could not seal MCP response"));
    }
}

} // namespace vesk::connector
