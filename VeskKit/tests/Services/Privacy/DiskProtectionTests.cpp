#include "VeskKit/Services/Privacy/LocalDiskProtection.h"

#include "Platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>

namespace vesk::kit {
namespace {

namespace fs = std::filesystem;
using platform::testing::TemporaryFolder;
using platform::testing::writeFile;

TEST(DiskProtection, ParseStatusToolOutput) {
    struct Case {
        std::string text;
        int exitCode;
        LocalDiskProtection expected;
    };
    const Case cases[] = {
        {"FileVault is On.\n", 0, LocalDiskProtection::enabled},
        {"  FileVault is Off.  \n", 0, LocalDiskProtection::disabled},
        {"FileVault is On.\n", 1, LocalDiskProtection::unknown},
        {"FileVault is on.", 0, LocalDiskProtection::unknown},
        {"FileVault is On.\nDeferred enablement appears to be active.", 0, LocalDiskProtection::unknown},
        {"", 0, LocalDiskProtection::unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLocalDiskProtection(c.text, c.exitCode), c.expected) << c.text;
    }
}

/// A fake sysfs: the block device of the temporary folder, described by the test.
class FakeSys {
public:
    explicit FakeSys(const fs::path& probe) : root_(folder_.path()) {
        struct stat status {};
        if (::stat(probe.c_str(), &status) != 0) throw std::runtime_error("stat");
        device_ = root_ / "dev" / "block" /
                  (std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev)));
    }
    const fs::path& root() const { return root_; }
    const fs::path& device() const { return device_; }

    /// A block device folder at `path` with an optional dm uuid.
    static void makeDevice(const fs::path& path, const std::string& dmUUID = {}) {
        fs::create_directories(path);
        if (!dmUUID.empty()) {
            fs::create_directories(path / "dm");
            writeFile(path / "dm" / "uuid", dmUUID + "\n");
        }
    }
    /// Makes `lower` a slave of `upper`, linked as sysfs does.
    void slave(const fs::path& upper, const std::string& name) {
        fs::create_directories(upper / "slaves");
        fs::create_directory_symlink(root_ / "class" / name, upper / "slaves" / name);
    }
    fs::path classDevice(const std::string& name) const { return root_ / "class" / name; }

private:
    TemporaryFolder folder_;
    fs::path root_;
    fs::path device_;
};

TEST(DiskProtection, LinuxProbeWalksMappedVolumes) {
    TemporaryFolder data;
    const fs::path missingRoot = data.path() / "Orvane" / "not-yet";

    {
        FakeSys sys(data.path());
        EXPECT_EQ(checkLocalDiskProtection(missingRoot, sys.root()), LocalDiskProtection::unknown);
        FakeSys::makeDevice(sys.device());
        EXPECT_EQ(checkLocalDiskProtection(missingRoot, sys.root()), LocalDiskProtection::disabled);
    }
    {
        FakeSys sys(data.path());
        FakeSys::makeDevice(sys.device(), "CRYPT-LUKS2-abc-luks");
        EXPECT_EQ(checkLocalDiskProtection(data.path(), sys.root()), LocalDiskProtection::enabled);
    }
    {
        // LVM volume on top of a LUKS volume on top of a partition.
        FakeSys sys(data.path());
        FakeSys::makeDevice(sys.device(), "LVM-xyz");
        FakeSys::makeDevice(sys.classDevice("dm-0"), "CRYPT-LUKS2-abc");
        FakeSys::makeDevice(sys.classDevice("sda3"));
        sys.slave(sys.device(), "dm-0");
        sys.slave(sys.classDevice("dm-0"), "sda3");
        EXPECT_EQ(checkLocalDiskProtection(data.path(), sys.root()), LocalDiskProtection::enabled);
    }
    {
        // LVM directly on a plain partition.
        FakeSys sys(data.path());
        FakeSys::makeDevice(sys.device(), "LVM-xyz");
        FakeSys::makeDevice(sys.classDevice("sda3"));
        sys.slave(sys.device(), "sda3");
        EXPECT_EQ(checkLocalDiskProtection(data.path(), sys.root()), LocalDiskProtection::disabled);
    }
    {
        // A mapped volume whose uuid cannot be read: cannot tell.
        FakeSys sys(data.path());
        FakeSys::makeDevice(sys.device());
        fs::create_directories(sys.device() / "dm");
        EXPECT_EQ(checkLocalDiskProtection(data.path(), sys.root()), LocalDiskProtection::unknown);
    }
}

} // namespace
} // namespace vesk::kit
