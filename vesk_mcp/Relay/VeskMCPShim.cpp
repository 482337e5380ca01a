#include "vesk_mcp/Relay/VeskMCPShim.h"

#include "VeskKit/Services/Connector/ConnectorDiscoveryFile.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vesk::relay::VeskMCPShim {

namespace {

namespace Wire = kit::ConnectorWire;

constexpr std::chrono::seconds kRequestTimeout{30};

crypto::ByteView bytesOf(std::string_view text) { return crypto::asBytes(text); }

void reply(const Output& output, std::string_view frame, std::int64_t code, std::string_view message) {
    if (const auto line = Wire::errorResponse(bytesOf(frame), code, message)) output.writeLine(*line);
}

/// The endpoint, or none when the configuration is unusable.
std::optional<std::string> endpointFromDiscovery() {
    const auto discovery = kit::ConnectorDiscoveryFile::readFromStandardLocation();
    if (!discovery || !discovery->enabled) return std::nullopt;
    return "http://127.0.0.1:" + std::to_string(discovery->port) + std::string(Wire::sealedMCPPath);
}

} // namespace

void Output::writeLine(std::string_view bytes) const {
    std::string line(bytes);
    line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool isAppUnavailable(const platform::HttpError& error) {
    using Case = platform::HttpErrorCase;
    return error.errorCase() == Case::cannotConnect || error.errorCase() == Case::connectionLost;
}

std::optional<std::string> readFrame(kit::ConnectorLineFrameReader& reader, const Output& output) {
    for (;;) {
        kit::ConnectorLineFrameReadResult result;
        try {
            result = reader.next();
        } catch (const std::exception&) {
            return std::nullopt;
        }
        switch (result.kind) {
        case kit::ConnectorLineFrameReadResult::Kind::endOfFile: return std::nullopt;
        case kit::ConnectorLineFrameReadResult::Kind::tooLarge:
            reply(output, "", -32600, Wire::requestTooLargeMessage);
            continue;
        case kit::ConnectorLineFrameReadResult::Kind::frame:
            if (result.frame.empty()) continue;
            return std::move(result.frame);
        }
    }
}

bool forward(const std::string& frame, const std::string& endpoint, const std::string& token,
             platform::HttpClient& http, const Clock& clock, const Output& output) {
    crypto::Bytes sealed;
    try {
        sealed = Wire::sealRequest(bytesOf(frame), token, clock.now());
    } catch (const std::exception&) {
        reply(output, frame, -32603, Wire::transportErrorMessage);
        return true;
    }

    platform::HttpRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.body = crypto::toString(sealed);
    request.setHeader("Accept", std::string(Wire::sealedContentType));
    request.setHeader("Content-Type", std::string(Wire::sealedContentType));
    request.setHeader("MCP-Protocol-Version", std::string(Wire::protocolVersion));
    request.idleTimeout = kRequestTimeout;
    request.totalTimeout = kRequestTimeout;

    platform::HttpResponse response;
    try {
        response = http.data(request);
    } catch (const platform::HttpError& error) {
        if (error.errorCase() == platform::HttpErrorCase::timedOut) {
            reply(output, frame, -32000, Wire::timedOutMessage);
        } else if (isAppUnavailable(error)) {
            reply(output, frame, -32000, Wire::appNotRunningMessage);
        } else {
            reply(output, frame, -32603, Wire::transportErrorMessage);
        }
        return true;
    } catch (const std::exception&) {
        reply(output, frame, -32603, Wire::transportErrorMessage);
        return true;
    }

    kit::ConnectorSealedResponseEnvelope envelope;
    try {
        const auto contentType = response.head.header("Content-Type");
        auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        if (response.head.status != 200 || !contentType ||
            lower(*contentType) != lower(std::string(Wire::sealedContentType)) || response.body.empty()) {
            throw kit::ConnectorWireCryptoError(kit::ConnectorWireCryptoErrorCase::authenticationFailed);
        }
        envelope = Wire::openResponse(bytesOf(response.body), token, sealed);
    } catch (const std::exception&) {
        reply(output, frame, -32000, Wire::invalidConnectionMessage);
        return true;
    }

    if (envelope.statusCode == 202) {
        if (Wire::requestHasID(bytesOf(frame))) {
            reply(output, frame, -32603, emptyResponseMessage);
            return true;
        }
        return false;
    }
    if (envelope.statusCode < 200 || envelope.statusCode > 299) {
        if (const auto error = Wire::safeError(envelope.body)) {
            reply(output, frame, error->code, error->message);
        } else {
            reply(output, frame, -32000, rejectedMessage);
        }
        return envelope.statusCode == 401;
    }
    if (envelope.body.empty()) {
        reply(output, frame, -32603, emptyResponseMessage);
        return true;
    }
    output.writeLine(crypto::toString(envelope.body));
    return false;
}

void run(int input, const Output& output, platform::HttpClient& http, const Clock& clock) {
    kit::ConnectorLineFrameReader reader(input, Wire::maximumRequestBytes);
    auto frame = readFrame(reader, output);
    if (!frame) return;

    const char* tokenValue = std::getenv(std::string(tokenVariable).c_str());
    const std::string token = tokenValue != nullptr ? tokenValue : "";
    const auto endpoint = Wire::isValidBearerToken(token) ? endpointFromDiscovery() : std::nullopt;
    if (!endpoint) {
        reply(output, *frame, -32000, Wire::appNotRunningMessage);
        return;
    }
    for (;;) {
        if (forward(*frame, *endpoint, token, http, clock, output)) return;
        frame = readFrame(reader, output);
        if (!frame) return;
    }
}

} // namespace vesk::relay::VeskMCPShim
