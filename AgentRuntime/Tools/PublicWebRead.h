#pragma once
// The web tools as the registry sees them. The web access subsystem builds
// their searches and page reads; here stand only the two tool types the
// registry recognises, the prepared-read values they hand back, and the
// public web address check their inputs pass.

#include "AgentRuntime/Tools/AgentTool.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// A public web read whose result has been fetched and awaits publishing.
struct FetchedPublicWebRead {
    /// Gives the tool's receipt; may fail. Safe to call from any thread.
    std::function<ToolExecutionReceipt()> publish;
};

/// A public web read that has passed the tool's checks and not run yet.
struct PreparedPublicWebRead {
    /// Runs the read; may fail. Safe to call from any thread.
    std::function<FetchedPublicWebRead()> fetch;
};

/// "search_web". The registry recognises it by type, whatever name it is
/// registered under.
class SearchWebTool : public CatalogueTool {
public:
    /// Checks web access and the input ("query" of 1-300 characters, optional
    /// "freshness" and "language"); throws ToolError badInput or a web-access
    /// denial.
    virtual PreparedPublicWebRead preparePublicRead(std::string_view inputJSON) const = 0;

protected:
    SearchWebTool() : CatalogueTool("search_web") {}
};

/// "read_web_pages". Recognised by type like the search tool.
class ReadWebPagesTool : public CatalogueTool {
public:
    /// Checks web access and the input ("urls", optional "focus"), each
    /// address through `WebURL::publicWebURL`; with `reserveCharacters`
    /// reserves the session's page allowance for the read.
    virtual PreparedPublicWebRead preparePublicRead(std::string_view inputJSON, bool reserveCharacters) const = 0;

protected:
    ReadWebPagesTool() : CatalogueTool("read_web_pages") {}
};

/// A web address the tools may read.
struct WebURL {
    /// The address as written, after trimming.
    std::string absoluteString;

    bool operator==(const WebURL&) const = default;

    /// The trimmed text as an address when it has at most 2,000 characters,
    /// parses with scheme "http" or "https" (any case), has no user name or
    /// password, no port other than 80 or 443, and a host that passes
    /// `isPublicHost`. Nothing otherwise; never fails.
    static std::optional<WebURL> publicWebURL(std::string_view text);

    /// A non-empty host that names a machine on the public internet: not
    /// "localhost" or a name under it, not a bare name without a dot, not a
    /// name under ".local", ".internal", ".lan" or ".home.arpa", and not an
    /// IP literal of a loopback, private, link-local, shared, unspecified,
    /// multicast or reserved range.
    static bool isPublicHost(std::string_view host);
};

} // namespace vesk::agent
