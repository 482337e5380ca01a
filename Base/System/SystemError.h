#pragma once

#include "Base/Core/Error.h"

#include <filesystem>
#include <string_view>

namespace vesk {

/// The system call that failed. The raw code of each case is the call's own
/// name, so `code()` reads as the call a system trace would show.
enum class SystemErrorCase {
    open,          ///< "open"
    changeMode,    ///< "fchmod"
    read,          ///< "read"
    write,         ///< "write"
    sync,          ///< "fsync"
    close,         ///< "close"
    rename,        ///< "rename"
    link,          ///< "link"
    unlink,        ///< "unlink"
    makeDirectory, ///< "mkdir"
    pipe,          ///< "pipe2"
    socketPair,    ///< "socketpair"
    poll,          ///< "poll"
    createTimer,   ///< "timerfd_create"
    setTimer,      ///< "timerfd_settime"
    createEventFd, ///< "eventfd"
    socket,        ///< "socket"
    bind,          ///< "bind"
    listen,        ///< "listen"
    accept,        ///< "accept4"
    connect,       ///< "connect"
    send,          ///< "send"
    receive,       ///< "recv"
};

std::string_view toString(SystemErrorCase errorCase);

/// A system call failed: which call (the case), the errno it set and the path
/// it acted on (empty for calls on no path). `what()` is
/// "<call> <path>: <strerror>", or "<call>: <strerror>" without a path.
class SystemError : public CaseError<SystemErrorCase> {
public:
    SystemError(Case errorCase, int systemError, std::filesystem::path path = {});

    /// The errno of the failing call.
    int systemError() const noexcept { return systemError_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    int systemError_;
    std::filesystem::path path_;
};

} // namespace vesk
