#pragma once

#include "Base/System/FileDescriptor.h"
#include "Base/System/SystemError.h"

#include <poll.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

struct itimerspec;

/// The system calls the project makes, each wrapped once: a failure throws
/// SystemError with the call (its case), errno and the path it acted on, and
/// every descriptor comes back owned by a FileDescriptor. Each function says
/// how it treats a call interrupted by a signal (EINTR).
///
/// Stateless; every function may be called from any thread.
namespace vesk::system {

/// open(2). Retried when interrupted.
FileDescriptor open(const std::filesystem::path& path, int flags, mode_t mode = 0);

/// fchmod(2) of the open file; `path` names it in the error.
void changeMode(const FileDescriptor& fd, mode_t mode, const std::filesystem::path& path);

/// read(2) of at most `buffer.size()` bytes, retried when interrupted.
/// Returns how many were read; 0 is the end of the file. `path` names the
/// file in the error.
std::size_t read(const FileDescriptor& fd, std::span<std::byte> buffer, const std::filesystem::path& path);

/// Every byte from the descriptor's position to the end of the file.
std::string readAll(const FileDescriptor& fd, const std::filesystem::path& path);

/// write(2) until every byte is written, retrying short and interrupted
/// writes; `path` names the file in the error.
void writeAll(const FileDescriptor& fd, std::string_view bytes, const std::filesystem::path& path);

/// fsync(2); `path` names the file in the error.
void sync(const FileDescriptor& fd, const std::filesystem::path& path);

/// close(2), reporting its failure (a write the file system could not keep).
/// `fd` holds nothing afterwards, failed or not: the number is gone either
/// way, so the call is never retried.
void close(FileDescriptor& fd, const std::filesystem::path& path);

/// rename(2): replaces whatever `to` names (a link itself, never its target).
void rename(const std::filesystem::path& from, const std::filesystem::path& to);

/// link(2): a second name `to` for `from`; fails with EEXIST rather than
/// replace anything at `to`, a dangling link included. The error names `to`.
void link(const std::filesystem::path& from, const std::filesystem::path& to);

/// unlink(2).
void unlink(const std::filesystem::path& path);

/// mkdir(2) of one folder with `mode` (less the process's file mask).
void makeDirectory(const std::filesystem::path& path, mode_t mode);

/// The two ends of a pipe or socket pair.
struct DescriptorPair {
    FileDescriptor first;
    FileDescriptor second;
};

/// pipe2(2): `first` is the read end, `second` the write end.
DescriptorPair pipe(int flags);

/// socketpair(2) of two connected sockets.
DescriptorPair socketPair(int domain, int type, int protocol = 0);

/// poll(2) with a time-out in milliseconds (-1 waits for ever). Returns the
/// number of ready descriptors; an interrupted wait returns 0 with no
/// `revents` set, as a time-out does, so the caller re-checks its deadline.
int poll(std::span<pollfd> fds, int timeoutMilliseconds);

/// timerfd_create(2).
FileDescriptor createTimer(clockid_t clock, int flags);

/// timerfd_settime(2); the previous setting is not returned.
void setTimer(const FileDescriptor& timer, int flags, const itimerspec& value);

/// eventfd(2).
FileDescriptor createEventFd(unsigned initialValue, int flags);

/// socket(2) of an IPv4 TCP stream, close-on-exec.
FileDescriptor tcpSocket();

/// bind(2) of `socket` to 127.0.0.1 at `port`, then listen(2) with
/// `backlog`. No address reuse is asked for, so a port that another socket
/// holds (or left in TIME_WAIT) fails with EADDRINUSE.
void listenOnLoopback(const FileDescriptor& socket, std::uint16_t port, int backlog);

/// accept4(2), close-on-exec, retried when interrupted. Gives nothing when no
/// connection is waiting on a non-blocking socket (EAGAIN) or the peer gave
/// up before it was taken (ECONNABORTED).
FileDescriptor accept(const FileDescriptor& socket);

/// connect(2) of `socket` to 127.0.0.1 at `port`, retried when interrupted.
void connectToLoopback(const FileDescriptor& socket, std::uint16_t port);

/// send(2) of every byte, without SIGPIPE, retrying short and interrupted
/// sends.
void sendAll(const FileDescriptor& socket, std::string_view bytes);

/// recv(2) of at most `buffer.size()` bytes, retried when interrupted;
/// 0 is the end of the peer's input.
std::size_t receive(const FileDescriptor& socket, std::span<std::byte> buffer);

} // namespace vesk::system
