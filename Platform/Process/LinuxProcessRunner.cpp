#include "Platform/Process/ProcessRunner.h"

#include "Base/System/System.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

extern char** environ;

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 64 * 1024;

std::string systemMessage(int error) {
    return std::system_category().message(error);
}

[[noreturn]] void throwSystem(ProcessError::Case errorCase, const std::string& what, int error) {
    throw ProcessError(errorCase, fmt::format("{}: {}", what, systemMessage(error)), error);
}

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Pipe makePipe() {
    try {
        auto [read, write] = system::pipe(O_CLOEXEC);
        return Pipe{std::move(read), std::move(write)};
    } catch (const SystemError& e) {
        throwSystem(ProcessError::Case::ioFailed, "Could not create a pipe", e.systemError());
    }
}

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

bool hasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

void validate(const ProcessRequest& request) {
    const std::string& exe = request.executable.native();
    if (exe.empty() || !request.executable.is_absolute()) {
        throw ProcessError(ProcessError::Case::invalidRequest,
                           fmt::format("The program \"{}\" is not an absolute path.", exe));
    }
    if (hasNul(exe)) {
        throw ProcessError(ProcessError::Case::invalidRequest, "The program path holds a NUL byte.");
    }
    for (const auto& argument : request.arguments) {
        if (hasNul(argument)) {
            throw ProcessError(ProcessError::Case::invalidRequest, "An argument holds a NUL byte.");
        }
    }
    for (const auto& [name, value] : request.environment) {
        if (name.empty() || name.find('=') != std::string::npos || hasNul(name) || hasNul(value)) {
            throw ProcessError(ProcessError::Case::invalidRequest,
                               fmt::format("\"{}\" is not a valid environment entry.", name));
        }
    }
    if (request.workingDirectory && hasNul(request.workingDirectory->native())) {
        throw ProcessError(ProcessError::Case::invalidRequest, "The working folder holds a NUL byte.");
    }
}

std::vector<std::string> environmentFor(const ProcessRequest& request) {
    std::vector<std::string> entries;
    if (request.environmentMode == ProcessRequest::Environment::inherit && environ != nullptr) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view text(*entry);
            auto equals = text.find('=');
            std::string name(text.substr(0, equals));
            if (!request.environment.contains(name)) {
                entries.emplace_back(text);
            }
        }
    }
    for (const auto& [name, value] : request.environment) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

/// write(2) on a pipe whose reader may be gone, without letting SIGPIPE end
/// this process: the signal is blocked on this thread for the call and a
/// SIGPIPE it raised is consumed before the mask is restored.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    ssize_t n = ::write(fd, data, size);
    int error = errno;
    if (n < 0 && error == EPIPE && !wasPending) {
        timespec zero{};
        while (::sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return n;
}

/// One of the child's output streams: the bytes kept (up to `limit`, the rest
/// read and dropped) and our end of its pipe.
struct Capture {
    Capture(FileDescriptor pipe, std::size_t byteLimit) : fd(std::move(pipe)), limit(byteLimit) {}

    FileDescriptor fd;
    std::size_t limit = 0;
    std::string text;
    bool truncated = false;

    /// Reads once. Returns the bytes read; 0 when nothing was there (the pipe
    /// is closed at its end or on an error).
    std::size_t readOnce(char* buffer, std::size_t size) {
        ssize_t n = ::read(fd.get(), buffer, size);
        if (n < 0 && errno == EINTR) {
            return 0;
        }
        if (n < 0 && errno == EAGAIN) {
            return 0;
        }
        if (n <= 0) {
            fd.reset();
            return 0;
        }
        auto got = static_cast<std::size_t>(n);
        std::size_t room = text.size() < limit ? limit - text.size() : 0;
        if (got > room) {
            truncated = true;
        }
        text.append(buffer, std::min(got, room));
        return got;
    }
};

/// The spawn settings that are released on every path out of `spawn`.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void check(int result, const char* what) {
    if (result != 0) {
        throwSystem(ProcessError::Case::ioFailed, what, result);
    }
}

} // namespace

bool LinuxProcessRunner::isExecutable(const fs::path& path) const {
    if (!path.is_absolute() || hasNul(path.native())) {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

ProcessResult LinuxProcessRunner::run(const ProcessRequest& request) {
    validate(request);
    ProcessResult result;
    if (request.stopToken.stop_requested()) {
        result.cancelled = true;
        return result;
    }

    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(request.executable.native());
    argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environmentTexts = environmentFor(request);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    bool feedInput = !request.standardInput.empty();
    Pipe input;
    if (feedInput) {
        input = makePipe();
        setNonBlocking(input.write.get());
    }
    Pipe outputPipe = makePipe();
    Pipe errorPipe = makePipe();

    pid_t pid = -1;
    {
        SpawnSetup setup;
        if (feedInput) {
            check(::posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO),
                  "Could not set up standard input");
        } else {
            check(::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                                     O_RDONLY, 0),
                  "Could not set up standard input");
        }
        check(::posix_spawn_file_actions_adddup2(&setup.actions, outputPipe.write.get(), STDOUT_FILENO),
              "Could not set up standard output");
        check(::posix_spawn_file_actions_adddup2(&setup.actions, errorPipe.write.get(), STDERR_FILENO),
              "Could not set up standard error");
        // Nothing of ours beyond the three standard streams reaches the child,
        // whether or not it was opened close-on-exec.
        check(::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1),
              "Could not set up descriptor closing");
        if (request.workingDirectory) {
            check(::posix_spawn_file_actions_addchdir_np(&setup.actions,
                                                         request.workingDirectory->c_str()),
                  "Could not set up the working folder");
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        check(::posix_spawnattr_setflags(&setup.attributes,
                                         POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                             POSIX_SPAWN_SETSIGDEF),
              "Could not set up the process attributes");
        check(::posix_spawnattr_setpgroup(&setup.attributes, 0), "Could not set up the process group");
        check(::posix_spawnattr_setsigmask(&setup.attributes, &none), "Could not set up the signal mask");
        check(::posix_spawnattr_setsigdefault(&setup.attributes, &all),
              "Could not set up the signal dispositions");

        int spawned = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                                    envp.data());
        if (spawned != 0) {
            throw ProcessError(ProcessError::Case::launchFailed,
                               fmt::format("Could not start {}: {}", request.executable.string(),
                                           systemMessage(spawned)),
                               spawned);
        }
    }
    input.read.reset();
    Capture output{std::move(outputPipe.read), request.standardOutputLimit};
    Capture errors{std::move(errorPipe.read), request.standardErrorLimit};
    outputPipe.write.reset();
    errorPipe.write.reset();

    // A stop request wakes the poll below through this pipe.
    Pipe wake;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (request.stopToken.stop_possible()) {
        wake = makePipe();
        setNonBlocking(wake.write.get());
        int wakeFd = wake.write.get();
        onStop.emplace(request.stopToken, std::function<void()>([wakeFd] {
                           char byte = 1;
                           (void)writeWithoutSigpipe(wakeFd, &byte, 1);
                       }));
    }

    // Readable once the child has ended, so that a time-out still applies to
    // a child that closed its output early. Without it (an old kernel) the
    // loop ends with the output and the wait below is unbounded.
    // (The raw system call: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.)
    FileDescriptor exitWatch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool exited = false;

    std::optional<Clock::time_point> deadline;
    if (request.timeout) {
        // Bounded so that adding it to the clock cannot overflow.
        constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365 * 100);
        deadline = Clock::now() + std::min(*request.timeout, kLongest);
    }
    std::size_t inputWritten = 0;
    char buffer[kChunk];

    while (output.fd.valid() || errors.fd.valid() || input.write.valid() ||
           (exitWatch.valid() && !exited)) {
        int waitMs = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                result.timedOut = true;
                break;
            }
            waitMs = left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
        }
        pollfd fds[5];
        nfds_t count = 0;
        auto watch = [&](const FileDescriptor& fd, short events) {
            if (!fd.valid()) return -1;
            fds[count] = pollfd{fd.get(), events, 0};
            return static_cast<int>(count++);
        };
        int inputSlot = watch(input.write, POLLOUT);
        int outputSlot = watch(output.fd, POLLIN);
        int errorSlot = watch(errors.fd, POLLIN);
        int wakeSlot = watch(wake.read, POLLIN);
        int exitSlot = exited ? -1 : watch(exitWatch, POLLIN);
        // An interrupted wait comes back with nothing ready: the loop then
        // checks the deadline again.
        try {
            system::poll(std::span(fds, count), waitMs);
        } catch (const SystemError& e) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            throwSystem(ProcessError::Case::ioFailed, "Could not wait for the child's output", e.systemError());
        }
        if (wakeSlot >= 0 && fds[wakeSlot].revents != 0) {
            result.cancelled = true;
            break;
        }
        if (exitSlot >= 0 && fds[exitSlot].revents != 0) {
            exited = true;
            input.write.reset(); // nobody is left to read it
        }
        if (inputSlot >= 0 && fds[inputSlot].revents != 0) {
            const std::string& bytes = request.standardInput;
            std::size_t size = std::min(kChunk, bytes.size() - inputWritten);
            ssize_t n = writeWithoutSigpipe(input.write.get(), bytes.data() + inputWritten, size);
            if (n > 0) {
                inputWritten += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                input.write.reset(); // the child stopped reading; that is its business
            }
            if (inputWritten == bytes.size()) {
                input.write.reset(); // end of input
            }
        }
        if (outputSlot >= 0 && fds[outputSlot].revents != 0) {
            output.readOnce(buffer, sizeof buffer);
        }
        if (errorSlot >= 0 && fds[errorSlot].revents != 0) {
            errors.readOnce(buffer, sizeof buffer);
        }
    }

    bool killed = result.timedOut || result.cancelled;
    if (killed) {
        // The child and everything it started in its group.
        ::kill(-pid, SIGKILL);
    }
    input.write.reset();
    onStop.reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throwSystem(ProcessError::Case::ioFailed, "Could not wait for the child", errno);
        }
    }
    if (killed) {
        // Keep what the child wrote before it was killed, without waiting on
        // anything that escaped its group and still holds a pipe open.
        for (Capture* capture : {&output, &errors}) {
            if (!capture->fd.valid()) continue;
            setNonBlocking(capture->fd.get());
            std::size_t drained = 0;
            std::size_t got = 0;
            while (drained <= capture->limit &&
                   (got = capture->readOnce(buffer, sizeof buffer)) > 0) {
                drained += got;
            }
        }
    }
    result.standardOutput = std::move(output.text);
    result.standardOutputTruncated = output.truncated;
    result.standardError = std::move(errors.text);
    result.standardErrorTruncated = errors.truncated;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.terminationSignal = WTERMSIG(status);
    }
    return result;
}

} // namespace vesk::platform
