#include "Base/System/System.h"

#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>

namespace vesk::system {

namespace {

using Case = SystemErrorCase;

[[noreturn]] void fail(Case errorCase, const std::filesystem::path& path = {}) {
    throw SystemError(errorCase, errno, path);
}

} // namespace

FileDescriptor open(const std::filesystem::path& path, int flags, mode_t mode) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EINTR) fail(Case::open, path);
    }
}

void changeMode(const FileDescriptor& fd, mode_t mode, const std::filesystem::path& path) {
    if (::fchmod(fd.get(), mode) != 0) fail(Case::changeMode, path);
}

std::size_t read(const FileDescriptor& fd, std::span<std::byte> buffer, const std::filesystem::path& path) {
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) fail(Case::read, path);
    }
}

std::string readAll(const FileDescriptor& fd, const std::filesystem::path& path) {
    std::string bytes;
    std::array<std::byte, 64 * 1024> buffer;
    while (const std::size_t count = read(fd, buffer, path)) {
        bytes.append(reinterpret_cast<const char*>(buffer.data()), count);
    }
    return bytes;
}

void writeAll(const FileDescriptor& fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(Case::write, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void sync(const FileDescriptor& fd, const std::filesystem::path& path) {
    if (::fsync(fd.get()) != 0) fail(Case::sync, path);
}

void close(FileDescriptor& fd, const std::filesystem::path& path) {
    if (::close(fd.release()) != 0) fail(Case::close, path);
}

void rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) fail(Case::rename, to);
}

void link(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) fail(Case::link, to);
}

void unlink(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) fail(Case::unlink, path);
}

void makeDirectory(const std::filesystem::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) fail(Case::makeDirectory, path);
}

DescriptorPair pipe(int flags) {
    int fds[2];
    if (::pipe2(fds, flags) != 0) fail(Case::pipe);
    return DescriptorPair{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

DescriptorPair socketPair(int domain, int type, int protocol) {
    int fds[2];
    if (::socketpair(domain, type, protocol, fds) != 0) fail(Case::socketPair);
    return DescriptorPair{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

int poll(std::span<pollfd> fds, int timeoutMilliseconds) {
    for (pollfd& fd : fds) fd.revents = 0;
    const int ready = ::poll(fds.data(), fds.size(), timeoutMilliseconds);
    if (ready >= 0) return ready;
    if (errno != EINTR) fail(Case::poll);
    for (pollfd& fd : fds) fd.revents = 0;
    return 0;
}

FileDescriptor createTimer(clockid_t clock, int flags) {
    FileDescriptor timer(::timerfd_create(clock, flags));
    if (!timer) fail(Case::createTimer);
    return timer;
}

void setTimer(const FileDescriptor& timer, int flags, const itimerspec& value) {
    if (::timerfd_settime(timer.get(), flags, &value, nullptr) != 0) fail(Case::setTimer);
}

FileDescriptor createEventFd(unsigned initialValue, int flags) {
    FileDescriptor event(::eventfd(initialValue, flags));
    if (!event) fail(Case::createEventFd);
    return event;
}

namespace {

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

FileDescriptor tcpSocket() {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) fail(Case::socket);
    return socket;
}

void listenOnLoopback(const FileDescriptor& socket, std::uint16_t port, int backlog) {
    const sockaddr_in address = loopbackAddress(port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail(Case::bind);
    if (::listen(socket.get(), backlog) != 0) fail(Case::listen);
}

FileDescriptor accept(const FileDescriptor& socket) {
    for (;;) {
        FileDescriptor connection(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) return connection;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return FileDescriptor();
        fail(Case::accept);
    }
}

void connectToLoopback(const FileDescriptor& socket, std::uint16_t port) {
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
    if (errno != EINTR) fail(Case::connect);
    // An interrupted connect goes on in the background; wait for its outcome.
    pollfd fd{socket.get(), POLLOUT, 0};
    while (poll(std::span(&fd, 1), -1) == 0) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) fail(Case::connect);
    if (error != 0) throw SystemError(Case::connect, error);
}

void sendAll(const FileDescriptor& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            fail(Case::send);
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::size_t receive(const FileDescriptor& socket, std::span<std::byte> buffer) {
    for (;;) {
        const ssize_t count = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) fail(Case::receive);
    }
}

} // namespace vesk::system
