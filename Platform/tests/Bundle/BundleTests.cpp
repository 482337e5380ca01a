#include "Platform/Bundle/Bundle.h"

#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using testing::writeFile;

TEST(BundleInfo, TheBuildPutsInfoKeysBesideTheTestBinary) {
    auto folder = executableDirectory();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(fs::exists(*folder / "PlatformTests"));

    LinuxBundleInfo info;
    EXPECT_EQ(info.bundleIdentifier(), "com.orvane.Vesk");
    ASSERT_TRUE(info.shortVersion().has_value());
    EXPECT_FALSE(info.shortVersion()->empty());
    ASSERT_TRUE(info.build().has_value());
    EXPECT_EQ(info.build()->find_first_not_of("0123456789"), std::string::npos) << *info.build();
    auto relay = info.string("VeskHostedProxyURL");
    ASSERT_TRUE(relay.has_value());
    EXPECT_TRUE(relay->starts_with("https://")) << *relay;
}

TEST(BundleInfo, MissingDamagedOrNonObjectFilesHaveNoKeys) {
    TemporaryFolder root;
    writeFile(root.path() / "damaged.json", "{\"CFBundleIdentifier\": ");
    writeFile(root.path() / "array.json", "[\"CFBundleIdentifier\"]");
    for (const char* name : {"missing.json", "damaged.json", "array.json"}) {
        LinuxBundleInfo info(root.path() / name);
        EXPECT_EQ(info.bundleIdentifier(), std::nullopt) << name;
        EXPECT_EQ(info.object("CFBundleIdentifier"), std::nullopt) << name;
    }
}

TEST(BundleInfo, TypedReads) {
    FakeBundleInfo info({{"CFBundleIdentifier", ""},
                         {"CFBundleVersion", "45"},
                         {"CFBundleShortVersionString", "1.2"},
                         {"Number", 7}});
    EXPECT_EQ(info.bundleIdentifier(), std::nullopt) << "an empty identifier is none";
    EXPECT_EQ(info.build(), "45");
    EXPECT_EQ(info.shortVersion(), "1.2");
    EXPECT_EQ(info.string("Number"), std::nullopt);
    EXPECT_EQ(info.object("Number"), json(7));
    EXPECT_EQ(info.object("Absent"), std::nullopt);
}

TEST(ResourceBundles, FindsTheBundleBesideTheExecutableByEitherName) {
    ScopedEnvironment noOverride(std::string(LinuxResourceBundles::kOverrideVariable), std::nullopt);
    LinuxResourceBundles bundles;
    auto bundle = bundles.named("Orvane_PlatformTests");
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->folder(), *executableDirectory() / "Orvane_PlatformTests.resources");
    EXPECT_EQ(bundles.named("Orvane_PlatformTests.bundle"), bundle);

    auto sample = bundle->url("sample", "json");
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(json::parse(testing::readFile(*sample)), json({{"greeting", "hello"}}));
    EXPECT_EQ(bundle->url("sample.json", ""), sample);
    EXPECT_EQ(bundle->url("missing", "json"), std::nullopt);
}

TEST(ResourceBundles, NamesThatLeaveTheFolderFindNothing) {
    TemporaryFolder root;
    fs::create_directories(root.path() / "inner" / "B.resources");
    writeFile(root.path() / "inner" / "secret.txt", "x");
    ScopedEnvironment override(std::string(LinuxResourceBundles::kOverrideVariable),
                               (root.path() / "inner").string());
    LinuxResourceBundles bundles;
    EXPECT_EQ(bundles.named(".."), std::nullopt);
    EXPECT_EQ(bundles.named("../inner/B"), std::nullopt);
    EXPECT_EQ(bundles.named(""), std::nullopt);
    EXPECT_EQ(bundles.named("Nope"), std::nullopt);
    auto bundle = bundles.named("B");
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->url("../secret", "txt"), std::nullopt);
    EXPECT_EQ(bundle->url("secret", "/../../secret.txt"), std::nullopt);
}

TEST(ResourceBundles, TheOverrideFolderIsSearchedFirst) {
    TemporaryFolder root;
    fs::create_directories(root.path() / "Orvane_PlatformTests.resources");
    ScopedEnvironment override(std::string(LinuxResourceBundles::kOverrideVariable),
                               root.path().string());
    auto bundle = LinuxResourceBundles{}.named("Orvane_PlatformTests");
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->folder(), root.path() / "Orvane_PlatformTests.resources");
}

TEST(FakeResourceBundles, AnswersByNameAndRecordsLookups) {
    FakeResourceBundles bundles;
    bundles.add("Orvane_VeskKit", "/somewhere/kit");
    EXPECT_EQ(bundles.named("Orvane_VeskKit.bundle"), ResourceBundle("/somewhere/kit"));
    EXPECT_EQ(bundles.named("Orvane_Vesk"), std::nullopt);
    EXPECT_EQ(bundles.lookups(), (std::vector<std::string>{"Orvane_VeskKit.bundle", "Orvane_Vesk"}));
}

TEST(ResourceBundles, ListsTheFilesOfOneExtensionInASubFolder) {
    TemporaryFolder root;
    const fs::path packs = root.path() / "B.resources" / "Packs";
    fs::create_directories(packs / "nested.md");
    writeFile(packs / "b.md", "b");
    writeFile(packs / "a.md", "a");
    writeFile(packs / ".hidden.md", "h");
    writeFile(packs / "notes.txt", "t");
    writeFile(root.path() / "B.resources" / "top.md", "t");
    ResourceBundle bundle(root.path() / "B.resources");

    EXPECT_EQ(bundle.urls("md", "Packs"), (std::vector<fs::path>{packs / "a.md", packs / "b.md"}));
    EXPECT_EQ(bundle.urls("md", ""), (std::vector<fs::path>{root.path() / "B.resources" / "top.md"}));
    EXPECT_TRUE(bundle.urls("md", "Missing").empty());
    EXPECT_TRUE(bundle.urls("md", "../B.resources/Packs").empty());
}

} // namespace
} // namespace vesk::platform
