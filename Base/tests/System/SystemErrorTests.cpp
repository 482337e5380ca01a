#include "Base/System/System.h"

#include "Base/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(SystemError, TheCodeIsTheCallsNameAndTheTextNamesThePathAndTheReason) {
    struct Row {
        SystemErrorCase errorCase;
        const char* code;
    };
    const Row rows[] = {
        {SystemErrorCase::open, "open"},           {SystemErrorCase::read, "read"},
        {SystemErrorCase::changeMode, "fchmod"},
        {SystemErrorCase::write, "write"},         {SystemErrorCase::sync, "fsync"},
        {SystemErrorCase::close, "close"},         {SystemErrorCase::rename, "rename"},
        {SystemErrorCase::link, "link"},           {SystemErrorCase::unlink, "unlink"},
        {SystemErrorCase::makeDirectory, "mkdir"}, {SystemErrorCase::pipe, "pipe2"},
        {SystemErrorCase::socketPair, "socketpair"}, {SystemErrorCase::poll, "poll"},
        {SystemErrorCase::createTimer, "timerfd_create"}, {SystemErrorCase::setTimer, "timerfd_settime"},
        {SystemErrorCase::createEventFd, "eventfd"},
    };
    for (const Row& row : rows) {
        const SystemError error(row.errorCase, EACCES, "/some/file");
        EXPECT_EQ(error.code(), row.code);
        EXPECT_EQ(error.errorCase(), row.errorCase);
        EXPECT_EQ(error.systemError(), EACCES);
        EXPECT_EQ(error.path(), "/some/file");
        EXPECT_EQ(std::string(error.what()), std::string(row.code) + " /some/file: " + std::strerror(EACCES));
    }
    // Without a path the text is what std::system_error printed for the call.
    const SystemError timer(SystemErrorCase::createTimer, EMFILE);
    EXPECT_EQ(std::string(timer.what()), std::string("timerfd_create: ") + std::strerror(EMFILE));
}

TEST(System, FailuresCarryTheCallTheErrnoAndThePath) {
    TemporaryFolder tmp;
    const fs::path missing = tmp.path() / "missing" / "file";
    const fs::path existing = tmp.path() / "existing";
    testing::writeFile(existing, "x");

    struct Row {
        const char* name;
        std::function<void()> call;
        SystemErrorCase errorCase;
        int systemError;
        fs::path path;
    };
    const Row rows[] = {
        {"open", [&] { system::open(missing, O_RDONLY); }, SystemErrorCase::open, ENOENT, missing},
        {"open a link without following it",
         [&] {
             fs::create_symlink(existing, tmp.path() / "link");
             system::open(tmp.path() / "link", O_RDONLY | O_NOFOLLOW);
         },
         SystemErrorCase::open, ELOOP, tmp.path() / "link"},
        {"rename", [&] { system::rename(missing, existing); }, SystemErrorCase::rename, ENOENT, existing},
        {"link over an existing name", [&] { system::link(existing, existing); }, SystemErrorCase::link, EEXIST,
         existing},
        {"unlink", [&] { system::unlink(missing); }, SystemErrorCase::unlink, ENOENT, missing},
        {"mkdir", [&] { system::makeDirectory(existing, 0700); }, SystemErrorCase::makeDirectory, EEXIST, existing},
        {"read from a write-only descriptor",
         [&] {
             std::byte buffer[1];
             system::read(system::open(existing, O_WRONLY), buffer, existing);
         },
         SystemErrorCase::read, EBADF, existing},
        {"read a folder", [&] { system::readAll(system::open(tmp.path(), O_RDONLY), tmp.path()); },
         SystemErrorCase::read, EISDIR, tmp.path()},
        {"write to a read-only descriptor",
         [&] { system::writeAll(system::open(existing, O_RDONLY), "y", existing); }, SystemErrorCase::write, EBADF,
         existing},
    };
    for (const Row& row : rows) {
        try {
            row.call();
            ADD_FAILURE() << row.name << ": no error";
        } catch (const SystemError& e) {
            EXPECT_EQ(e.errorCase(), row.errorCase) << row.name;
            EXPECT_EQ(e.systemError(), row.systemError) << row.name;
            EXPECT_EQ(e.path(), row.path) << row.name;
        }
    }
}

TEST(System, ReadAllReadsToTheEndFromThePosition) {
    TemporaryFolder tmp;
    const fs::path file = tmp.path() / "f";
    std::string big(200 * 1024, 'a'); // more than one read's buffer
    big.back() = 'z';
    testing::writeFile(file, big);
    EXPECT_EQ(system::readAll(system::open(file, O_RDONLY), file), big);

    FileDescriptor fd = system::open(file, O_RDONLY);
    ASSERT_EQ(::lseek(fd.get(), static_cast<off_t>(big.size() - 1), SEEK_SET), static_cast<off_t>(big.size() - 1));
    EXPECT_EQ(system::readAll(fd, file), "z");
    EXPECT_EQ(system::readAll(fd, file), "");
}

TEST(System, CloseLeavesNothingHeldWhetherItFailedOrNot) {
    TemporaryFolder tmp;
    FileDescriptor fd = system::open(tmp.path() / "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int raw = fd.get();
    system::close(fd, tmp.path() / "f");
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);

    FileDescriptor stale(raw); // a number that is no longer open
    EXPECT_THROW(system::close(stale, "stale"), SystemError);
    EXPECT_FALSE(stale.valid());
}

TEST(System, PipeAndSocketPairHandBackOwnedConnectedEnds) {
    auto [read, write] = system::pipe(O_CLOEXEC);
    system::writeAll(write, "ping", "pipe");
    char buffer[4] = {};
    ASSERT_EQ(::read(read.get(), buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");

    auto [one, other] = system::socketPair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC);
    system::writeAll(one, "pong", "socket");
    ASSERT_EQ(::read(other.get(), buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
}

TEST(System, PollReportsReadinessAndTimesOutWithNothingReady) {
    auto [read, write] = system::pipe(O_CLOEXEC);
    pollfd fds[1] = {{read.get(), POLLIN, POLLIN}}; // a stale revents is cleared
    EXPECT_EQ(system::poll(fds, 0), 0);
    EXPECT_EQ(fds[0].revents, 0);
    system::writeAll(write, "x", "pipe");
    EXPECT_EQ(system::poll(fds, 0), 1);
    EXPECT_TRUE(fds[0].revents & POLLIN);
}

} // namespace
} // namespace vesk
