#include "AppKnowledge/Scope/KnowledgeScope.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::appknowledge {
namespace {

using Case = KnowledgeScope::ValidationError::Case;

std::optional<Case> failureOf(const KnowledgeScope& scope) {
    try {
        scope.normalized();
        return std::nullopt;
    } catch (const KnowledgeScope::ValidationError& error) {
        return error.errorCase();
    }
}

TEST(KnowledgeScope, NormalisesTrimmedApplicationKeepingTheIdentifiersCase) {
    const auto scope = KnowledgeScope::application("  com.example.Notes \n", " Notes\t").normalized();
    EXPECT_EQ(scope, KnowledgeScope::application("com.example.Notes", "Notes"));
    EXPECT_EQ(scope.bundleId(), "com.example.Notes");
    EXPECT_EQ(scope.websiteHost(), std::nullopt);
}

TEST(KnowledgeScope, NormalisesAWebsiteHostToLowerCaseWithoutOneTrailingDot) {
    const auto scope = KnowledgeScope::website("  Example.COM. ", "Example").normalized();
    EXPECT_EQ(scope, KnowledgeScope::website("example.com", "Example"));
    EXPECT_EQ(KnowledgeScope::website("www.example.com", "E").normalized().key(), "www.example.com");
}

TEST(KnowledgeScope, RefusesBadIdentifiersHostsAndNamesWithTheirOwnCase) {
    struct Row {
        KnowledgeScope scope;
        std::optional<Case> expected;
    };
    const std::string name120(120, 'n');
    const std::string id200 = "a" + std::string(199, 'b');
    const Row rows[] = {
        {KnowledgeScope::application("com..example", "N"), Case::invalidBundleId},
        {KnowledgeScope::application(".com.example", "N"), Case::invalidBundleId},
        {KnowledgeScope::application("com.example.", "N"), Case::invalidBundleId},
        {KnowledgeScope::application("-com.example", "N"), Case::invalidBundleId},
        {KnowledgeScope::application("com_example", "N"), Case::invalidBundleId},
        {KnowledgeScope::application("", "N"), Case::invalidBundleId},
        {KnowledgeScope::application(id200 + "c", "N"), Case::invalidBundleId},
        {KnowledgeScope::application(id200, "N"), std::nullopt},
        {KnowledgeScope::application("firefox", name120), std::nullopt},
        {KnowledgeScope::application("firefox", name120 + "n"), Case::invalidDisplayName},
        {KnowledgeScope::application("firefox", "Fire\nfox"), Case::invalidDisplayName},
        {KnowledgeScope::application("firefox", " \t "), Case::invalidDisplayName},
        // The name is checked first.
        {KnowledgeScope::application("bad..id", ""), Case::invalidDisplayName},
        {KnowledgeScope::website("example.com:8080", "E"), Case::invalidHost},
        {KnowledgeScope::website("user@example.com", "E"), Case::invalidHost},
        {KnowledgeScope::website("example.com/path", "E"), Case::invalidHost},
        {KnowledgeScope::website("-bad.example.com", "E"), Case::invalidHost},
        {KnowledgeScope::website("under_score.com", "E"), Case::invalidHost},
        {KnowledgeScope::website("example..com", "E"), Case::invalidHost},
        {KnowledgeScope::website(std::string(64, 'a') + ".com", "E"), Case::invalidHost},
        {KnowledgeScope::website(std::string(63, 'a') + ".com", "E"), std::nullopt},
        {KnowledgeScope::website("localhost", "E"), std::nullopt},
        {KnowledgeScope::website("192.168.0.1", "E"), std::nullopt},
        {KnowledgeScope::website("[::1]", "E"), Case::invalidHost},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(failureOf(row.scope), row.expected) << row.scope.key() << " / " << row.scope.displayName();
    }
    try {
        KnowledgeScope::website("a/b", "E").normalized();
        FAIL();
    } catch (const KnowledgeScope::ValidationError& error) {
        EXPECT_STREQ(error.what(), "Website knowledge requires a bare host without a path, query, or fragment.");
    }
}

TEST(KnowledgeScope, CurrentPrefersTheWebPageAndFallsBackToTheApplication) {
    EXPECT_EQ(KnowledgeScope::current("com.google.Chrome", "Chrome", "https://www.example.com/a/b?q=1"),
              KnowledgeScope::website("example.com", "example.com"));
    EXPECT_EQ(KnowledgeScope::current("com.google.Chrome", "Chrome", "HTTPS://WWW.Example.COM/"),
              KnowledgeScope::website("example.com", "Example.COM"));
    for (const char* url : {"ftp://example.com/file", "about:blank", "file:///home/x", "not a url"}) {
        EXPECT_EQ(KnowledgeScope::current("org.gnome.Nautilus", "Files", url),
                  KnowledgeScope::application("org.gnome.Nautilus", "Files"))
            << url;
    }
    EXPECT_EQ(KnowledgeScope::current("org.gnome.Nautilus", "Files", std::nullopt),
              KnowledgeScope::application("org.gnome.Nautilus", "Files"));
    // A refused host gives nothing, with no fall-back to the application.
    EXPECT_EQ(KnowledgeScope::current("com.google.Chrome", "Chrome", "http://bad_host.example.com/"), std::nullopt);
    EXPECT_EQ(KnowledgeScope::current("com.google.Chrome", "Chrome", "https://www./"), std::nullopt);
    EXPECT_EQ(KnowledgeScope::current("firefox", std::nullopt, std::nullopt), KnowledgeScope::application("firefox", "firefox"));
    EXPECT_EQ(KnowledgeScope::current("firefox", "", std::nullopt), std::nullopt);
    EXPECT_EQ(KnowledgeScope::current("", "Firefox", std::nullopt), std::nullopt);
    EXPECT_EQ(KnowledgeScope::current(std::nullopt, "Firefox", std::nullopt), std::nullopt);
}

TEST(KnowledgeScope, IsSingleLineCountsCharactersNotBytes) {
    EXPECT_TRUE(KnowledgeScope::isSingleLine("  \u00E5\u00E6\u00F8  ", 3));
    EXPECT_FALSE(KnowledgeScope::isSingleLine("\u00E5\u00E6\u00F8x", 3));
    EXPECT_FALSE(KnowledgeScope::isSingleLine("a\rb", 10));
}

TEST(KnowledgeScope, JsonFormHasOneMemberNamedAfterTheCase) {
    EXPECT_EQ(json::write(json::Value(KnowledgeScope::website("example.com", "Example"))),
              R"({"website":{"host":"example.com","siteName":"Example"}})");
    EXPECT_EQ(json::decode<KnowledgeScope>(json::parse(R"({"website":{"host":"Example.COM","siteName":"E"}})")),
              KnowledgeScope::website("Example.COM", "E")); // taken as written
    EXPECT_EQ(json::decode<KnowledgeScope>(json::parse(R"({"application":{"bundleId":"a","appName":"A"},"x":1})")),
              KnowledgeScope::application("a", "A"));
    for (const char* text : {R"({})", R"({"application":{"bundleId":"a","appName":"A"},"website":{"host":"h","siteName":"H"}})"}) {
        try {
            json::decode<KnowledgeScope>(json::parse(text));
            FAIL() << text;
        } catch (const json::JsonError& error) {
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(json::decode<KnowledgeScope>(json::parse(R"({"website":{"host":"h"}})")), json::JsonError);
}

} // namespace
} // namespace vesk::appknowledge
