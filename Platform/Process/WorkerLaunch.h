#pragma once

// Runs a helper executable for one exchange over a socket pair: the child's
// standard input and output are one end of a local stream socket pair, its
// standard error is discarded, its environment is exactly the given
// variables and its working folder is "/". The request is written whole and
// the sending side shut down; the reply is read in 65,536-byte chunks up to a
// limit; the child is always reaped, killed first when the watchdog fires or
// the reply exceeds the limit.

#include "Platform/Process/ProcessRunner.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {

struct WorkerLaunchRequest {
    std::filesystem::path executable;
    std::string request;
    std::map<std::string, std::string> environment;
    std::size_t maximumReplyBytes = 0;
    /// Kill the worker after this long; also the socket send and receive time-outs.
    std::chrono::milliseconds timeout{60'000};
};

struct WorkerLaunchResult {
    std::string reply;
    /// The reply grew past the limit; reading stopped and the worker was killed.
    bool replyTooLarge = false;
    /// A read failed (other than an interrupted call).
    bool readFailed = false;
    bool timedOut = false;
    std::optional<int> exitCode;
    std::optional<int> terminationSignal;
};

/// Throws ProcessError ("invalid_request", "launch_failed", "io_failed")
/// when the exchange cannot start.
WorkerLaunchResult launchWorker(const WorkerLaunchRequest& request);

inline constexpr std::size_t kWorkerReplyChunkBytes = 65'536;

} // namespace vesk::platform
