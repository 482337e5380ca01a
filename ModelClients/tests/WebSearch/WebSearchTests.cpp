#include "ModelClients/WebSearch/AnthropicWebSearchProvider.h"
#include "ModelClients/WebSearch/CachedWebSearch.h"
#include "ModelClients/WebSearch/WebSearchBackend.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vesk::models {
namespace {

using namespace testing;
using kit::AskFailure;
using Failure = ModelServiceFailure;

WebSearchQuery query(std::string text, WebFreshness freshness = WebFreshness::any, std::string language = "en",
                     int count = 5) {
    return WebSearchQuery{std::move(text), count, freshness, std::move(language)};
}

template <class F>
WebAccessErrorCase webFailure(F&& f) {
    try {
        f();
    } catch (const WebAccessError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no WebAccessError";
    return WebAccessErrorCase::emptyPage;
}

TEST(AnthropicWebSearchProvider, BodiesInBothLanguages) {
    EXPECT_EQ(AnthropicWebSearchProvider::body(query("været i Oslo", WebFreshness::day, "no"), "claude-haiku-5-5"),
              std::string(R"({"max_tokens":700,"messages":[{"content":"Søk på nettet og svar på: været i Oslo\n\n)") +
                  R"(Dette må være helt ferskt. Prioriter de nyeste kildene og ta med datoen.","role":"user"}],)"
                  R"("model":"claude-haiku-5-5","output_config":{"effort":"low"},"system":")" +
                  std::string(AnthropicWebSearchProvider::kSystemPrompt) +
                  R"(","tools":[{"max_uses":1,"name":"web_search","type":"web_search_20250305"}]})");
    EXPECT_EQ(AnthropicWebSearchProvider::body(query("rust 2.0", WebFreshness::month, "EN"), "claude-sonnet-5"),
              std::string(R"({"max_tokens":700,"messages":[{"content":"Search the web and answer: rust 2.0",)") +
                  R"("role":"user"}],"model":"claude-sonnet-5","system":")" +
                  std::string(AnthropicWebSearchProvider::kSystemPrompt) +
                  R"(","tools":[{"max_uses":1,"name":"web_search","type":"web_search_20250305"}]})");
    const std::string week = AnthropicWebSearchProvider::body(query("x", WebFreshness::week, "en"), "m");
    EXPECT_NE(week.find("This must be current."), std::string::npos);
}

TEST(AnthropicWebSearchDecoder, ResultsAnswerTextAndLimits) {
    const Date now = Date::fromReferenceSeconds(5);
    const std::string body = R"({"content":[
        {"type":"text","text":"The answer is 42 ."},
        {"type":"web_search_tool_result","content":[
            {"url":"https://WWW.Example.COM/a","title":"A","page_age":"2 days"},
            {"url":"https://WWW.Example.COM/a","title":"duplicate"},
            {"url":"","title":"no url"},
            {"url":"https://other.test/b"}]},
        {"type":"text","text":"  ( see sources ) "},
        {"text":"no type"}]})";
    const WebSearchAnswer answer = AnthropicWebSearchDecoder::decode(body, "q", 5, nullptr, now);
    EXPECT_EQ(answer.query, "q");
    EXPECT_EQ(answer.directAnswer, "The answer is 42. (see sources)");
    ASSERT_EQ(answer.results.size(), 2u);
    EXPECT_EQ(answer.results[0].host, "example.com");
    EXPECT_EQ(answer.results[0].title, "A");
    EXPECT_EQ(answer.results[0].age, "2 days");
    EXPECT_EQ(answer.results[1].title, "");
    EXPECT_EQ(answer.fetchedAt, now);
    EXPECT_FALSE(answer.servedFromCache);
    EXPECT_EQ(AnthropicWebSearchDecoder::decode(body, "q", 0, nullptr, now).results.size(), 1u);

    const auto textOnly = AnthropicWebSearchDecoder::decode(
        R"({"content":[{"type":"text","text":"Only text"},{"type":"web_search_tool_result","content":[]}]})", "q", 5,
        nullptr, now);
    EXPECT_EQ(textOnly.directAnswer, "Only text");
    EXPECT_TRUE(textOnly.results.empty());
}

TEST(AnthropicWebSearchDecoder, Failures) {
    const auto decode = [](std::string_view body) {
        return webFailure([&] { AnthropicWebSearchDecoder::decode(body, "q", 5, nullptr, Date()); });
    };
    EXPECT_EQ(decode("not json"), WebAccessErrorCase::invalidResponse);
    EXPECT_EQ(decode(R"({"content":{}})"), WebAccessErrorCase::invalidResponse);
    EXPECT_EQ(decode(R"({"content":[{"type":"text","text":"  "},{"type":"web_search_tool_result","content":[]}]})"),
              WebAccessErrorCase::invalidResponse);
    EXPECT_EQ(decode(R"({"content":[{"type":"web_search_tool_result","content":{"error_code":"too_many_requests"}}]})"),
              WebAccessErrorCase::rateLimited);
    EXPECT_EQ(decode(R"({"content":[{"type":"text","text":"x"},{"type":"web_search_tool_result","content":{"error_code":"unavailable"}}]})"),
              WebAccessErrorCase::unavailable);
}

struct SearchRelay {
    TestHttpServer server;
    bool relay = true;
    std::optional<std::string> token = "device";

    AnthropicWebSearchProvider provider() {
        AnthropicWebSearchProvider::Configuration configuration;
        configuration.session = loopbackSession();
        configuration.useHostedProxy = [relay = relay] { return relay; };
        const std::string base = server.url("/relay");
        configuration.hostedProxyBaseURL = [base] { return std::optional(url(base)); };
        configuration.hostedProxyToken = [token = token] { return token; };
        configuration.clock = std::make_shared<ManualClock>();
        return AnthropicWebSearchProvider(std::move(configuration));
    }

    Failure failure(const WebSearchQuery& q) {
        try {
            provider().search(q);
        } catch (const Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no ModelServiceFailure";
        return Failure(AskFailure::unknown, Failure::Provider::openAI, Failure::Operation::model,
                       Failure::Phase::preflight, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt);
    }
};

TEST(AnthropicWebSearchProvider, SearchesThroughTheRelay) {
    SearchRelay relay;
    relay.server.setHandler([](TestHttpExchange& exchange) {
        exchange.respond(200, {{"Content-Type", "application/json"}},
                         R"({"content":[{"type":"text","text":"Sunny."}]})");
    });
    const WebSearchAnswer answer = relay.provider().search(query("weather"));
    EXPECT_EQ(answer.directAnswer, "Sunny.");
    const auto received = relay.server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/relay/v1/messages");
    EXPECT_EQ(received[0].header("Authorization"), "Bearer device");
    EXPECT_EQ(received[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(received[0].header("X-Tavren-Lane"), std::nullopt);
}

TEST(AnthropicWebSearchProvider, FailuresByPhase) {
    {
        SearchRelay relay;
        relay.relay = false;
        const auto failure = relay.failure(query("x"));
        EXPECT_EQ(failure.failure(), AskFailure::relayUnavailable);
        EXPECT_EQ(failure.phase(), Failure::Phase::preflight);
        EXPECT_FALSE(failure.usesHostedProxy());
        EXPECT_EQ(failure.operation(), Failure::Operation::webSearch);
    }
    {
        SearchRelay relay;
        relay.token = "";
        const auto failure = relay.failure(query("x"));
        EXPECT_EQ(failure.phase(), Failure::Phase::preflight);
        EXPECT_TRUE(failure.usesHostedProxy());
        EXPECT_TRUE(relay.server.requests().empty());
    }
    {
        SearchRelay relay;
        relay.server.setHandler([](TestHttpExchange& exchange) {
            exchange.respond(503, {{"x-request-id", "req_search"}}, "{}");
        });
        const auto failure = relay.failure(query("x"));
        EXPECT_EQ(failure.failure(), AskFailure::providerUnavailable);
        EXPECT_EQ(failure.phase(), Failure::Phase::response);
        EXPECT_EQ(failure.correlationID(), "req_search");
    }
    {
        SearchRelay relay;
        relay.server.setHandler([](TestHttpExchange& exchange) {
            exchange.respond(200, {},
                             R"({"content":[{"type":"web_search_tool_result","content":{"error_code":"too_many_requests"}}]})");
        });
        const auto failure = relay.failure(query("x"));
        EXPECT_EQ(failure.failure(), AskFailure::rateLimited);
        EXPECT_EQ(failure.phase(), Failure::Phase::stream);
    }
    {
        SearchRelay relay;
        relay.server.setHandler([](TestHttpExchange& exchange) { exchange.respond(200, {}, "[]"); });
        const auto failure = relay.failure(query("x"));
        EXPECT_EQ(failure.failure(), AskFailure::malformedResponse);
        EXPECT_EQ(failure.phase(), Failure::Phase::decode);
        EXPECT_EQ(failure.httpStatus(), 200);
    }
}

/// A backend that counts its searches and answers or fails as told.
class CountingSearch final : public WebSearching {
public:
    std::atomic<int> calls = 0;
    bool fail = false;
    WebSearchAnswer search(const WebSearchQuery& q) override {
        ++calls;
        if (fail) throw WebAccessError(WebAccessErrorCase::unavailable);
        WebSearchAnswer answer;
        answer.query = q.text;
        answer.fetchedAt = Date::fromReferenceSeconds(calls);
        answer.servedFromCache = true; // the cache resets it
        return answer;
    }
};

TEST(CachedWebSearch, KeysExpiryAndFailures) {
    auto backend = std::make_shared<CountingSearch>();
    Date now = Date::fromReferenceSeconds(1000);
    CachedWebSearch cache(backend, [&] { return now; });

    const auto first = cache.search(query("Oslo Weather ", WebFreshness::day));
    EXPECT_FALSE(first.servedFromCache);
    now = now.addingTimeInterval(89);
    const auto second = cache.search(query("  oslo weather", WebFreshness::day));
    EXPECT_TRUE(second.servedFromCache);
    EXPECT_EQ(second.fetchedAt, first.fetchedAt);
    EXPECT_EQ(backend->calls, 1);
    now = now.addingTimeInterval(1);
    EXPECT_FALSE(cache.search(query("oslo weather", WebFreshness::day)).servedFromCache);
    EXPECT_EQ(backend->calls, 2);

    cache.search(query("oslo  weather", WebFreshness::day));
    cache.search(query("oslo weather", WebFreshness::week));
    cache.search(query("oslo weather", WebFreshness::day, "no"));
    cache.search(query("oslo weather", WebFreshness::day, "en", 3));
    EXPECT_EQ(backend->calls, 6);

    backend->fail = true;
    EXPECT_THROW(cache.search(query("fails")), WebAccessError);
    EXPECT_THROW(cache.search(query("fails")), WebAccessError);
    EXPECT_EQ(backend->calls, 8);
}

TEST(CachedWebSearch, CapacityEvictsExpiredThenEarliest) {
    auto backend = std::make_shared<CountingSearch>();
    Date now = Date::fromReferenceSeconds(0);
    CachedWebSearch cache(backend, [&] { return now; });
    for (int i = 0; i < 64; ++i) cache.search(query("month " + std::to_string(i), WebFreshness::month));
    // A day answer expires first, so it is the one evicted.
    cache.search(query("new day", WebFreshness::day));
    EXPECT_EQ(cache.entryCount(), 64u);
    const int calls = backend->calls;
    EXPECT_FALSE(cache.search(query("new day", WebFreshness::day)).servedFromCache);
    EXPECT_TRUE(cache.search(query("month 0", WebFreshness::month)).servedFromCache);
    EXPECT_EQ(backend->calls, calls + 1);
}

TEST(ResolvingWebSearch, FollowsTheLiveBackendName) {
    std::optional<std::string> name;
    int builds = 0;
    auto backend = std::make_shared<CountingSearch>();
    ResolvingWebSearch resolver([&] { return name; },
                                [&](std::string_view n) -> std::shared_ptr<WebSearching> {
                                    ++builds;
                                    return n == "OpenAI" ? backend : nullptr;
                                });
    EXPECT_EQ(webFailure([&] { resolver.search(query("x")); }), WebAccessErrorCase::notConfigured);
    name = "OpenAI";
    resolver.search(query("x"));
    resolver.search(query("y"));
    EXPECT_EQ(builds, 1);
    name = "Unknown";
    EXPECT_EQ(webFailure([&] { resolver.search(query("x")); }), WebAccessErrorCase::notConfigured);
    name = std::nullopt;
    EXPECT_EQ(webFailure([&] { resolver.search(query("x")); }), WebAccessErrorCase::notConfigured);
    name = "OpenAI";
    resolver.search(query("z"));
    EXPECT_EQ(builds, 2); // "Unknown" was built (and gave nothing); "OpenAI" was still the active one
    EXPECT_EQ(backend->calls, 3);
}

TEST(WebSearchBackend, BraveAndUnconfiguredRefuseWithoutSending) {
    TestHttpServer server;
    EXPECT_EQ(webFailure([&] { BraveWebSearchProvider(loopbackSession(), [] {
                                   return std::optional<std::string>("key");
                               }).search(query("x")); }),
              WebAccessErrorCase::notConfigured);
    EXPECT_EQ(webFailure([] { UnconfiguredWebSearch().search(query("x")); }), WebAccessErrorCase::notConfigured);
    EXPECT_EQ(server.connectionCount(), 0u);
    const WebSearchBackend backends(nullptr, loopbackSession());
    EXPECT_EQ(backends.liveBackendName(), std::nullopt);
    EXPECT_EQ(backends.makeLive(), nullptr);
    EXPECT_EQ(backends.make("claude"), nullptr); // names are compared exactly
    EXPECT_NE(dynamic_cast<CachedWebSearch*>(backends.make("Brave Search").get()), nullptr);
}

TEST(WebSearchVocabulary, DescriptionsAndHosts) {
    EXPECT_STREQ(WebAccessError::unsupportedContent("a PDF document").what(),
                 "That page is a PDF document, which cannot be read as text.");
    EXPECT_STREQ(WebAccessError(WebAccessErrorCase::rateLimited).what(),
                 "The search service is rate limiting. Try again shortly.");
    EXPECT_EQ(webFreshnessFromString("Day"), std::nullopt);
    EXPECT_EQ(webFreshnessFromString("any"), WebFreshness::any);
    EXPECT_EQ(WebSearchResult("t", "https://www.News.test/x", "").host, "news.test");
    EXPECT_EQ(WebSearchResult("t", "not a url", "").host, "");
}

} // namespace
} // namespace vesk::models
