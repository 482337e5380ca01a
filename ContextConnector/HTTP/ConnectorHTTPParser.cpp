#include "ContextConnector/HTTP/ConnectorHTTPParser.h"

#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

namespace vesk::connector::ConnectorHTTPParser {

namespace {

ParseResult rejected(int status, std::string message) {
    ParseResult result;
    result.kind = ParseResult::Kind::rejected;
    result.statusCode = status;
    result.message = std::move(message);
    return result;
}

ParseResult incomplete() { return ParseResult{}; }

std::vector<std::string_view> splitLines(std::string_view block) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = block.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(block.substr(start));
            return lines;
        }
        lines.push_back(block.substr(start, end - start));
        start = end + 2;
    }
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool containsWhitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = text::decodeScalar(text, i);
        if (text::isWhitespaceOrNewline(decoded.scalar)) return true;
        i += decoded.length;
    }
    return false;
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

/// A base-10 integer with an optional sign, in the 64-bit range.
std::optional<std::int64_t> parseLength(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || (text.size() > 1 && text.front() == '-' && text[1] == '+')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string pathOf(std::string_view target) {
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('?', start);
        if (end == std::string_view::npos) end = target.size();
        if (end > start) return std::string(target.substr(start, end - start));
        start = end + 1;
    }
    return std::string(target);
}

} // namespace

ParseResult parse(std::string_view buffer) {
    if (buffer.size() > maxBufferedBytes) return rejected(413, "Request body too large");
    const std::size_t blank = buffer.find("\r\n\r\n");
    if (blank == std::string_view::npos) {
        if (buffer.size() > maxHeaderBytes) return rejected(431, "Request headers too large");
        return incomplete();
    }
    if (blank > maxHeaderBytes) return rejected(400, "Malformed HTTP request");
    const std::string_view block = buffer.substr(0, blank);
    if (!text::isValidUTF8(block)) return rejected(400, "Malformed HTTP request");

    const std::vector<std::string_view> lines = splitLines(block);
    const std::vector<std::string_view> requestLine = words(lines.front());
    if (requestLine.size() != 3 || !requestLine[2].starts_with("HTTP/1.")) {
        return rejected(400, "Malformed HTTP request");
    }

    mcp::HTTPRequest request;
    request.method = std::string(requestLine[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) return rejected(400, "Malformed HTTP header");
        const std::string name = text::trimmingWhitespace(lines[i].substr(0, colon));
        if (name.empty() || containsWhitespace(name)) return rejected(400, "Malformed HTTP header");
        const std::string key = lowercased(name);
        if (request.headers.contains(key)) return rejected(400, "Duplicate HTTP header");
        request.headers.emplace(key, text::trimmingWhitespace(lines[i].substr(colon + 1)));
    }
    if (request.headers.contains("transfer-encoding")) return rejected(400, "Unsupported transfer encoding");

    std::int64_t length = 0;
    if (const auto declared = request.header("content-length")) {
        const auto parsed = parseLength(*declared);
        if (!parsed || *parsed < 0) return rejected(400, "Invalid Content-Length");
        length = *parsed;
    }
    const std::string path = pathOf(requestLine[1]);
    const std::size_t limit = path == kit::ConnectorWire::sealedMCPPath ? kit::ConnectorWire::maximumSealedRequestBytes
                                                                       : kit::ConnectorWire::maximumRequestBytes;
    if (static_cast<std::uint64_t>(length) > limit) return rejected(413, "Request body too large");
    const std::size_t total = blank + 4 + static_cast<std::size_t>(length);
    if (buffer.size() < total) return incomplete();
    if (buffer.size() > total) return rejected(400, "HTTP pipelining is not supported");

    if (length > 0) request.body = std::string(buffer.substr(blank + 4, static_cast<std::size_t>(length)));
    request.path = path;
    ParseResult result;
    result.kind = ParseResult::Kind::request;
    result.request = std::move(request);
    return result;
}

} // namespace vesk::connector::ConnectorHTTPParser
