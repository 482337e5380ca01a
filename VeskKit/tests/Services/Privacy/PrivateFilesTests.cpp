#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

namespace fs = std::filesystem;
using platform::testing::readFile;
using platform::testing::TemporaryFolder;
using platform::testing::writeFile;

int modeOf(const fs::path& path) { return PrivateFiles::mode(path).value_or(-1); }

void makeFolder(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void makeFile(const fs::path& path, mode_t mode, const std::string& bytes = "x") {
    writeFile(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

/// Restores the process umask at the end of the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(PrivateFiles, CreateDirectoryMakesOwnerOnlyFoldersAndNarrowsExisting) {
    ScopedUmask wide(022);
    TemporaryFolder tmp;
    const fs::path deep = tmp.path() / "a" / "b" / "c";
    PrivateFiles::createDirectory(deep);
    EXPECT_EQ(modeOf(tmp.path() / "a"), 0700);
    EXPECT_EQ(modeOf(tmp.path() / "a" / "b"), 0700);
    EXPECT_EQ(modeOf(deep), 0700);

    makeFolder(tmp.path() / "wide", 0777);
    PrivateFiles::createDirectory(tmp.path() / "wide");
    EXPECT_EQ(modeOf(tmp.path() / "wide"), 0700);

    writeFile(tmp.path() / "file", "x");
    try {
        PrivateFiles::createDirectory(tmp.path() / "file");
        FAIL();
    } catch (const PrivateFilesError& e) {
        EXPECT_EQ(e.code(), "create_directory_failed");
        EXPECT_EQ(e.systemError(), ENOTDIR);
    }
}

TEST(PrivateFiles, WriteIsAtomicOwnerOnlyAndLeavesNoTemporaryFiles) {
    ScopedUmask wide(0);
    TemporaryFolder tmp;
    const fs::path file = tmp.path() / "note.txt";
    makeFile(file, 0644, "old");
    PrivateFiles::write("new text", file);
    EXPECT_EQ(readFile(file), "new text");
    EXPECT_EQ(modeOf(file), 0600);

    writePrivately("again", file);
    EXPECT_EQ(readFile(file), "again");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"note.txt"});

    // A failed write leaves the target as it was and nothing beside it.
    try {
        PrivateFiles::write("x", tmp.path() / "missing" / "f");
        FAIL();
    } catch (const PrivateFilesError& e) {
        EXPECT_EQ(e.code(), "write_failed");
        EXPECT_EQ(e.systemError(), ENOENT);
    }
}

TEST(PrivateFiles, WriteOptions) {
    TemporaryFolder tmp;
    const fs::path file = tmp.path() / "data.bin";
    const std::vector<std::uint8_t> bytes{0, 1, 2, 255};

    makeFile(file, 0666, "previous contents that are longer");
    PrivateFiles::write(bytes, file, {.atomic = false});
    EXPECT_EQ(readFile(file), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(modeOf(file), 0600);

    for (bool atomic : {true, false}) {
        try {
            PrivateFiles::write(bytes, file, {.atomic = atomic, .withoutOverwriting = true});
            ADD_FAILURE() << atomic;
        } catch (const PrivateFilesError& e) {
            EXPECT_EQ(e.systemError(), EEXIST);
        }
    }
    const fs::path fresh = tmp.path() / "fresh.bin";
    PrivateFiles::write(bytes, fresh, {.atomic = true, .withoutOverwriting = true});
    EXPECT_EQ(readFile(fresh).size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

TEST(PrivateFiles, ProtectSetsExactModesAndLeavesLinksAndMissingItems) {
    TemporaryFolder tmp;
    makeFolder(tmp.path() / "open", 0777);
    makeFile(tmp.path() / "readonly", 0400);
    makeFile(tmp.path() / "outside", 0644);
    fs::create_symlink(tmp.path() / "outside", tmp.path() / "link");

    PrivateFiles::protect(tmp.path() / "open");
    PrivateFiles::protect(tmp.path() / "readonly");
    PrivateFiles::protect(tmp.path() / "link");
    fs::create_directory_symlink(tmp.path() / "open", tmp.path() / "folder-link");
    ::chmod((tmp.path() / "open").c_str(), 0755);
    PrivateFiles::protect(tmp.path() / "folder-link" / ""); // a trailing "/" must not follow the link
    EXPECT_EQ(modeOf(tmp.path() / "open"), 0755);
    PrivateFiles::protect(tmp.path() / "open");
    PrivateFiles::protect(tmp.path() / "missing");

    EXPECT_EQ(modeOf(tmp.path() / "open"), 0700);
    EXPECT_EQ(modeOf(tmp.path() / "readonly"), 0600);
    EXPECT_EQ(modeOf(tmp.path() / "outside"), 0644); // reached only through the link
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

TEST(PrivateFiles, HardenNarrowsOnlyExposedItemsAndKeepsOwnerAndSpecialBits) {
    TemporaryFolder tmp;
    const fs::path root = tmp.path() / "root";
    makeFolder(root, 0755);
    makeFolder(root / "sub", 0750);
    makeFolder(root / "sub" / "private", 0700);
    makeFile(root / "sub" / "a", 0644);
    makeFile(root / "b", 0604);
    makeFile(root / "script", 0700);
    makeFile(root / "setuid", 04755);
    makeFile(root / "unreadable", 0044);
    makeFile(root / ".hidden", 0660);

    const auto report = PrivateFiles::harden(root);
    EXPECT_EQ(report, (PrivateFiles::HardenReport{2, 5}));
    EXPECT_FALSE(report.isEmpty());

    EXPECT_EQ(modeOf(root), 0700);
    EXPECT_EQ(modeOf(root / "sub"), 0700);
    EXPECT_EQ(modeOf(root / "sub" / "private"), 0700);
    EXPECT_EQ(modeOf(root / "sub" / "a"), 0600);
    EXPECT_EQ(modeOf(root / "b"), 0600);
    EXPECT_EQ(modeOf(root / "script"), 0700);
    EXPECT_EQ(modeOf(root / "setuid"), 04700);
    EXPECT_EQ(modeOf(root / "unreadable"), 0600);
    EXPECT_EQ(modeOf(root / ".hidden"), 0600);

    EXPECT_TRUE(PrivateFiles::harden(root).isEmpty());
}

TEST(PrivateFiles, HardenNeverFollowsOrDescendsThroughPlantedLinks) {
    TemporaryFolder tmp;
    const fs::path outside = tmp.path() / "outside";
    makeFolder(outside, 0755);
    makeFile(outside / "secret", 0644);
    makeFile(tmp.path() / "target", 0644);

    const fs::path root = tmp.path() / "data";
    makeFolder(root, 0700);
    fs::create_directory_symlink(outside, root / "folder-link");
    fs::create_symlink(tmp.path() / "target", root / "file-link");
    fs::create_symlink(tmp.path() / "nowhere", root / "dangling");

    EXPECT_TRUE(PrivateFiles::harden(root).isEmpty());
    EXPECT_EQ(modeOf(outside), 0755);
    EXPECT_EQ(modeOf(outside / "secret"), 0644);
    EXPECT_EQ(modeOf(tmp.path() / "target"), 0644);
    EXPECT_TRUE(fs::is_symlink(root / "folder-link"));
}

TEST(PrivateFiles, HardenResolvesAContainerThatIsItselfALink) {
    TemporaryFolder tmp;
    makeFolder(tmp.path() / "real", 0755);
    makeFile(tmp.path() / "real" / "f", 0644);
    fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "alias");
    EXPECT_EQ(PrivateFiles::harden(tmp.path() / "alias"), (PrivateFiles::HardenReport{1, 1}));
    EXPECT_EQ(modeOf(tmp.path() / "real"), 0700);
}

TEST(PrivateFiles, HardenMissingPathAndSpecialFiles) {
    TemporaryFolder tmp;
    EXPECT_TRUE(PrivateFiles::harden(tmp.path() / "none").isEmpty());
    EXPECT_FALSE(fs::exists(tmp.path() / "none"));

    const fs::path root = tmp.path() / "root";
    makeFolder(root, 0700);
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((root / "fifo").c_str(), 0666), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (root / "sock").string();
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);

    EXPECT_EQ(PrivateFiles::harden(root), (PrivateFiles::HardenReport{0, 2}));
    EXPECT_EQ(modeOf(root / "fifo"), 0600);
    EXPECT_EQ(modeOf(root / "sock"), 0600);
    ::close(sock);
}

TEST(PrivateFiles, ModeAndExposure) {
    TemporaryFolder tmp;
    makeFile(tmp.path() / "f", 0640);
    EXPECT_EQ(PrivateFiles::mode(tmp.path() / "f"), 0640);
    EXPECT_TRUE(PrivateFiles::isExposed(tmp.path() / "f"));
    makeFile(tmp.path() / "g", 0600);
    EXPECT_FALSE(PrivateFiles::isExposed(tmp.path() / "g"));
    EXPECT_EQ(PrivateFiles::mode(tmp.path() / "none"), std::nullopt);
    EXPECT_FALSE(PrivateFiles::isExposed(tmp.path() / "none"));
}

TEST(PrivateFiles, RestrictProcessFileCreation) {
    ScopedUmask restore(022);
    PrivateFiles::restrictProcessFileCreation();
    EXPECT_EQ(::umask(077), 077);
}

} // namespace
} // namespace vesk::kit
