#include "Platform/Http/HttpClient.h"

#include <algorithm>

namespace vesk::platform {

namespace {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringASCIICase(key, name)) return value;
    }
    return std::nullopt;
}

void HttpRequest::setHeader(std::string_view name, std::string value) {
    std::erase_if(headers, [&](const auto& field) { return equalsIgnoringASCIICase(field.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

HttpResponse HttpClient::data(const HttpRequest& request, std::size_t maxBodyBytes, const CancellationToken& cancel) {
    HttpResponse response;
    auto tooLarge = [&] {
        return HttpError(HttpError::Case::bodyTooLarge,
                         "The answer is longer than " + std::to_string(maxBodyBytes) + " bytes.");
    };
    response.head = send(
        request,
        [&](const HttpResponseHead& head) {
            if (head.contentLength && *head.contentLength > maxBodyBytes) throw tooLarge();
        },
        [&](std::string_view chunk) {
            if (chunk.size() > maxBodyBytes - response.body.size()) throw tooLarge();
            response.body.append(chunk);
        },
        cancel);
    return response;
}

HttpResponseHead HttpClient::lines(const HttpRequest& request, const HeadHandler& onHead, const LineHandler& onLine,
                                   std::size_t maxLineBytes, const CancellationToken& cancel) {
    LineSplitter splitter(maxLineBytes);
    HttpResponseHead head = send(
        request, onHead, [&](std::string_view chunk) { splitter.feed(chunk, onLine); }, cancel);
    splitter.finish(onLine);
    return head;
}

void LineSplitter::feed(std::string_view chunk, const HttpClient::LineHandler& onLine) {
    for (char c : chunk) {
        if (afterCR_) {
            afterCR_ = false;
            if (c == '\n') continue; // the LF of a CR LF pair
        }
        if (c == '\r' || c == '\n') {
            afterCR_ = c == '\r';
            std::string line = std::move(pending_);
            pending_.clear();
            onLine(line);
            continue;
        }
        if (pending_.size() >= maxLineBytes_) {
            throw HttpError(HttpError::Case::bodyTooLarge,
                            "A line of the answer is longer than " + std::to_string(maxLineBytes_) + " bytes.");
        }
        pending_.push_back(c);
    }
}

void LineSplitter::finish(const HttpClient::LineHandler& onLine) {
    if (!pending_.empty()) {
        std::string line = std::move(pending_);
        pending_.clear();
        onLine(line);
    }
}

} // namespace vesk::platform
