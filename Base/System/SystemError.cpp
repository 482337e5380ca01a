#include "Base/System/SystemError.h"

#include <string>
#include <system_error>
#include <utility>

namespace vesk {

namespace {

constexpr std::pair<SystemErrorCase, std::string_view> kRawCodes[] = {
    {SystemErrorCase::open, "open"},
    {SystemErrorCase::read, "read"},
    {SystemErrorCase::changeMode, "fchmod"},
    {SystemErrorCase::write, "write"},
    {SystemErrorCase::sync, "fsync"},
    {SystemErrorCase::close, "close"},
    {SystemErrorCase::rename, "rename"},
    {SystemErrorCase::link, "link"},
    {SystemErrorCase::unlink, "unlink"},
    {SystemErrorCase::makeDirectory, "mkdir"},
    {SystemErrorCase::pipe, "pipe2"},
    {SystemErrorCase::socketPair, "socketpair"},
    {SystemErrorCase::poll, "poll"},
    {SystemErrorCase::createTimer, "timerfd_create"},
    {SystemErrorCase::setTimer, "timerfd_settime"},
    {SystemErrorCase::createEventFd, "eventfd"},
    {SystemErrorCase::socket, "socket"},
    {SystemErrorCase::bind, "bind"},
    {SystemErrorCase::listen, "listen"},
    {SystemErrorCase::accept, "accept4"},
    {SystemErrorCase::connect, "connect"},
    {SystemErrorCase::send, "send"},
    {SystemErrorCase::receive, "recv"},
};

std::string messageOf(SystemErrorCase errorCase, int systemError, const std::filesystem::path& path) {
    std::string message(toString(errorCase));
    if (!path.empty()) message += " " + path.string();
    return message + ": " + std::generic_category().message(systemError);
}

} // namespace

std::string_view toString(SystemErrorCase errorCase) { return rawCode(kRawCodes, errorCase); }

SystemError::SystemError(Case errorCase, int systemError, std::filesystem::path path)
    : CaseError(errorCase, messageOf(errorCase, systemError, path)), systemError_(systemError),
      path_(std::move(path)) {}

} // namespace vesk
