#pragma once

#include "Base/Time/Clock.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Connector/ConnectorLineFrameReader.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::relay {

/// The stdio relay: reads newline-delimited JSON-RPC messages from standard
/// input, seals each with the client's connector token, posts it to the
/// application's loopback connector, opens the sealed answer and writes it
/// to standard output as one line. Every failure on the way answers the
/// message in hand with one JSON-RPC error line. It writes nothing to
/// standard error, keeps no files and never starts the application.
///
/// One message is in flight at a time; the next line is read only after the
/// previous one is settled.
namespace VeskMCPShim {

inline constexpr std::string_view tokenVariable = "VESK_CONNECTOR_TOKEN";
inline constexpr std::string_view emptyResponseMessage = "Tavren returned an empty response.";
inline constexpr std::string_view rejectedMessage = "Tavren rejected the connector request.";

/// Where the relay's bytes go; standard output in the program.
struct Output {
    int fd = 1;
    /// Writes the bytes and one line feed in one write; errors are ignored
    /// (a client that closed its end gets nothing more).
    void writeLine(std::string_view bytes) const;
};

/// The main loop over `input` (standard input) until the end of input or a
/// stop. Reads its configuration only once the first frame has arrived.
void run(int input, const Output& output, platform::HttpClient& http, const Clock& clock);

/// The next non-empty frame, or none at the end of input (or a read error).
/// An overlong line is answered with the -32600 reply (id null) and skipped.
std::optional<std::string> readFrame(kit::ConnectorLineFrameReader& reader, const Output& output);

/// Sends one frame; writes zero or one line; true when the relay must stop.
bool forward(const std::string& frame, const std::string& endpoint, const std::string& token,
             platform::HttpClient& http, const Clock& clock, const Output& output);

/// True for the failures that mean nothing is listening.
bool isAppUnavailable(const platform::HttpError& error);

} // namespace VeskMCPShim

} // namespace vesk::relay
