#include "Automation/Navigation/NavigationURLIdentity.h"
#include "Automation/Navigation/ObservedNavigationPostcondition.h"

#include <gtest/gtest.h>

namespace vesk::automation {
namespace {

using perception::ComputerObservation;
using perception::ComputerObservationMetadata;
using perception::ComputerObservationPrivacyDecision;
using perception::ComputerObservationWindowIdentitySource;
using perception::ComputerObservationWindowMetadata;
using perception::ObservationRect;
using P = ObservedNavigationPostcondition;

TEST(NavigationURLIdentity, EquivalentAndDifferentAddresses) {
    struct Row {
        const char* a;
        const char* b;
        bool equivalent;
    };
    const Row rows[] = {
        {"HTTPS://Example.COM:443/docs", "https://example.com/docs", true},
        {"https://example.com", "https://example.com/", true},
        {"http://example.com:80/docs/", "http://example.com/docs", true},
        {"  https://example.com/a\n", "https://example.com/a", true},
        {"https://example.com/a//", "https://example.com/a/", false},
        {"https://example.com/a//", "https://example.com/a//", true},
        {"http://example.com:8080/", "http://example.com/", false},
        {"https://example.com/?b=2&a=1", "https://example.com/?a=1&b=2", true},
        {"https://example.com/?a=2&a=1", "https://example.com/?a=1&a=2", false},
        {"https://example.com/?a&&b", "https://example.com/?&a&b", true},  // the empty item sorts first
        {"https://example.com/?a&&b", "https://example.com/?a&b", false},
        {"https://example.com/%7Euser", "https://example.com/~user", true},
        {"https://example.com/%61bc", "https://example.com/abc", true},
        {"https://example.com/a%2fb", "https://example.com/a%2Fb", true},
        {"https://example.com/a%2Fb", "https://example.com/a/b", false},
        {"https://example.com/%e2%82%ac", "https://example.com/%E2%82%AC", true},
        {"https://example.com/Docs", "https://example.com/docs", false},
        {"https://example.com/a#one", "https://example.com/a#two", true},
        {"https://example.com/a?", "https://example.com/a", false},
        {"https://example.com/a+b", "https://example.com/a%20b", false},
        {"https://example.com/./a", "https://example.com/a", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(P::equivalentURL(std::string(row.a), std::string(row.b)), row.equivalent)
            << row.a << " vs " << row.b;
    }
    EXPECT_EQ(NavigationURLIdentity::parse(std::string("HTTP://Host/a/?x=1"))->query, "x=1");
    EXPECT_EQ(NavigationURLIdentity::parse(std::string("https://host"))->port, 443);
    EXPECT_EQ(NavigationURLIdentity::normalizeEscapes("%zz%4"), "%zz%4");
}

TEST(NavigationURLIdentity, RefusesWhatIsNoWebDocument) {
    for (const char* text : {"ftp://example.com/", "https://user@example.com/", "https://u:p@example.com/",
                             "https:///path", "https://example.com:0/", "https://example.com:65536/",
                             "example.com", "mailto:a@example.com", "https://exa mple.com/"}) {
        EXPECT_FALSE(P::isWebDocumentURL(std::string(text))) << text;
        EXPECT_FALSE(P::equivalentURL(std::string(text), std::string(text))) << text;
    }
    EXPECT_FALSE(P::isWebDocumentURL(std::nullopt));
    EXPECT_TRUE(P::isWebDocumentURL(std::string("https://example.com:65535/")));
    EXPECT_TRUE(P::sameOriginURL(std::string("https://example.com/a"), std::string("HTTPS://EXAMPLE.com:443/b?q")));
    EXPECT_FALSE(P::sameOriginURL(std::string("https://example.com/a"), std::string("http://example.com/a")));
}

TEST(NavigationURLIdentity, ARequestForTheRootIsSatisfiedByAnyPageOfTheOrigin) {
    EXPECT_TRUE(P::matchesURL(std::string("https://example.com/deep/page?x=1"), std::string("https://example.com")));
    EXPECT_FALSE(P::matchesURL(std::string("https://example.com/other"), std::string("https://example.com/docs")));
    EXPECT_FALSE(P::matchesURL(std::string("https://example.com/"), std::string("https://example.com/?q=1")));
    EXPECT_FALSE(P::matchesURL(std::string("https://other.example/"), std::string("https://example.com/")));
}

class NavigationPostconditionTest : public ::testing::Test {
protected:
    Date now = Date::fromReferenceSeconds(1000);
    ComputerObservation observation;
    ActionRequest reveal = ActionRequest(ActionKind::revealURL, std::nullopt, std::string("https://example.com/docs"),
                                         std::nullopt, std::nullopt, ActionAuthorization::requiresApproval,
                                         std::string("REQ"));

    void SetUp() override {
        observation.id = "obs";
        observation.capturedAt = Date::fromReferenceSeconds(999);
        observation.processIdentifier = 42;
        observation.appBundleId = "com.google.Chrome.canary";
        observation.appName = "Google Chrome";
        observation.url = "https://example.com/docs/";
        ComputerObservationMetadata metadata;
        metadata.generation = 5;
        metadata.freshUntil = Date::fromReferenceSeconds(1005);
        metadata.processIdentifier = 42;
        metadata.appBundleId = "com.google.chrome.CANARY";
        metadata.window = ComputerObservationWindowMetadata{
            "scwindow:3", ComputerObservationWindowIdentitySource::screenCaptureKitWindowID, 3u,
            ObservationRect(0, 0, 800, 600)};
        metadata.browserTabIdentifier = "tab-1";
        metadata.privacy.urlWasAvailable = true;
        observation.metadata = metadata;
    }
};

TEST_F(NavigationPostconditionTest, AURLLandsOnlyInAFreshAllowedKnownBrowserWindow) {
    EXPECT_TRUE(P::matches(reveal, observation, now));
    EXPECT_TRUE(P::matches(reveal, observation, Date::fromReferenceSeconds(1005)));

    const auto fails = [&](auto change) {
        ComputerObservation changed = observation;
        ActionRequest request = reveal;
        Date at = now;
        change(changed, request, at);
        return !P::matches(request, changed, at);
    };
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.privacyBlockedReason = ""; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.metadata->privacy.decision = ComputerObservationPrivacyDecision::blocked; }));
    EXPECT_TRUE(fails([](auto&, auto&, auto& at) { at = Date::fromReferenceSeconds(1005.5); }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.capturedAt = Date::fromReferenceSeconds(1001); }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.metadata->processIdentifier = 43; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.processIdentifier = 0; o.metadata->processIdentifier = 0; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.appBundleId = "com.example.Viewer"; o.metadata->appBundleId = "com.example.Viewer"; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.metadata->privacy.isIncognito = true; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.metadata->privacy.urlWasAvailable = false; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.metadata->window->frame = ObservationRect(0, 0, 1, 600); }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.metadata->window->identifier = ""; }));
    EXPECT_TRUE(fails([](auto& o, auto&, auto&) { o.url = "https://example.com/other"; }));
    EXPECT_TRUE(fails([](auto&, auto& r, auto&) { r.kind = ActionKind::click; }));
    EXPECT_TRUE(fails([](auto&, auto& r, auto&) {
        r.target = UIElementTarget{};
        r.target->appBundleId = "com.apple.Safari";
    }));
    EXPECT_TRUE(fails([](auto&, auto& r, auto&) {
        r.localNavigationIdentity = NavigationApplicationIdentity{
            InstalledApplicationIdentity("com.google.chrome.canary", "/Applications/Chrome.app", {}, {}), 41};
    }));
    ActionRequest pinned = reveal;
    pinned.localNavigationIdentity = NavigationApplicationIdentity{
        InstalledApplicationIdentity("COM.GOOGLE.CHROME.CANARY", "/Applications/Chrome.app", {}, {}), 42};
    EXPECT_TRUE(P::matches(pinned, observation, now));

    ActionRequest root = reveal;
    root.text = "https://example.com";
    observation.url = "https://example.com/anything?x=1";
    EXPECT_TRUE(P::matches(root, observation, now));
}

TEST_F(NavigationPostconditionTest, LocalEvidenceProvesASameOriginRedirect) {
    observation.url = "https://example.com/login?next=docs";
    EXPECT_FALSE(P::matches(reveal, observation, now));
    observation.localNavigationLandingEvidence = landingEvidence(reveal, observation);
    ASSERT_TRUE(observation.localNavigationLandingEvidence);
    EXPECT_TRUE(P::matches(reveal, observation, now));

    ComputerObservation otherTab = observation;
    otherTab.metadata->browserTabIdentifier = "tab-2";
    EXPECT_FALSE(P::matches(reveal, otherTab, now));
    ComputerObservation otherGeneration = observation;
    otherGeneration.metadata->generation = 6;
    EXPECT_FALSE(P::matches(reveal, otherGeneration, now));

    ComputerObservation crossOrigin = observation;
    crossOrigin.url = "https://login.example.net/";
    crossOrigin.localNavigationLandingEvidence = landingEvidence(reveal, crossOrigin);
    EXPECT_FALSE(P::matches(reveal, crossOrigin, now));
}

TEST_F(NavigationPostconditionTest, AnAppLandsByIdentityBundleOrName) {
    ActionRequest open(ActionKind::openApp, std::nullopt, std::string("  Google Chrome.app "), std::nullopt,
                       std::nullopt, ActionAuthorization::requiresApproval);
    observation.appName = "GOOGLE CHROME";
    EXPECT_TRUE(P::matches(open, observation, now));
    open.text = "com.google.chrome.canary";
    EXPECT_TRUE(P::matches(open, observation, now));
    open.text = "Chrome";
    EXPECT_FALSE(P::matches(open, observation, now));
    open.text = "...";
    EXPECT_FALSE(P::matches(open, observation, now));
    open.text.reset();
    EXPECT_FALSE(P::matches(open, observation, now));
    open.target = UIElementTarget{};
    open.target->title = "Google Chrome";
    EXPECT_TRUE(P::matches(open, observation, now));
    open.target->appBundleId = "com.example.Other";
    EXPECT_FALSE(P::matches(open, observation, now));

    EXPECT_EQ(P::normalizedAppName("Google Chrome.APP"), "googlechrome");
    EXPECT_EQ(P::normalizedAppName("R\xC3\xB8""d 2"), "r\xC3\xB8" "d2");
    EXPECT_TRUE(P::isKnownBrowser("company.thebrowser.Browser"));
    EXPECT_FALSE(P::isKnownBrowser("com.example.safari"));
}

} // namespace
} // namespace vesk::automation
