#include "Platform/Http/CurlHttpClient.h"

#include "Platform/Http/URL.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>

namespace vesk::platform {

namespace {

using Clock = std::chrono::steady_clock;

void ensureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

/// A multi handle with one easy handle in it; removed and freed together.
class Multi {
public:
    explicit Multi(CURL* easy) : multi_(curl_multi_init()), easy_(easy) {
        if (multi_ == nullptr || curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            if (multi_ != nullptr) curl_multi_cleanup(multi_);
            throw HttpError(HttpError::Case::transportFailed, "The transfer could not be set up.");
        }
    }
    ~Multi() {
        curl_multi_remove_handle(multi_, easy_);
        curl_multi_cleanup(multi_);
    }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;

    CURLM* get() const noexcept { return multi_; }

private:
    CURLM* multi_;
    CURL* easy_;
};

void append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
}

bool hasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

HttpError::Case caseOf(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpError::Case::invalidRequest;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HttpError::Case::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Case::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
        return HttpError::Case::secureConnectionFailed;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return HttpError::Case::connectionLost;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpError::Case::bodyTooLarge;
    default:
        return HttpError::Case::transportFailed;
    }
}

/// Everything the C callbacks touch during one exchange. Nothing thrown by
/// the caller's handlers crosses libcurl: it is kept in `error` and the
/// transfer is aborted.
struct Exchange {
    CURL* easy = nullptr;
    const CancellationToken* cancel = nullptr;
    bool cancelled = false;
    const HttpClient::HeadHandler* onHead = nullptr;
    const HttpClient::BodyHandler* onBody = nullptr;

    int status = 0;
    HttpHeaders headers;
    bool headDelivered = false;
    HttpResponseHead head;
    std::exception_ptr error;

    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastUploaded = 0;
    curl_off_t lastDownloaded = 0;

    void touch() { lastActivity = Clock::now(); }

    /// Nothing more reaches the caller's handlers once the exchange is
    /// cancelled, even from bytes that arrived in the same read.
    bool stopIfCancelled() {
        if (cancel->isCancelled()) cancelled = true;
        return cancelled;
    }

    std::optional<std::uint64_t> announcedLength() const {
        // A length beside a transfer coding means nothing (the coding frames
        // the body), and more than one differing length is no announcement.
        if (headerValue(headers, "Transfer-Encoding")) return std::nullopt;
        std::optional<std::uint64_t> length;
        for (const auto& [name, value] : headers) {
            if (name.size() != 14 || !std::ranges::equal(name, std::string_view("content-length"), [](char a, char b) {
                    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                })) {
                continue;
            }
            std::uint64_t parsed = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
            if (length && *length != parsed) return std::nullopt;
            length = parsed;
        }
        return length;
    }

    /// Hands the final head to the caller once. False when the caller's
    /// handler threw.
    bool deliverHead() {
        if (headDelivered) return error == nullptr;
        headDelivered = true;
        head.status = status;
        head.headers = headers;
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
            head.effectiveURL = effective;
        }
        head.contentLength = announcedLength();
        try {
            if (onHead != nullptr && *onHead) (*onHead)(head);
        } catch (...) {
            error = std::current_exception();
            return false;
        }
        return true;
    }

    static std::size_t headerCallback(char* buffer, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<Exchange*>(context);
        const std::size_t length = size * count;
        self.touch();
        if (self.stopIfCancelled()) return 0;
        if (self.headDelivered) return length; // trailers of a chunked body
        std::string_view line(buffer, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

        if (line.starts_with("HTTP/")) {
            // A new head: an interim 1xx one is followed by the final one.
            self.headers.clear();
            self.status = 0;
            const std::size_t space = line.find(' ');
            if (space != std::string_view::npos && line.size() >= space + 4) {
                int status = 0;
                auto digits = line.substr(space + 1, 3);
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
                if (ec == std::errc{} && end == digits.data() + digits.size()) self.status = status;
            }
            return length;
        }
        if (line.empty()) {
            if (self.status >= 200 && !self.deliverHead()) return 0;
            return length;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !self.headers.empty()) {
            // An obsolete folded continuation of the previous field.
            self.headers.back().second.append(" ").append(trimmedSpaces(line));
            return length;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            self.headers.emplace_back(std::string(line.substr(0, colon)),
                                      std::string(trimmedSpaces(line.substr(colon + 1))));
        }
        return length;
    }

    static std::size_t writeCallback(char* buffer, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<Exchange*>(context);
        const std::size_t length = size * count;
        self.touch();
        if (self.stopIfCancelled()) return 0;
        if (!self.headDelivered && !self.deliverHead()) return 0;
        if (self.error) return 0;
        try {
            if (self.onBody != nullptr && *self.onBody) (*self.onBody)(std::string_view(buffer, length));
        } catch (...) {
            self.error = std::current_exception();
            return 0;
        }
        return length;
    }

    static int progressCallback(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto& self = *static_cast<Exchange*>(context);
        if (downloaded != self.lastDownloaded || uploaded != self.lastUploaded) {
            self.lastDownloaded = downloaded;
            self.lastUploaded = uploaded;
            self.touch();
        }
        return 0;
    }
};

template <class T>
void setOption(CURL* easy, CURLoption option, T value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
        throw HttpError(HttpError::Case::transportFailed, "The transfer could not be configured.");
    }
}

} // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Configuration{}) {}

CurlHttpClient::CurlHttpClient(Configuration configuration) : configuration_(std::move(configuration)) {
    ensureGlobalInit();
}

HttpResponseHead CurlHttpClient::send(const HttpRequest& request, const HeadHandler& onHead,
                                      const BodyHandler& onBody, const CancellationToken& cancel) {
    cancel.throwIfCancelled();
    const auto url = URL::parse(request.url);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        throw HttpError(HttpError::Case::invalidRequest, "The URL is not an absolute http or https URL.");
    }
    if (request.method.empty() || hasLineBreakOrNul(request.method) ||
        request.method.find_first_of(" \t") != std::string::npos) {
        throw HttpError(HttpError::Case::invalidRequest, "The request method is not a token.");
    }

    Easy easy(curl_easy_init());
    if (!easy) throw HttpError(HttpError::Case::transportFailed, "The transfer could not be created.");
    CURL* e = easy.get();
    Exchange exchange;
    exchange.easy = e;
    exchange.cancel = &cancel;
    exchange.onHead = &onHead;
    exchange.onBody = &onBody;

    setOption(e, CURLOPT_URL, request.url.c_str());
    setOption(e, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(e, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(e, CURLOPT_NOSIGNAL, 1L);
    setOption(e, CURLOPT_HEADERFUNCTION, &Exchange::headerCallback);
    setOption(e, CURLOPT_HEADERDATA, &exchange);
    setOption(e, CURLOPT_WRITEFUNCTION, &Exchange::writeCallback);
    setOption(e, CURLOPT_WRITEDATA, &exchange);
    setOption(e, CURLOPT_XFERINFOFUNCTION, &Exchange::progressCallback);
    setOption(e, CURLOPT_XFERINFODATA, &exchange);
    setOption(e, CURLOPT_NOPROGRESS, 0L);
    // One connection per exchange: nothing of one request (a half-read
    // answer, a connection to a host mapped elsewhere) carries into another.
    setOption(e, CURLOPT_FORBID_REUSE, 1L);
    if (request.totalTimeout) {
        setOption(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, request.totalTimeout->count())));
    }
    if (!configuration_.useEnvironmentProxy) {
        setOption(e, CURLOPT_PROXY, "");
        setOption(e, CURLOPT_NOPROXY, "*");
    }
    if (configuration_.trustedCertificatesPem) {
        curl_blob blob{};
        blob.data = const_cast<char*>(configuration_.trustedCertificatesPem->data());
        blob.len = configuration_.trustedCertificatesPem->size();
        blob.flags = CURL_BLOB_COPY;
        setOption(e, CURLOPT_CAINFO_BLOB, &blob);
        setOption(e, CURLOPT_CAINFO, static_cast<char*>(nullptr));
        setOption(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    Slist connectTo;
    for (const auto& mapping : configuration_.connectTo) append(connectTo, mapping);
    if (connectTo) setOption(e, CURLOPT_CONNECT_TO, connectTo.get());

    Slist headers;
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || hasLineBreakOrNul(name) || name.find(':') != std::string::npos ||
            hasLineBreakOrNul(value)) {
            throw HttpError(HttpError::Case::invalidRequest, "A header field holds a line break or a bad name.");
        }
        if (headerValue({{name, value}}, "Content-Type")) hasContentType = true;
        // "Name;" is libcurl's way of sending a field with an empty value.
        append(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip, and no form type made up for a
    // body the caller did not label.
    append(headers, "Expect:");
    if (request.body && !hasContentType) append(headers, "Content-Type:");
    setOption(e, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == "GET" && !request.body) {
        setOption(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD" && !request.body) {
        setOption(e, CURLOPT_NOBODY, 1L);
    } else {
        if (request.body || request.method == "POST") {
            // libcurl reads the body from the request while sending: it must
            // point into the caller's request, never into a temporary.
            static const char kEmpty[] = "";
            const char* body = request.body ? request.body->data() : kEmpty;
            const std::size_t size = request.body ? request.body->size() : 0;
            setOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            setOption(e, CURLOPT_POSTFIELDS, body);
        }
        if (request.method != "POST") setOption(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    Multi multi(e);
    bool cancelled = false;
    bool idleExpired = false;
    {
        CURLM* m = multi.get();
        CancellationRegistration wake = cancel.onCancel([m] { curl_multi_wakeup(m); });
        exchange.touch();
        for (;;) {
            if (cancel.isCancelled()) {
                cancelled = true;
                break;
            }
            int running = 0;
            if (curl_multi_perform(m, &running) != CURLM_OK) {
                throw HttpError(HttpError::Case::transportFailed, "The transfer failed.");
            }
            if (running == 0) break;
            int waitMs = 1000;
            if (request.idleTimeout) {
                const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.lastActivity);
                const auto left = *request.idleTimeout - silent;
                if (left <= std::chrono::milliseconds::zero()) {
                    idleExpired = true;
                    break;
                }
                waitMs = static_cast<int>(std::min<std::int64_t>(left.count(), waitMs));
            }
            if (curl_multi_poll(m, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
                throw HttpError(HttpError::Case::transportFailed, "The transfer could not wait for the network.");
            }
        }
    }

    if (cancelled || exchange.cancelled) throw CancellationError();
    if (exchange.error) std::rethrow_exception(exchange.error);
    if (idleExpired) throw HttpError(HttpError::Case::timedOut, "The server sent nothing within the time-out.");

    CURLcode result = CURLE_OK;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result != CURLE_OK) {
        throw HttpError(caseOf(result), curl_easy_strerror(result), static_cast<int>(result));
    }
    if (!exchange.headDelivered) {
        if (exchange.status < 200) {
            throw HttpError(HttpError::Case::connectionLost, "The server sent no answer.");
        }
        if (!exchange.deliverHead()) std::rethrow_exception(exchange.error);
    }
    return exchange.head;
}

} // namespace vesk::platform
