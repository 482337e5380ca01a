#pragma once

#include "Base/Core/Error.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace vesk::platform {

/// The cases of ProcessError.
enum class ProcessErrorCase {
    /// A relative executable path, a NUL byte in an argument, a bad
    /// environment name.
    invalidRequest,
    /// The system refused to start it: missing, not executable, missing
    /// working folder; `systemError()` holds errno.
    launchFailed,
    /// Pipes could not be made or read.
    ioFailed,
    /// The fake has no answer.
    notScripted,
};

inline constexpr std::pair<ProcessErrorCase, std::string_view> kProcessErrorCaseRaw[] = {
    {ProcessErrorCase::invalidRequest, "invalid_request"},
    {ProcessErrorCase::launchFailed, "launch_failed"},
    {ProcessErrorCase::ioFailed, "io_failed"},
    {ProcessErrorCase::notScripted, "not_scripted"},
};

constexpr std::string_view toString(ProcessErrorCase errorCase) { return rawCode(kProcessErrorCaseRaw, errorCase); }

/// A program could not be started.
class ProcessError : public vesk::CaseError<ProcessErrorCase> {
public:
    ProcessError(Case errorCase, const std::string& message, int systemError = 0)
        : CaseError(errorCase, message), systemError_(systemError) {}
    int systemError() const noexcept { return systemError_; }

private:
    int systemError_;
};

/// What to run. The program is started directly from its argument vector,
/// never through a shell, so no argument is ever interpreted.
struct ProcessRequest {
    enum class Environment {
        inherit, ///< this process's environment, then `environment` on top
        exact,   ///< exactly `environment`
    };

    /// An absolute path; the PATH is not searched.
    std::filesystem::path executable;
    /// argv[1...]; argv[0] is the executable's path.
    std::vector<std::string> arguments;
    Environment environmentMode = Environment::inherit;
    std::map<std::string, std::string> environment;
    /// The child's working folder; this process's when nothing.
    std::optional<std::filesystem::path> workingDirectory;
    /// Bytes written to the child's standard input, which is then closed. An
    /// empty input gives the child /dev/null.
    std::string standardInput;
    /// After this long the child's whole process group is killed and the
    /// result says `timedOut`. Nothing means no limit.
    std::optional<std::chrono::milliseconds> timeout;
    /// When stop is requested the process group is killed and the result
    /// says `cancelled`.
    std::stop_token stopToken;
    /// Bytes kept of each stream; the rest is read and dropped, so the child
    /// never blocks on a full pipe.
    std::size_t standardOutputLimit = 16 * 1024 * 1024;
    std::size_t standardErrorLimit = 1024 * 1024;
};

struct ProcessResult {
    std::string standardOutput;
    std::string standardError;
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;
    /// The exit status when the child exited.
    std::optional<int> exitCode;
    /// The signal that ended the child.
    std::optional<int> terminationSignal;
    bool timedOut = false;
    bool cancelled = false;

    /// Exited with status 0, neither timed out nor cancelled.
    bool succeeded() const noexcept { return !timedOut && !cancelled && exitCode == 0; }
    bool operator==(const ProcessResult&) const = default;
};

/// Runs child processes. Callers run "/usr/bin/..." tools only when
/// `isExecutable` says they are there, and take their failure path otherwise.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    /// Runs the program to its end (or time-out or cancellation) and returns
    /// what it did. A program that ran and failed is a result, not an error;
    /// ProcessError means it could not be started at all.
    virtual ProcessResult run(const ProcessRequest& request) = 0;

    /// True when `path` is an absolute path of a regular file this process
    /// may execute.
    virtual bool isExecutable(const std::filesystem::path& path) const = 0;
};

/// posix_spawn with every descriptor above 2 closed in the child, the child in
/// a process group of its own (so a time-out kills its children too), default
/// signal dispositions and an empty signal mask.
class LinuxProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const ProcessRequest& request) override;
    bool isExecutable(const std::filesystem::path& path) const override;
};

/// Scripted answers for tests. `run` records the request, then answers from
/// the handler when one is set, else with the oldest queued result; with
/// neither it throws ProcessError "not_scripted". `isExecutable` is true for
/// the paths marked executable.
class FakeProcessRunner final : public ProcessRunner {
public:
    using Handler = std::function<ProcessResult(const ProcessRequest&)>;

    void enqueue(ProcessResult result);
    void setHandler(Handler handler);
    void setExecutable(const std::filesystem::path& path, bool executable = true);

    ProcessResult run(const ProcessRequest& request) override;
    bool isExecutable(const std::filesystem::path& path) const override;

    /// Every request so far, oldest first (stop tokens included as given).
    std::vector<ProcessRequest> requests() const;

private:
    mutable std::mutex mutex_;
    std::deque<ProcessResult> queued_;
    Handler handler_;
    std::set<std::filesystem::path> executables_;
    std::vector<ProcessRequest> requests_;
};

} // namespace vesk::platform
