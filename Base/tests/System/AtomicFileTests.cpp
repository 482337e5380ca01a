#include "Base/System/AtomicFile.h"

#include "Base/System/SystemError.h"
#include "Base/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using testing::modeOf;
using testing::namesIn;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

class AtomicFileTest : public ::testing::Test {
protected:
    TemporaryFolder tmp;
    fs::path file = tmp.path() / "data.json";
};

TEST_F(AtomicFileTest, WritesANewOwnerOnlyFileWhateverTheFileMaskAndLeavesNoTemporary) {
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        const fs::path target = tmp.path() / ("mask-" + std::to_string(mask));
        const mode_t previous = ::umask(mask);
        writeFileAtomically(target, "{\"a\":1}\n");
        ::umask(previous);
        EXPECT_EQ(readFile(target), "{\"a\":1}\n") << mask;
        EXPECT_EQ(modeOf(target), 0600u) << mask;
    }
    writeFileAtomically(file, "");
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(namesIn(tmp.path()), (Names{"data.json", "mask-0", "mask-18", "mask-191"}));
}

TEST_F(AtomicFileTest, ReplacingPutsANewFileInPlaceOfTheOld) {
    writeFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // A second name for the old file: an in-place rewrite would change what
    // it shows, a replacement leaves it holding the old content.
    fs::create_hard_link(file, tmp.path() / "old-name");
    const ino_t before = inodeOf(file);

    writeFileAtomically(file, "new", AtomicPublish::replace);

    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(readFile(tmp.path() / "old-name"), "old");
    EXPECT_EQ(namesIn(tmp.path()), (Names{"data.json", "old-name"}));
}

TEST_F(AtomicFileTest, WithoutReplacingCreatesOnlyANewName) {
    writeFileAtomically(file, "first", AtomicPublish::withoutReplacing);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(modeOf(file), 0600u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u) << "the temporary name is gone";
    EXPECT_EQ(namesIn(tmp.path()), (Names{"data.json"}));
}

TEST_F(AtomicFileTest, ASymbolicLinkTargetIsReplacedItselfAndWhatItNamesIsNeverWritten) {
    const fs::path elsewhere = tmp.path() / "elsewhere";
    writeFile(elsewhere, "outside");
    fs::create_symlink(elsewhere, file);

    writeFileAtomically(file, "new");

    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(readFile(elsewhere), "outside");
}

/// A failure at each step leaves the target as it was and no temporary file.
TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheTargetAndNoTemporary) {
    struct Row {
        const char* name;
        /// Prepares the folder; returns the path to write.
        std::function<fs::path()> setUp;
        AtomicPublish publish;
        SystemErrorCase errorCase;
        int systemError;
    };
    const Row rows[] = {
        {"the folder is missing", [&] { return tmp.path() / "missing" / "data.json"; }, AtomicPublish::replace,
         SystemErrorCase::open, ENOENT},
        {"the path names no file", [&] { return tmp.path() / ""; }, AtomicPublish::replace, SystemErrorCase::open,
         EISDIR},
        {"the target is a folder with contents",
         [&] {
             fs::create_directories(file / "inside");
             return file;
         },
         AtomicPublish::replace, SystemErrorCase::rename, EISDIR},
        {"the target exists",
         [&] {
             writeFile(file, "old");
             return file;
         },
         AtomicPublish::withoutReplacing, SystemErrorCase::link, EEXIST},
        {"the target is a dangling link",
         [&] {
             fs::create_symlink(tmp.path() / "nowhere", file);
             return file;
         },
         AtomicPublish::withoutReplacing, SystemErrorCase::link, EEXIST},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(file);
        const fs::path target = row.setUp();
        const Names before = namesIn(tmp.path());
        const std::string oldBytes = fs::is_regular_file(target) ? readFile(target) : "";
        try {
            writeFileAtomically(target, "new content", row.publish);
            ADD_FAILURE() << "no error";
        } catch (const SystemError& e) {
            EXPECT_EQ(e.errorCase(), row.errorCase);
            EXPECT_EQ(e.systemError(), row.systemError);
        }
        EXPECT_EQ(namesIn(tmp.path()), before);
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(readFile(target), oldBytes);
        }
    }
}

/// Limits the size of files this process writes for one scope; a write past
/// it fails with EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_{};
};

TEST_F(AtomicFileTest, AWriteThatFailsHalfWayLeavesTheOldFileAndRemovesThePartialOne) {
    writeFile(file, "old");
    try {
        ScopedFileSizeLimit limit(4);
        writeFileAtomically(file, "longer than four bytes");
        ADD_FAILURE() << "no error";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.errorCase(), SystemErrorCase::write);
        EXPECT_EQ(e.systemError(), EFBIG);
        EXPECT_EQ(e.path().parent_path(), tmp.path()) << "the error names the temporary file";
        EXPECT_NE(e.path(), file);
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(namesIn(tmp.path()), (Names{"data.json"}));
}

} // namespace
} // namespace vesk
