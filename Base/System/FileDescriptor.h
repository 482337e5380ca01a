#pragma once

namespace vesk {

/// The one owner of an operating-system file descriptor: it closes the
/// descriptor when it is destroyed or reset, and moves but never copies, so
/// every descriptor has exactly one owner and is closed exactly once.
///
/// Closing on destruction ignores the result of close(2); where a failed
/// close must be reported (a file about to be published), close it through
/// `system::close`, which throws. Not thread-safe: one owner, one thread at a
/// time, like the descriptor number it holds.
class FileDescriptor {
public:
    /// Holds nothing.
    FileDescriptor() noexcept = default;
    /// Takes ownership of `fd`; a negative value (a failed call's result)
    /// holds nothing.
    explicit FileDescriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    /// The descriptor number, -1 when nothing is held. Ownership stays here.
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    /// Gives up ownership without closing; the caller closes the result.
    [[nodiscard]] int release() noexcept;
    /// Closes what is held (ignoring the result) and takes `fd` instead.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

} // namespace vesk
