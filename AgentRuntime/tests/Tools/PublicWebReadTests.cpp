// Independent public web reads through the registry: the keys of search and
// page calls, preparation by the tool's type, and the public address check.

#include "AgentRuntime/Tools/PublicWebRead.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolRegistry.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

/// The web tools with scripted preparation.
class FakeSearchWebTool final : public SearchWebTool {
public:
    std::string execute(std::string_view, const std::optional<UserGestureToken>&) const override { return "searched"; }
    PreparedPublicWebRead preparePublicRead(std::string_view inputJSON) const override {
        const std::string input(inputJSON);
        return {[input] { return FetchedPublicWebRead{[input] { return ToolExecutionReceipt("search " + input); }}; }};
    }
};

class FakeReadWebPagesTool final : public ReadWebPagesTool {
public:
    std::string execute(std::string_view, const std::optional<UserGestureToken>&) const override { return "read"; }
    PreparedPublicWebRead preparePublicRead(std::string_view inputJSON, bool reserveCharacters) const override {
        if (inputJSON == "bad") throw ToolError::badInput("urls must hold 1-3 addresses");
        reserved = reserveCharacters;
        return {[] { return FetchedPublicWebRead{[] { return ToolExecutionReceipt("pages"); }}; }};
    }
    mutable std::optional<bool> reserved;
};

/// A read tool of another type registered under the search tool's name.
class ImpostorTool final : public CatalogueTool {
public:
    ImpostorTool() : CatalogueTool("search_web") {}
    std::string execute(std::string_view, const std::optional<UserGestureToken>&) const override { return "x"; }
};

class PublicWebReadTest : public ::testing::Test {
protected:
    PublicWebReadTest() {
        registry.registerTool(search);
        registry.registerTool(pages);
    }
    std::optional<std::string> key(std::string_view name, std::string_view input) const {
        return registry.independentPublicReadKey(name, input, known);
    }

    ToolRegistry registry{[](const kit::AuditLogEntry&) { ADD_FAILURE() << "audited"; }};
    std::shared_ptr<FakeSearchWebTool> search = std::make_shared<FakeSearchWebTool>();
    std::shared_ptr<FakeReadWebPagesTool> pages = std::make_shared<FakeReadWebPagesTool>();
    std::set<std::string> known{"https://example.com/a?b=1", "http://10.0.0.1/"};
};

TEST_F(PublicWebReadTest, SearchKeysAreTheLowerCasedTrimmedQuery) {
    const std::string q300(300, 'q');
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"query":"  Oslo Weather \n"})", "search:oslo weather"},
             {R"({"query":"Oslo Weather","freshness":"week","language":"no"})", "search:oslo weather"},
             {R"({"query":")" + q300 + R"("})", "search:" + q300},
             {R"({"query":")" + q300 + R"(q"})", std::nullopt},
             {R"({"query":"Oslo","freshness":7})", std::nullopt},
             {R"({"query":"Oslo","language":null})", std::nullopt},
             {R"({"query":"Oslo","count":5})", std::nullopt},
             {R"({"query":"   "})", std::nullopt},
             {R"({"query":""})", std::nullopt},
             {R"({"freshness":"day"})", std::nullopt},
             {R"(["Oslo"])", std::nullopt},
             {"not json", std::nullopt},
         }) {
        EXPECT_EQ(key("search_web", c.input), c.expected) << c.input;
    }
}

TEST_F(PublicWebReadTest, PageKeysNeedOneKnownPublicAddress) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"urls":[" https://example.com/a?b=1 "],"focus":"prices"})", "page:https://example.com/a?b=1"},
             {R"({"urls":["https://example.com/other"]})", std::nullopt},
             {R"({"urls":["https://example.com/a?b=1","https://example.com/a?b=1"]})", std::nullopt},
             {R"({"urls":[]})", std::nullopt},
             {R"({"urls":["http://10.0.0.1/"]})", std::nullopt},
             {R"({"urls":["https://example.com/a?b=1"],"focus":3})", std::nullopt},
             {R"({"urls":["https://example.com/a?b=1"],"depth":1})", std::nullopt},
             {R"({"urls":"https://example.com/a?b=1"})", std::nullopt},
         }) {
        EXPECT_EQ(key("read_web_pages", c.input), c.expected) << c.input;
    }
}

TEST_F(PublicWebReadTest, OnlyTheWebToolTypesOfTierReadQualify) {
    EXPECT_FALSE(key("unknown", R"({"query":"Oslo"})"));
    ToolRegistry other([](const kit::AuditLogEntry&) {});
    other.registerTool(std::make_shared<ImpostorTool>());
    EXPECT_FALSE(other.independentPublicReadKey("search_web", R"({"query":"Oslo"})", {}));
    try {
        other.prepareIndependentPublicRead("search_web", R"({"query":"Oslo"})");
        ADD_FAILURE() << "prepared";
    } catch (const ToolError& error) {
        EXPECT_STREQ(error.what(), "Unknown tool: search_web");
    }
    EXPECT_THROW(registry.prepareIndependentPublicRead("nothing", "{}"), ToolError);
}

TEST_F(PublicWebReadTest, PreparationGoesToTheToolByTypeWithTheAllowanceReserved) {
    const auto searchRead = registry.prepareIndependentPublicRead("search_web", R"({"query":"Oslo"})");
    EXPECT_EQ(searchRead.fetch().publish().output, R"(search {"query":"Oslo"})");

    const auto pageRead = registry.prepareIndependentPublicRead("read_web_pages", R"({"urls":["https://a.example"]})");
    EXPECT_EQ(pages->reserved, true);
    EXPECT_EQ(pageRead.fetch().publish().output, "pages");

    try {
        registry.prepareIndependentPublicRead("read_web_pages", "bad");
        ADD_FAILURE() << "prepared";
    } catch (const ToolError& error) {
        EXPECT_STREQ(error.what(), "Bad tool input: urls must hold 1-3 addresses");
    }
}

TEST(WebURL, PublicAddressesOnly) {
    for (const char* text : {"https://example.com", "HTTP://Example.COM:80/x", "https://example.com:443/a#f",
                             "https://93.184.216.34/", "https://[2606:4700::1111]/"}) {
        EXPECT_TRUE(WebURL::publicWebURL(text)) << text;
    }
    const std::string tooLong = "https://example.com/" + std::string(1981, 'a');
    for (const std::string text :
         {std::string("ftp://example.com"), std::string("https://user:pw@example.com"), std::string("https://example.com:8080"),
          std::string("https://localhost/"), std::string("http://printer/"), std::string("http://nas.local/"),
          std::string("http://127.0.0.1/"), std::string("http://192.168.1.1/"), std::string("http://172.20.0.1/"),
          std::string("http://169.254.169.254/"), std::string("http://[::1]/"), std::string("http://[fd00::1]/"),
          std::string("http://[::ffff:10.0.0.1]/"), std::string("example.com"), std::string(""), tooLong}) {
        EXPECT_FALSE(WebURL::publicWebURL(text)) << text;
    }
    EXPECT_TRUE(WebURL::publicWebURL("https://example.com/" + std::string(1980, 'a')));
}

} // namespace
} // namespace vesk::agent
