#include "Base/System/FileDescriptor.h"

#include <unistd.h>

#include <utility>

namespace vesk {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

FileDescriptor::~FileDescriptor() { reset(); }

int FileDescriptor::release() noexcept { return std::exchange(fd_, -1); }

void FileDescriptor::reset(int fd) noexcept {
    const int previous = std::exchange(fd_, fd < 0 ? -1 : fd);
    // Linux releases the number even when close(2) reports an error, so a
    // retry could close a descriptor another thread has just been given.
    if (previous >= 0 && previous != fd_) ::close(previous);
}

} // namespace vesk
