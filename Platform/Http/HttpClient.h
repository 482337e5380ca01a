#pragma once

#include "Base/Concurrency/Cancellation.h"
#include "Base/Core/Error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::platform {

/// Header fields in the order they are sent or were received. Names keep
/// their case; lookups ignore it.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// The value of the first field called `name` (ASCII case ignored).
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

/// One request. The client follows no redirect, keeps and sends no cookies,
/// uses no cache and adds no credentials of its own.
struct HttpRequest {
    /// An absolute "http" or "https" URL.
    std::string url;
    std::string method = "GET";
    HttpHeaders headers;
    /// Sent as it is; none sends no body (a POST without one sends an empty
    /// body). No Content-Type is added: set the header.
    std::optional<std::string> body;
    /// The longest silence allowed: while connecting, while waiting for the
    /// answer and between any two pieces of it. The time-out of the other
    /// platform's requests is of this kind. None waits for ever.
    std::optional<std::chrono::milliseconds> idleTimeout;
    /// The longest the whole exchange may take; none for no limit.
    std::optional<std::chrono::milliseconds> totalTimeout;

    /// Replaces every field called `name` (case ignored) with one new field.
    void setHeader(std::string_view name, std::string value);
};

/// The head of an answer: what arrives before its body.
struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers;
    /// The URL of the answer. Redirects are never followed, so it is the
    /// request's URL as the client sent it.
    std::string effectiveURL;
    /// The length the answer announced (Content-Length), if any.
    std::optional<std::uint64_t> contentLength;

    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
};

/// A whole answer.
struct HttpResponse {
    HttpResponseHead head;
    std::string body;
};

/// The cases of HttpError.
enum class HttpErrorCase {
    /// The URL is not an absolute http(s) URL, or a header holds a line
    /// break or a NUL.
    invalidRequest,
    /// The host could not be resolved or reached.
    cannotConnect,
    /// An idle or total time-out ran out.
    timedOut,
    /// TLS could not be set up or the server's certificate was not trusted.
    secureConnectionFailed,
    /// The connection broke or ended before the answer was complete (a
    /// truncated body, a reset, no answer at all).
    connectionLost,
    /// The body is longer than the caller's bound.
    bodyTooLarge,
    /// Any other failure of the transfer.
    transportFailed,
};

inline constexpr std::pair<HttpErrorCase, std::string_view> kHttpErrorCaseRaw[] = {
    {HttpErrorCase::invalidRequest, "invalid_request"},
    {HttpErrorCase::cannotConnect, "cannot_connect"},
    {HttpErrorCase::timedOut, "timed_out"},
    {HttpErrorCase::secureConnectionFailed, "secure_connection_failed"},
    {HttpErrorCase::connectionLost, "connection_lost"},
    {HttpErrorCase::bodyTooLarge, "body_too_large"},
    {HttpErrorCase::transportFailed, "transport_failed"},
};

constexpr std::string_view toString(HttpErrorCase errorCase) { return rawCode(kHttpErrorCaseRaw, errorCase); }

/// Failures of an exchange. Cancellation is not an HttpError: it throws
/// vesk::CancellationError.
class HttpError : public CaseError<HttpErrorCase> {
public:
    HttpError(Case errorCase, const std::string& message, int curlCode = 0)
        : CaseError(errorCase, message), curlCode_(curlCode) {}

    /// The libcurl result code behind the failure (0 when none).
    int curlCode() const noexcept { return curlCode_; }

private:
    int curlCode_;
};

/// An HTTP client: the platform's URL session.
///
/// Every operation blocks the calling thread until the exchange ends, and
/// honours `cancel`: cancelling it aborts the transfer promptly and the call
/// throws vesk::CancellationError. Callbacks run on the calling thread; an
/// exception thrown by a callback aborts the transfer and leaves the call
/// unchanged (nothing is thrown through the transport's C code). Safe to use
/// from several threads at once.
class HttpClient {
public:
    /// A bound for whole bodies read by `data` when the caller sets none.
    static constexpr std::size_t kDefaultMaxBodyBytes = 32 * 1024 * 1024;
    /// The longest line `lines` delivers when the caller sets no bound.
    static constexpr std::size_t kDefaultMaxLineBytes = 1024 * 1024;

    using HeadHandler = std::function<void(const HttpResponseHead&)>;
    using BodyHandler = std::function<void(std::string_view chunk)>;
    using LineHandler = std::function<void(std::string_view line)>;

    virtual ~HttpClient() = default;

    /// Sends `request`. `onHead` runs once, when the final head has arrived
    /// (interim 1xx heads are skipped), before any body; `onBody` then runs
    /// for each piece of the body as it arrives. Returns the head. Throws
    /// HttpError when the exchange fails, also after the head has been
    /// delivered (a truncated body is "connection_lost").
    virtual HttpResponseHead send(const HttpRequest& request, const HeadHandler& onHead, const BodyHandler& onBody,
                                  const CancellationToken& cancel = CancellationToken::current()) = 0;

    /// The whole answer. A body that announces, or reaches, more than
    /// `maxBodyBytes` bytes aborts the exchange with "body_too_large".
    HttpResponse data(const HttpRequest& request, std::size_t maxBodyBytes = kDefaultMaxBodyBytes,
                      const CancellationToken& cancel = CancellationToken::current());

    /// The body as lines while it arrives. A line ends at LF, CR or CR LF
    /// (the forms that server-sent events allow); the end is not part of the
    /// line, empty lines are delivered, and text after the last line end is
    /// delivered as a last line when the body ends. A line longer than
    /// `maxLineBytes` aborts with "body_too_large". Returns the head.
    HttpResponseHead lines(const HttpRequest& request, const HeadHandler& onHead, const LineHandler& onLine,
                           std::size_t maxLineBytes = kDefaultMaxLineBytes,
                           const CancellationToken& cancel = CancellationToken::current());
};

/// Splits a byte stream into lines as `HttpClient::lines` does; fed piece by
/// piece, it keeps a CR LF pair together across pieces.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLineBytes = HttpClient::kDefaultMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    /// Calls `onLine` for each line completed by `chunk`. Throws HttpError
    /// "body_too_large" when a line outgrows the bound.
    void feed(std::string_view chunk, const HttpClient::LineHandler& onLine);
    /// Delivers the text after the last line end, if any.
    void finish(const HttpClient::LineHandler& onLine);

private:
    std::size_t maxLineBytes_;
    std::string pending_;
    bool afterCR_ = false;
};

} // namespace vesk::platform
