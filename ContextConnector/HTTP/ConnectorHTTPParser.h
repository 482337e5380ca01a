#pragma once

#include "ContextConnector/MCP/MCPHTTP.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::connector {

/// A strict parser for the narrow HTTP/1.1 the loopback connector accepts:
/// one request line, unique header names, a body whose length is given by
/// Content-Length (no transfer coding), nothing after the body. Every limit
/// is a fixed byte count. Pure: the listener calls it on the whole buffer
/// after every read.
namespace ConnectorHTTPParser {

inline constexpr std::size_t maxHeaderBytes = 16'384;
/// The header limit, the blank line and the largest sealed body.
inline constexpr std::size_t maxBufferedBytes = 81'952;

struct ParseResult {
    enum class Kind { request, rejected, incomplete };
    Kind kind = Kind::incomplete;
    mcp::HTTPRequest request;
    int statusCode = 0;
    std::string message;

    bool operator==(const ParseResult&) const = default;
};

/// The bytes received so far -> a request (header names lower-cased, values
/// trimmed; the path is the target up to any query), a refusal with its
/// status and message, or `incomplete`.
ParseResult parse(std::string_view buffer);

} // namespace ConnectorHTTPParser

} // namespace vesk::connector
