#include "VeskKit/Services/Config/ProductLinks.h"
#include "VeskKit/Services/Config/VeskConfig.h"

#include "Platform/tests/TestSupport.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace vesk::kit {
namespace {

namespace fs = std::filesystem;
using platform::FakePaths;
using platform::testing::readFile;
using platform::testing::TemporaryFolder;
using platform::testing::writeFile;

int modeOf(const fs::path& path) { return PrivateFiles::mode(path).value_or(-1); }

TEST(Config, DefaultsAndDerivedPaths) {
    const VeskConfig config("/data/Orvane", "dev");
    EXPECT_EQ(config.frameTTLDays, 60);
    EXPECT_EQ(config.rawTextTTLDays, 90);
    EXPECT_EQ(config.voiceAudioTTLDays, 30);
    EXPECT_EQ(config.importanceHalfLifeDays, 90.0);
    EXPECT_EQ(config.idleSessionBoundarySeconds, 420.0);
    EXPECT_EQ(config.heartbeatSeconds, 45.0);
    EXPECT_EQ(config.axPoorHeartbeatSeconds, 20.0);
    EXPECT_EQ(config.focusSettleMilliseconds, 700);
    EXPECT_EQ(config.distillIntervalSeconds, 900.0);
    EXPECT_EQ(config.budgetSystemAndTools, 1500);
    EXPECT_EQ(config.budgetProfile, 2000);
    EXPECT_EQ(config.budgetNowContext, 2500);
    EXPECT_EQ(config.budgetRetrievedMemory, 3000);
    EXPECT_EQ(config.budgetThread, 2000);
    EXPECT_EQ(config.databaseURL(), "/data/Orvane/vesk.db");
    EXPECT_EQ(config.appKnowledgeDirectory(), "/data/Orvane/app-knowledge");
    EXPECT_EQ(config.legacySharedContextDirectory(), "/data/Orvane/Shared Context");
}

TEST(Config, StandardMakesAndKeepsAnOwnerOnlyDeviceId) {
    TemporaryFolder tmp;
    const FakePaths paths = FakePaths::under(tmp.path());
    const VeskConfig first = VeskConfig::standard(paths);
    const fs::path root = *paths.dataHomePath / "Orvane";
    EXPECT_EQ(first.dataDirectory, root);
    EXPECT_EQ(modeOf(root), 0700);
    EXPECT_EQ(modeOf(root / ".device-id"), 0600);

    const std::string stored = readFile(root / ".device-id");
    EXPECT_EQ(stored, first.deviceId);
    EXPECT_EQ(stored.size(), 36u);
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [](char c) { return std::islower(c) != 0; }));
    EXPECT_EQ(stored[14], '4'); // a random identifier, not a time-ordered one

    EXPECT_EQ(VeskConfig::standard(paths).deviceId, first.deviceId);
    EXPECT_FALSE(fs::exists(root / "frames")); // only ensureDirectories makes the folders
}

TEST(Config, DeviceIdFileIsTrimmedAndBlankOnesAreReplaced) {
    TemporaryFolder tmp;
    const FakePaths paths = FakePaths::under(tmp.path());
    const fs::path root = *paths.dataHomePath / "Orvane";
    fs::create_directories(root);
    writeFile(root / ".device-id", "ABC\n");
    EXPECT_EQ(VeskConfig::standard(paths).deviceId, "ABC");

    writeFile(root / ".device-id", " \n");
    const std::string made = VeskConfig::standard(paths).deviceId;
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(readFile(root / ".device-id"), made);
}

TEST(Config, UnstorableDeviceIdIsStillUsed) {
    TemporaryFolder tmp;
    FakePaths paths = FakePaths::under(tmp.path());
    writeFile(tmp.path() / "blocker", "x");
    paths.dataHomePath = tmp.path() / "blocker"; // a file where the folder should be
    const VeskConfig config = VeskConfig::standard(paths);
    EXPECT_EQ(config.deviceId.size(), 36u);
    EXPECT_NE(VeskConfig::standard(paths).deviceId, config.deviceId);

    paths.dataHomePath.reset();
    EXPECT_THROW(VeskConfig::standard(paths), VeskConfigError);
}

TEST(Config, EnsureDirectoriesIsOwnerOnlyAndRepeatable) {
    TemporaryFolder tmp;
    const VeskConfig config(tmp.path() / "Orvane", "dev");
    config.ensureDirectories();
    fs::permissions(config.framesDirectory(), fs::perms::all);
    config.ensureDirectories();
    for (const fs::path& folder : {config.dataDirectory, config.framesDirectory(), config.audioDirectory(),
                                   config.exportsDirectory(), config.appKnowledgeDirectory(),
                                   config.personalSkillsDirectory()}) {
        EXPECT_EQ(modeOf(folder), 0700) << folder;
    }

    // The first failure stops the sequence.
    const VeskConfig blocked(tmp.path() / "Other", "dev");
    fs::create_directories(blocked.dataDirectory);
    writeFile(blocked.framesDirectory(), "x");
    EXPECT_THROW(blocked.ensureDirectories(), PrivateFilesError);
    EXPECT_FALSE(fs::exists(blocked.audioDirectory()));
}

TEST(Config, DataRootLinkIsResolvedOnceButLinksInsideAreLeftAlone) {
    TemporaryFolder tmp;
    const fs::path real = tmp.path() / "elsewhere";
    fs::create_directories(real);
    fs::permissions(real, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::create_directory_symlink(real, tmp.path() / "Orvane");

    const fs::path outside = tmp.path() / "outside";
    fs::create_directories(outside);
    ::chmod(outside.c_str(), 0755);
    fs::create_directory_symlink(outside, real / "planted");

    const VeskConfig config(tmp.path() / "Orvane", "dev");
    config.ensureDirectories();
    EXPECT_EQ(modeOf(real), 0700);
    EXPECT_EQ(modeOf(real / "frames"), 0700);
    EXPECT_EQ(PrivateFiles::harden(config.dataDirectory), PrivateFiles::HardenReport{});
    EXPECT_EQ(modeOf(outside), 0755);
}

TEST(Config, EphemeralCreatesNothing) {
    TemporaryFolder tmp;
    const FakePaths paths = FakePaths::under(tmp.path());
    const VeskConfig a = VeskConfig::ephemeral(paths);
    const VeskConfig b = VeskConfig::ephemeral(paths);
    EXPECT_NE(a.dataDirectory, b.dataDirectory);
    EXPECT_EQ(a.dataDirectory.parent_path(), paths.temporaryPath);
    EXPECT_TRUE(a.dataDirectory.filename().string().starts_with("vesk-test-"));
    EXPECT_EQ(a.deviceId, "test-device");
    EXPECT_FALSE(fs::exists(a.dataDirectory));
}

TEST(Config, CachesContainerIsNamedByTheBundle) {
    TemporaryFolder tmp;
    FakePaths paths = FakePaths::under(tmp.path());
    const platform::FakeBundleInfo named(nlohmann::json{{"CFBundleIdentifier", "com.orvane.Test"}});
    const platform::FakeBundleInfo unnamed(nlohmann::json::object());
    const platform::FakeBundleInfo hostile(nlohmann::json{{"CFBundleIdentifier", ".."}});
    EXPECT_EQ(VeskConfig::cachesContainer(paths, named), *paths.cacheHomePath / "com.orvane.Test");
    EXPECT_EQ(VeskConfig::cachesContainer(paths, unnamed), *paths.cacheHomePath / "com.orvane.Vesk");
    EXPECT_EQ(VeskConfig::cachesContainer(paths, hostile), *paths.cacheHomePath / "com.orvane.Vesk");
    paths.cacheHomePath.reset();
    EXPECT_EQ(VeskConfig::cachesContainer(paths, named), std::nullopt);
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

TEST(Config, SupportMailBody) {
    const std::string url = ProductLinks::supportMailto("1.2", "45", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
    const std::string prefix = "mailto:support@tavren.invalid?subject=";
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    const std::size_t body = url.find("&body=");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(percentDecoded(url.substr(prefix.size(), body - prefix.size())), "Ask Tavren support");
    EXPECT_EQ(percentDecoded(url.substr(body + 6)),
              "\n\n---\nAsk Tavren 1.2 (45)\nDebian GNU/Linux 12 (bookworm), Linux 6.1.0");
    // Nothing in a value can start another query item.
    const std::string tricky = ProductLinks::supportMailto("1&x=2", "4#5", "L");
    EXPECT_EQ(tricky.find('&', tricky.find("&body=") + 1), std::string::npos);
    EXPECT_EQ(tricky.find('#'), std::string::npos);
}

TEST(Config, SystemVersionLine) {
    EXPECT_EQ(ProductLinks::systemVersionLine("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                                              "6.1.0-18-amd64\n"),
              "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
    EXPECT_EQ(ProductLinks::systemVersionLine("PRETTY_NAME='Arch \"x\"'", "6.9"), "Arch \"x\", Linux 6.9");
    EXPECT_EQ(ProductLinks::systemVersionLine("PRETTY_NAME=\"A \\\"q\\\"\"", ""), "A \"q\", Linux");
    EXPECT_EQ(ProductLinks::systemVersionLine("", "6.1"), "Linux 6.1");
    EXPECT_FALSE(ProductLinks::systemVersionLine().empty());
}

} // namespace
} // namespace vesk::kit
