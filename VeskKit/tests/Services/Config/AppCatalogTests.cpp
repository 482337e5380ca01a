#include "VeskKit/Services/Config/AppDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

TEST(AppCatalog, LookupTable) {
    struct Case {
        std::optional<std::string> bundleId;
        std::string name;
        std::string group;
        bool axPoor;
    };
    const std::vector<Case> cases = {
        {"com.apple.Safari", "Safari", "browser", false},
        {"COM.APPLE.SAFARI", "Safari", "browser", false},
        {"com.apple.iWork.Pages", "Pages", "docs", false}, // the longer prefix wins
        {"com.apple.iWork.Keynote", "iWork", "docs", false},
        {"com.adobe.Photoshop", "Adobe", "design", true},
        {"com.jetbrains.intellij", "JetBrains", "code", false},
        {"com.figmaexample", "Figma", "design", true}, // no "." boundary needed
        {"org.example.myEditor", "MyEditor", "app:org.example.myeditor", false},
        {"", "", "app:", false},
        {"single", "Single", "app:single", false},
        {"com.example.", "Example", "app:com.example.", false},
        {"...", "...", "app:...", false},
        {"org.example.éclair", "Éclair", "app:org.example.éclair", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.bundleId);
        EXPECT_EQ(AppDirectory::friendlyName(*c.bundleId), c.name);
        EXPECT_EQ(AppDirectory::group(c.bundleId), c.group);
        EXPECT_EQ(AppDirectory::isAXPoor(c.bundleId), c.axPoor);
    }

    EXPECT_EQ(AppDirectory::group(std::nullopt), "other");
    EXPECT_EQ(AppDirectory::entry(std::nullopt), std::nullopt);
    EXPECT_FALSE(AppDirectory::isAXPoor(std::nullopt));
    EXPECT_EQ(AppDirectory::entry("org.example.x"), std::nullopt);
    EXPECT_EQ(AppDirectory::entry("com.apple.iwork.pages.x")->prefix, "com.apple.iwork.pages");
}

TEST(AppCatalog, EntriesAreLowerCaseNamedAndInKnownGroups) {
    const std::vector<std::string> groups = {"browser", "code",  "mail",   "chat",   "docs",   "design",
                                             "terminal", "media", "remote", "games", "system", "ai"};
    ASSERT_FALSE(AppDirectory::entries().empty());
    EXPECT_EQ(AppDirectory::entries().front().prefix, "com.apple.safari");
    EXPECT_EQ(AppDirectory::entries().back().prefix, "com.anthropic.claudefordesktop");
    for (const AppDirectory::Entry& entry : AppDirectory::entries()) {
        EXPECT_TRUE(entry.name.has_value()) << entry.prefix;
        EXPECT_NE(std::find(groups.begin(), groups.end(), entry.group), groups.end()) << entry.prefix;
        for (char c : entry.prefix) EXPECT_FALSE(c >= 'A' && c <= 'Z') << entry.prefix;
    }
}

} // namespace
} // namespace vesk::kit
