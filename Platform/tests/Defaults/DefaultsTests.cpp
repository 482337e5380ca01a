#include "Platform/Defaults/Defaults.h"
#include "Platform/Defaults/FakeDefaults.h"

#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <limits>
#include <thread>

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

std::string errorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const DefaultsError& e) {
        return e.code();
    }
    return "no error";
}

class LinuxDefaultsTest : public ::testing::Test {
protected:
    TemporaryFolder root;
    fs::path folder = root.path() / "Orvane";
};

TEST_F(LinuxDefaultsTest, ValuesSurviveANewInstanceAndTheFileIsOwnerOnly) {
    {
        LinuxDefaults defaults("com.orvane.Vesk", folder);
        defaults.set("vesk.models.provider", "anthropic");
        defaults.set("vesk.voice.voiceFirst", true);
        defaults.set("vesk.count", 3);
        defaults.set("vesk.ratio", 0.25);
        defaults.set("vesk.list", json::array({1, "two"}));
    }
    LinuxDefaults again("com.orvane.Vesk", folder);
    EXPECT_EQ(again.file(), folder / "com.orvane.Vesk.json");
    EXPECT_EQ(again.string("vesk.models.provider"), "anthropic");
    EXPECT_TRUE(again.boolean("vesk.voice.voiceFirst"));
    EXPECT_EQ(again.integer("vesk.count"), 3);
    EXPECT_EQ(again.doubleValue("vesk.ratio"), 0.25);
    EXPECT_EQ(again.object("vesk.list"), json::array({1, "two"}));
    EXPECT_EQ(modeOf(again.file()), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(json::parse(readFile(again.file())).is_object());
}

TEST_F(LinuxDefaultsTest, TheStandardFileIsUnderTheConfigHome) {
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", root.path().string());
    LinuxDefaults defaults("com.orvane.Vesk");
    EXPECT_EQ(defaults.file(), root.path() / "Orvane" / "com.orvane.Vesk.json");

    FakePaths noConfig;
    EXPECT_EQ(errorCode([&] { LinuxDefaults d("com.orvane.Vesk", noConfig); }), "no_config_folder");
}

TEST_F(LinuxDefaultsTest, DomainNamesThatAreNotPlainFileNamesAreRefused) {
    for (std::string bad : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_EQ(errorCode([&] { LinuxDefaults d(bad, folder); }), "invalid_domain") << bad;
    }
}

TEST_F(LinuxDefaultsTest, AChangeReplacesTheFileInsteadOfRewritingIt) {
    LinuxDefaults defaults("d", folder);
    defaults.set("a", 1);
    // A second name for the old file: an in-place rewrite would change what
    // it shows, an atomic replacement leaves it holding the old content.
    fs::path oldLink = root.path() / "old-link";
    fs::create_hard_link(defaults.file(), oldLink);
    std::string before = readFile(oldLink);
    ino_t inodeBefore = inodeOf(defaults.file());

    defaults.set("b", 2);

    EXPECT_EQ(readFile(oldLink), before);
    EXPECT_NE(inodeOf(defaults.file()), inodeBefore);
    EXPECT_EQ(json::parse(readFile(defaults.file())), json({{"a", 1}, {"b", 2}}));
    EXPECT_EQ(modeOf(defaults.file()), 0600u);
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"d.json"});
}

TEST_F(LinuxDefaultsTest, ADamagedFileReadsAsEmptyIsKeptAsideAndReplacedOnlyByAChange) {
    fs::create_directories(folder);
    const std::string damaged = "{\"vesk.a\": tru";
    writeFile(folder / "d.json", damaged);

    LinuxDefaults defaults("d", folder);
    EXPECT_EQ(defaults.object("vesk.a"), std::nullopt);
    EXPECT_FALSE(defaults.boolean("vesk.a"));
    EXPECT_EQ(readFile(folder / "d.json"), damaged) << "a read must not overwrite it";
    EXPECT_EQ(readFile(folder / "d.json.bad"), damaged);
    defaults.remove("vesk.a");
    EXPECT_EQ(readFile(folder / "d.json"), damaged) << "removing nothing writes nothing";

    defaults.set("vesk.b", "x");
    EXPECT_EQ(json::parse(readFile(folder / "d.json")), json({{"vesk.b", "x"}}));
    EXPECT_EQ(readFile(folder / "d.json.bad"), damaged);
}

TEST_F(LinuxDefaultsTest, ADamagedFileThatCannotBeCopiedAsideIsNeverReplaced) {
    fs::create_directories(folder / "d.json.bad" / "occupied");
    writeFile(folder / "d.json", "garbage");
    LinuxDefaults defaults("d", folder);
    EXPECT_EQ(errorCode([&] { defaults.set("k", 1); }), "write_failed");
    EXPECT_EQ(readFile(folder / "d.json"), "garbage");
    EXPECT_EQ(defaults.integer("k"), 1) << "kept for this run";

    // Once the copy can be made, the next change goes through.
    fs::remove_all(folder / "d.json.bad");
    defaults.set("k", 2);
    EXPECT_EQ(readFile(folder / "d.json.bad"), "garbage");
    EXPECT_EQ(json::parse(readFile(folder / "d.json")), json({{"k", 2}}));
}

TEST_F(LinuxDefaultsTest, AFileThatIsJsonButNotAnObjectCountsAsDamaged) {
    fs::create_directories(folder);
    writeFile(folder / "d.json", "[1,2]");
    LinuxDefaults defaults("d", folder);
    EXPECT_EQ(defaults.object("0"), std::nullopt);
    EXPECT_EQ(readFile(folder / "d.json.bad"), "[1,2]");
}

TEST_F(LinuxDefaultsTest, AChangeMadeByAnotherWriterIsSeen) {
    LinuxDefaults first("d", folder);
    LinuxDefaults second("d", folder);
    first.set("k", "one");
    EXPECT_EQ(second.string("k"), "one");
    second.set("k", "two");
    EXPECT_EQ(first.string("k"), "two");
    second.remove("k");
    EXPECT_EQ(first.object("k"), std::nullopt);
}

TEST_F(LinuxDefaultsTest, AFailedWriteIsReportedAndTheValueKeptForThisRun) {
    // The folder cannot be made: its parent is a regular file.
    writeFile(root.path() / "blocker", "x");
    LinuxDefaults defaults("d", root.path() / "blocker" / "Orvane");
    EXPECT_EQ(errorCode([&] { defaults.set("k", 5); }), "write_failed");
    EXPECT_EQ(defaults.integer("k"), 5);
}

TEST_F(LinuxDefaultsTest, AValueThatCannotBeWrittenChangesNothing) {
    LinuxDefaults defaults("d", folder);
    defaults.set("k", "kept");
    EXPECT_EQ(errorCode([&] { defaults.set("k", std::string("\xff\xfe")); }), "invalid_value");
    EXPECT_EQ(defaults.string("k"), "kept");
    EXPECT_EQ(json::parse(readFile(defaults.file())), json({{"k", "kept"}}));
}

TEST_F(LinuxDefaultsTest, ConcurrentWritersLoseNothing) {
    LinuxDefaults defaults("d", folder);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 10; ++i) {
                defaults.set("k" + std::to_string(t) + "." + std::to_string(i), i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto onDisk = json::parse(readFile(defaults.file()));
    EXPECT_EQ(onDisk.size(), 40u);
    EXPECT_EQ(onDisk.at("k3.9"), 9);
}

// ---- conversions, through the fake (the same base class serves both) ----

struct ReadCase {
    const char* name;
    json value;
    std::optional<std::string> string;
    bool boolean;
    std::int64_t integer;
    double doubleValue;
};

class DefaultsTypedReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DefaultsTypedReads, ConvertAsThePlatformDefaultsDo) {
    const auto& c = GetParam();
    FakeDefaults defaults;
    defaults.set("key", c.value);
    EXPECT_EQ(defaults.object("key"), c.value);
    EXPECT_EQ(defaults.string("key"), c.string);
    EXPECT_EQ(defaults.boolean("key"), c.boolean);
    EXPECT_EQ(defaults.integer("key"), c.integer);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("key"), c.doubleValue);
}

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultsTypedReads,
    ::testing::Values(
        ReadCase{"true", true, "1", true, 1, 1.0},
        ReadCase{"false", false, "0", false, 0, 0.0},
        ReadCase{"int", 42, "42", true, 42, 42.0},
        ReadCase{"zero", 0, "0", false, 0, 0.0},
        ReadCase{"negative", -7, "-7", true, -7, -7.0},
        ReadCase{"fraction", 2.75, "2.75", true, 2, 2.75},
        ReadCase{"negativeFraction", -2.75, "-2.75", true, -2, -2.75},
        ReadCase{"smallFraction", 0.25, "0.25", true, 0, 0.25},
        ReadCase{"hugeDouble", 1e30, "1e+30", true, kMax, 1e30},
        ReadCase{"hugeNegativeDouble", -1e30, "-1e+30", true, kMin, -1e30},
        ReadCase{"unsignedAboveRange", json(std::uint64_t{18446744073709551615u}),
                 "18446744073709551615", true, kMax, 18446744073709551615.0},
        ReadCase{"YES", "YES", "YES", true, 0, 0.0},
        ReadCase{"yes", "yes", "yes", true, 0, 0.0},
        ReadCase{"TRUE", "TRUE", "TRUE", true, 0, 0.0},
        ReadCase{"NO", "NO", "NO", false, 0, 0.0},
        ReadCase{"one", "1", "1", true, 1, 1.0},
        ReadCase{"zeroText", "0", "0", false, 0, 0.0},
        ReadCase{"paddedNumber", "  12", "  12", true, 12, 12.0},
        ReadCase{"signedNumber", "-3", "-3", true, -3, -3.0},
        ReadCase{"fractionText", "3.7", "3.7", true, 3, 3.7},
        ReadCase{"leadingNumber", "5abc", "5abc", true, 5, 5.0},
        ReadCase{"exponentText", "1e3", "1e3", true, 1, 1000.0},
        ReadCase{"nonNumeric", "abc", "abc", false, 0, 0.0},
        ReadCase{"infText", "inf", "inf", false, 0, 0.0},
        ReadCase{"empty", "", "", false, 0, 0.0},
        ReadCase{"overflowText", "99999999999999999999", "99999999999999999999", true, kMax,
                 1e20},
        ReadCase{"array", json::array({1}), std::nullopt, false, 0, 0.0},
        ReadCase{"object", json::object({{"a", 1}}), std::nullopt, false, 0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Defaults, MissingKeysReadAsNothingOrZero) {
    FakeDefaults defaults;
    EXPECT_EQ(defaults.object("missing"), std::nullopt);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
    EXPECT_FALSE(defaults.boolean("missing"));
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.doubleValue("missing"), 0.0);
}

TEST(Defaults, RegisteredDefaultsShowOnlyWhileNothingIsStored) {
    FakeDefaults defaults;
    defaults.registerDefaults({{"vesk.web.enabled", true}, {"vesk.n", 4}});
    defaults.registerDefaults({{"vesk.n", 5}});
    EXPECT_TRUE(defaults.boolean("vesk.web.enabled"));
    EXPECT_EQ(defaults.integer("vesk.n"), 5);

    defaults.set("vesk.web.enabled", false);
    EXPECT_FALSE(defaults.boolean("vesk.web.enabled"));
    defaults.remove("vesk.web.enabled");
    EXPECT_TRUE(defaults.boolean("vesk.web.enabled"));
    EXPECT_EQ(defaults.stored().count("vesk.n"), 0u) << "registrations are never stored";

    EXPECT_EQ(errorCode([&] { defaults.registerDefaults(json::array()); }), "invalid_defaults");
}

TEST_F(LinuxDefaultsTest, RegisteredDefaultsAreNotWritten) {
    LinuxDefaults defaults("d", folder);
    defaults.registerDefaults({{"r", 1}});
    defaults.set("s", 2);
    EXPECT_EQ(defaults.integer("r"), 1);
    EXPECT_EQ(json::parse(readFile(defaults.file())), json({{"s", 2}}));
}

TEST(Defaults, SettingNullRemoves) {
    FakeDefaults defaults;
    defaults.set("k", 1);
    defaults.set("k", nullptr);
    EXPECT_EQ(defaults.object("k"), std::nullopt);
    using Change = FakeDefaults::Change;
    EXPECT_EQ(defaults.changes(), (std::vector<Change>{{"k", json(1)}, {"k", std::nullopt}}));
}

TEST(FakeDefaults, ScriptedWriteFailureKeepsTheValueAndThrows) {
    FakeDefaults defaults;
    defaults.setFailWrites(true);
    EXPECT_EQ(errorCode([&] { defaults.set("k", 1); }), "write_failed");
    EXPECT_EQ(defaults.integer("k"), 1);
}

} // namespace
} // namespace vesk::platform
