#include "Base/System/FileDescriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>
#include <utility>

namespace vesk {
namespace {

static_assert(!std::is_copy_constructible_v<FileDescriptor>);
static_assert(!std::is_copy_assignable_v<FileDescriptor>);
static_assert(std::is_nothrow_move_constructible_v<FileDescriptor>);
static_assert(std::is_nothrow_move_assignable_v<FileDescriptor>);

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

/// A fresh descriptor number of this process.
int openNull() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(FileDescriptor, ClosesWhatItOwnsWhenItEnds) {
    const int raw = openNull();
    {
        FileDescriptor fd(raw);
        EXPECT_TRUE(fd.valid());
        EXPECT_TRUE(fd);
        EXPECT_EQ(fd.get(), raw);
    }
    EXPECT_FALSE(isOpen(raw));
}

TEST(FileDescriptor, HoldsNothingByDefaultOrForAFailedCall) {
    for (const FileDescriptor& fd : {FileDescriptor(), FileDescriptor(-1), FileDescriptor(-7)}) {
        EXPECT_FALSE(fd.valid());
        EXPECT_FALSE(fd);
        EXPECT_EQ(fd.get(), -1);
    }
}

TEST(FileDescriptor, MovingHandsOverOwnershipAndClosesOnlyOnce) {
    const int raw = openNull();
    FileDescriptor first(raw);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);

    // Assignment closes what the target held and takes the source's.
    const int other = openNull();
    FileDescriptor third(other);
    third = std::move(second);
    EXPECT_FALSE(isOpen(other));
    EXPECT_EQ(third.get(), raw);
    EXPECT_FALSE(second.valid());

    auto& alias = third;
    third = std::move(alias);
    EXPECT_TRUE(isOpen(raw)) << "a self-move keeps the descriptor";
    third.reset();
    EXPECT_FALSE(isOpen(raw));
}

TEST(FileDescriptor, ReleaseGivesUpOwnershipWithoutClosing) {
    const int raw = openNull();
    int released = -1;
    {
        FileDescriptor fd(raw);
        released = fd.release();
        EXPECT_FALSE(fd.valid());
    }
    EXPECT_EQ(released, raw);
    EXPECT_TRUE(isOpen(raw));
    ::close(raw);
}

TEST(FileDescriptor, ResetClosesTheOldAndTakesTheNew) {
    const int first = openNull();
    const int second = openNull();
    FileDescriptor fd(first);
    fd.reset(second);
    EXPECT_FALSE(isOpen(first));
    EXPECT_EQ(fd.get(), second);
    fd.reset(second);
    EXPECT_TRUE(isOpen(second)) << "resetting to the held number keeps it";
    fd.reset();
    EXPECT_FALSE(isOpen(second));
    EXPECT_FALSE(fd.valid());
}

} // namespace
} // namespace vesk
