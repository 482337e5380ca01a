#include "Platform/Process/WorkerLaunch.h"

#include "Base/System/System.h"

#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::platform {

WorkerLaunchResult launchWorker(const WorkerLaunchRequest& request) {
    if (!request.executable.is_absolute()) throw ProcessError(ProcessError::Case::invalidRequest, "the worker path must be absolute");
    for (const auto& [name, value] : request.environment) {
        if (name.empty() || name.find_first_of("=\0", 0, 2) != std::string::npos ||
            value.find('\0') != std::string::npos) {
            throw ProcessError(ProcessError::Case::invalidRequest, "bad environment variable");
        }
    }
    system::DescriptorPair pair;
    try {
        pair = system::socketPair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC);
    } catch (const SystemError& e) {
        throw ProcessError(ProcessError::Case::ioFailed, "socketpair failed", e.systemError());
    }
    FileDescriptor parent = std::move(pair.first);
    FileDescriptor child = std::move(pair.second);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(request.timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((request.timeout.count() % 1000) * 1000);
    ::setsockopt(parent.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(parent.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, child.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    std::vector<std::string> environment;
    for (const auto& [name, value] : request.environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = request.executable.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw ProcessError(ProcessError::Case::launchFailed, "the worker could not be started", spawned);
    child.reset();

    // The watchdog kills the worker when the exchange outlives the time-out;
    // it is woken and joined as soon as the worker has been reaped.
    WorkerLaunchResult result;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, request.timeout, [&] { return finished; })) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
        }
    });

    std::size_t written = 0;
    while (written < request.request.size()) {
        const ssize_t n = ::send(parent.get(), request.request.data() + written, request.request.size() - written,
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the worker stopped reading; its status tells why
        written += static_cast<std::size_t>(n);
    }
    ::shutdown(parent.get(), SHUT_WR);

    std::vector<char> chunk(kWorkerReplyChunkBytes);
    for (;;) {
        const ssize_t n = ::recv(parent.get(), chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.readFailed = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (n == 0) break;
        if (result.reply.size() + static_cast<std::size_t>(n) > request.maximumReplyBytes) {
            result.replyTooLarge = true;
            ::kill(pid, SIGKILL);
            break;
        }
        result.reply.append(chunk.data(), static_cast<std::size_t>(n));
    }

    // Wait for the exit without reaping, so the watchdog can never signal a
    // recycled process id; reap only once the watchdog is gone.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    wake.notify_all();
    watchdog.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.terminationSignal = WTERMSIG(status);
    return result;
}

} // namespace vesk::platform
