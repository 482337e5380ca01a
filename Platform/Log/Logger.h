#pragma once

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::platform {

enum class LogLevel { debug, info, notice, error, fault };

/// "debug", "info", "notice", "error" or "fault".
std::string_view toString(LogLevel level);

/// One line as a logger hands it over.
struct LogRecord {
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;
    bool operator==(const LogRecord&) const = default;
};

/// A handle of the system log with a subsystem and a category.
///
/// Lines go to syslog under the identity "com.orvane" (the facility LOG_USER),
/// with the category in brackets before the message: "[memory] distill.start
/// count=3". A subsystem other than "com.orvane" is named too:
/// "[other.subsystem/memory] ...". Levels map to LOG_DEBUG, LOG_INFO,
/// LOG_NOTICE, LOG_ERR and LOG_CRIT.
///
/// Messages are written as given: callers put only public values in them
/// (never secrets or user content). Loggers are cheap values, safe to use from
/// any thread.
class Logger {
public:
    static constexpr std::string_view kIdentity = "com.orvane";

    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const noexcept { return subsystem_; }
    const std::string& category() const noexcept { return category_; }

    void log(LogLevel level, std::string_view message) const;

    void debug(std::string_view message) const { log(LogLevel::debug, message); }
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void notice(std::string_view message) const { log(LogLevel::notice, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }
    void fault(std::string_view message) const { log(LogLevel::fault, message); }

    /// Formatted forms: `info("distill.start count={}", n)`.
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    void debug(fmt::format_string<Args...> f, Args&&... args) const {
        log(LogLevel::debug, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    void info(fmt::format_string<Args...> f, Args&&... args) const {
        log(LogLevel::info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    void notice(fmt::format_string<Args...> f, Args&&... args) const {
        log(LogLevel::notice, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    void error(fmt::format_string<Args...> f, Args&&... args) const {
        log(LogLevel::error, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
        requires(sizeof...(Args) > 0)
    void fault(fmt::format_string<Args...> f, Args&&... args) const {
        log(LogLevel::fault, fmt::format(f, std::forward<Args>(args)...));
    }

    /// The syslog text of a line: "[category] message".
    std::string formatLine(std::string_view message) const;

private:
    std::string subsystem_;
    std::string category_;
};

/// The test hook: while a LogCapture lives, every logger of the process hands
/// its lines to the capture instead of syslog. Captures nest; the newest one
/// receives the lines, and the one before it is restored when it ends.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The lines captured so far, oldest first.
    std::vector<LogRecord> records() const;
    void clear();

    /// Shared with the logging path so a line in flight on another thread
    /// never touches a capture that is being destroyed.
    struct Sink;

private:
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<Sink> previous_;
};

} // namespace vesk::platform
