#include "VeskKit/Services/Config/AppChangelog.h"
#include "VeskKit/Services/Config/AvailableAppUpdate.h"
#include "VeskKit/Services/Config/UpdateReminderPolicy.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

namespace fs = std::filesystem;
using platform::testing::TemporaryFolder;
using platform::testing::writeFile;

TEST(Changelog, ShippedChangelogLoadsFromTheKitBundle) {
    const AppChangelog changelog = AppChangelog::bundled();
    ASSERT_FALSE(changelog.changelog.empty());
    for (const AppChangelog::Entry& entry : changelog.changelog) {
        EXPECT_FALSE(entry.version.empty());
        EXPECT_FALSE(entry.notes.empty());
    }
    // ".bundle" names the same bundle.
    EXPECT_EQ(platform::LinuxResourceBundles{}.named("Orvane_VeskKit.bundle"),
              platform::LinuxResourceBundles{}.named("Orvane_VeskKit"));
}

TEST(Changelog, LoadsInFileOrderAndFailsAsAWhole) {
    TemporaryFolder tmp;
    platform::FakeResourceBundles bundles;
    bundles.add("Orvane_VeskKit", tmp.path());

    try {
        AppChangelog::bundled(bundles);
        FAIL();
    } catch (const AppChangelogError& e) {
        EXPECT_EQ(e.code(), "file_not_found");
    }

    writeFile(tmp.path() / "changelog.json", R"({"changelog":[
        {"version":"1.4","build":140,"date":"June","notes":["b","a"],"extra":1},
        {"version":"1.3","build":130,"date":"May","notes":[]}]})");
    const AppChangelog changelog = AppChangelog::bundled(bundles);
    ASSERT_EQ(changelog.changelog.size(), 2u);
    EXPECT_EQ(changelog.changelog[0], (AppChangelog::Entry{"1.4", 140, "June", {"b", "a"}}));
    EXPECT_EQ(changelog.changelog[1].id(), 130);
    EXPECT_EQ(bundles.lookups(), (std::vector<std::string>{"Orvane_VeskKit", "Orvane_VeskKit"}));

    for (const char* text : {R"({"changelog":[{"version":"1","build":1,"date":"d"}]})",
                             R"({"changelog":[{"version":"1","build":"1","date":"d","notes":[]}]})",
                             R"({"entries":[]})", "not json"}) {
        writeFile(tmp.path() / "changelog.json", text);
        EXPECT_THROW(AppChangelog::bundled(bundles), json::JsonError) << text;
    }

    platform::FakeResourceBundles none;
    EXPECT_THROW(AppChangelog::bundled(none), AppChangelogError);
}

TEST(Changelog, AvailableUpdateChecks) {
    struct Case {
        std::string build;
        std::string version;
        std::string installed;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"120", "1.4.0", "119", true},
        {"120", "1.4.0", "120", false},
        {"120", "1.4.0", "121", false},
        {"120", "1.4.0", "abc", false},
        {"120", "1.4.0", "", false},
        {"", "1.4.0", "1", false},
        {"-5", "1.4.0", "1", false},
        {"12a", "1.4.0", "1", false},
        {"+120", "1.4.0", "1", false},
        {"18446744073709551615", "9", "18446744073709551614", true},
        {"18446744073709551616", "9", "1", false},
        {"120", "1.4.0-beta+2", "1", true},
        {"120", "1.4 beta", "1", false},
        {"120", "1.4_1", "1", false},
        {"120", "", "1", false},
        {"120", "versjon-\u00e6\u00f8\u00e5", "1", true},
        {"120", std::string(64, '1'), "1", true},
        {"120", std::string(65, '1'), "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build + " / " + c.version + " / " + c.installed);
        const auto update = AvailableAppUpdate::make(c.build, c.version, c.installed);
        EXPECT_EQ(update.has_value(), c.valid);
        if (update) {
            EXPECT_EQ(update->version, c.version);
        }
    }
    EXPECT_EQ(AvailableAppUpdate::make("120", "1.4.0", "119")->build, 120u);
}

TEST(Changelog, AvailableUpdateJson) {
    const AvailableAppUpdate update{120, "1.4.0"};
    nlohmann::ordered_json j;
    to_json(j, update);
    EXPECT_EQ(json::write(j, json::WriteOptions::inOrder()), R"({"build":120,"version":"1.4.0"})");
    EXPECT_EQ(json::decode<AvailableAppUpdate>(json::parse(R"({"version":"1.4.0","build":120})")), update);
    EXPECT_THROW(json::decode<AvailableAppUpdate>(json::parse(R"({"build":120})")), json::JsonError);
    EXPECT_THROW(json::decode<AvailableAppUpdate>(json::parse(R"({"build":-1,"version":"1"})")), json::JsonError);
}

TEST(Changelog, ReminderPolicy) {
    const AvailableAppUpdate v120{120, "1.4"};
    UpdateReminderPolicy policy;
    policy.found(v120);
    EXPECT_FALSE(policy.shouldShowPrompt()); // no interaction yet in this run
    policy.beginInteraction();
    EXPECT_TRUE(policy.shouldShowPrompt());

    policy.dismissForCurrentInteraction();
    EXPECT_FALSE(policy.shouldShowPrompt());
    policy.found(v120); // the same update keeps the dismissal
    EXPECT_FALSE(policy.shouldShowPrompt());
    policy.found({110, "1.3"}); // an older one changes nothing
    EXPECT_EQ(policy.available, v120);
    EXPECT_TRUE(policy.dismissed);
    policy.found({120, "1.4.1"}); // same build, other version: the reminder is back
    EXPECT_TRUE(policy.shouldShowPrompt());

    policy.beginUpdateFlow();
    EXPECT_FALSE(policy.shouldShowPrompt());
    policy.finishUpdateFlow();
    EXPECT_FALSE(policy.shouldShowPrompt());
    policy.found({130, "1.5"});
    EXPECT_TRUE(policy.shouldShowPrompt());
    EXPECT_EQ(policy.available->build, 130u);

    policy.noCompatibleUpdate();
    EXPECT_FALSE(policy.shouldShowPrompt());
    EXPECT_TRUE(policy.hasInteraction);
}

} // namespace
} // namespace vesk::kit
