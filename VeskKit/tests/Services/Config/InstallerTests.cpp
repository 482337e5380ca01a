#include "VeskKit/Services/Config/InstallerDisk.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace vesk::kit {
namespace {

namespace fs = std::filesystem;
using platform::testing::TemporaryFolder;

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        volume = tmp.path() / "Volumes" / "Ask Tavren";
        userApps = tmp.path() / "home" / "Applications";
        localApps = tmp.path() / "Applications";
        for (const fs::path& folder : {volume / "Ask Tavren.app", userApps / "Ask Tavren.app",
                                       localApps / "Tools" / "Ask Tavren.app", localApps / "Renamed.app"}) {
            fs::create_directories(folder);
        }
    }

    bool can(const fs::path& app, bool readOnly = true, const std::string& build = "45",
             std::vector<fs::path> folders = {}) const {
        if (folders.empty()) folders = {userApps, localApps};
        return marker.canFinishInstallation(app, folders, volume, readOnly, "com.orvane.Vesk", build);
    }

    TemporaryFolder tmp;
    fs::path volume, userApps, localApps;
    InstallerDisk marker{"com.orvane.Vesk", "45", "Ask Tavren.app"};
};

TEST_F(Installer, OnlyTheSameAppRunningDirectlyFromAnApplicationsFolder) {
    EXPECT_TRUE(can(userApps / "Ask Tavren.app"));
    EXPECT_TRUE(can(userApps / "." / "Ask Tavren.app/"));
    EXPECT_FALSE(can(userApps / "Ask Tavren.app", false));
    EXPECT_FALSE(can(localApps / "Renamed.app"));
    EXPECT_FALSE(can(volume / "Ask Tavren.app"));
    EXPECT_FALSE(can(localApps / "Tools" / "Ask Tavren.app"));
    EXPECT_FALSE(can(userApps / "Ask Tavren.app", true, "045"));
    EXPECT_FALSE(marker.canFinishInstallation(userApps / "Ask Tavren.app", {}, volume, true, "com.orvane.Vesk", "45"));
    EXPECT_FALSE(marker.canFinishInstallation(userApps / "Ask Tavren.app", {userApps}, volume, true,
                                              "com.orvane.Other", "45"));
    InstallerDisk otherCase = marker;
    otherCase.applicationName = "ask tavren.app";
    EXPECT_FALSE(otherCase.canFinishInstallation(userApps / "Ask Tavren.app", {userApps}, volume, true,
                                                 "com.orvane.Vesk", "45"));
}

TEST_F(Installer, SymbolicLinksAreResolved) {
    fs::create_directory_symlink(userApps, tmp.path() / "apps-link");
    EXPECT_TRUE(can(tmp.path() / "apps-link" / "Ask Tavren.app"));
    // A link in an Applications folder that points back onto the disk.
    fs::create_directory_symlink(volume / "Ask Tavren.app", localApps / "Ask Tavren.app");
    EXPECT_FALSE(can(localApps / "Ask Tavren.app"));
}

TEST_F(Installer, MarkerJson) {
    nlohmann::ordered_json j;
    to_json(j, marker);
    EXPECT_EQ(json::write(j, json::WriteOptions::inOrder()),
              R"({"bundleIdentifier":"com.orvane.Vesk","build":"45","applicationName":"Ask Tavren.app"})");
    EXPECT_EQ(json::decode<InstallerDisk>(json::parse(
                  R"({"applicationName":"Ask Tavren.app","build":"45","bundleIdentifier":"com.orvane.Vesk","x":1})")),
              marker);
    EXPECT_THROW(json::decode<InstallerDisk>(json::parse(R"({"bundleIdentifier":"a","build":"1"})")),
                 json::JsonError);
    EXPECT_THROW(json::decode<InstallerDisk>(json::parse(R"({"bundleIdentifier":"a","build":1,"applicationName":"x"})")),
                 json::JsonError);
}

} // namespace
} // namespace vesk::kit
