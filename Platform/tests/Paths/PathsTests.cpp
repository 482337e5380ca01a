#include "Platform/Paths/Paths.h"

#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>

namespace vesk::platform {
namespace {

using testing::ScopedEnvironment;

struct XdgCase {
    const char* variable;
    std::optional<std::string> value;
    std::filesystem::path expected;
};

class LinuxPathsXdg : public ::testing::TestWithParam<XdgCase> {};

std::optional<std::filesystem::path> folderFor(const char* variable) {
    LinuxPaths paths;
    std::string name(variable);
    if (name == "XDG_DATA_HOME") return paths.dataHome();
    if (name == "XDG_CACHE_HOME") return paths.cacheHome();
    return paths.configHome();
}

TEST_P(LinuxPathsXdg, ReadsTheVariableAtEachCallAndFallsBackUnderHome) {
    const auto& c = GetParam();
    ScopedEnvironment home("HOME", "/home/tester");
    ScopedEnvironment variable(c.variable, c.value);
    EXPECT_EQ(folderFor(c.variable), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinuxPathsXdg,
    ::testing::Values(
        XdgCase{"XDG_DATA_HOME", "/srv/data", "/srv/data"},
        XdgCase{"XDG_DATA_HOME", std::nullopt, "/home/tester/.local/share"},
        XdgCase{"XDG_DATA_HOME", "", "/home/tester/.local/share"},
        // A relative value is invalid under the XDG rules and ignored.
        XdgCase{"XDG_DATA_HOME", "relative/data", "/home/tester/.local/share"},
        XdgCase{"XDG_CACHE_HOME", "/srv/cache", "/srv/cache"},
        XdgCase{"XDG_CACHE_HOME", std::nullopt, "/home/tester/.cache"},
        XdgCase{"XDG_CONFIG_HOME", "/srv/config", "/srv/config"},
        XdgCase{"XDG_CONFIG_HOME", std::nullopt, "/home/tester/.config"}));

TEST(LinuxPaths, ApplicationSupportAndCachesAreTheXdgFolders) {
    testing::TemporaryFolder root;
    ScopedEnvironment data("XDG_DATA_HOME", (root.path() / "d").string());
    ScopedEnvironment cache("XDG_CACHE_HOME", (root.path() / "c").string());
    LinuxPaths paths;
    EXPECT_EQ(paths.applicationSupport(), root.path() / "d");
    EXPECT_EQ(paths.caches(), root.path() / "c");
}

TEST(LinuxPaths, HomeWithoutTheVariableComesFromThePasswordDatabase) {
    ScopedEnvironment home("HOME", std::nullopt);
    auto folder = LinuxPaths{}.home();
    // Every account of the test machine has a home entry.
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute());
}

TEST(LinuxPaths, RuntimeAndTemporaryFolders) {
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
        ScopedEnvironment tmp("TMPDIR", std::nullopt);
        EXPECT_EQ(LinuxPaths{}.runtimeDirectory(), std::nullopt);
        EXPECT_EQ(LinuxPaths{}.temporaryDirectory(), "/tmp");
    }
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    ScopedEnvironment tmp("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(LinuxPaths{}.runtimeDirectory(), "/run/user/4242");
    EXPECT_EQ(LinuxPaths{}.temporaryDirectory(), "/var/tmp/x");
}

TEST(PlainFileName, RefusesWhatCouldLeaveTheFolder) {
    EXPECT_TRUE(isPlainFileName("com.orvane.Vesk"));
    EXPECT_TRUE(isPlainFileName(".hidden"));
    for (std::string_view bad : std::initializer_list<std::string_view>{"", ".", "..", "a/b", "../x", "/abs", std::string_view("a\0b", 3)}) {
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    }
}

} // namespace
} // namespace vesk::platform
