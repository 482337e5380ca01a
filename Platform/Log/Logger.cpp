#include "Platform/Log/Logger.h"

#include <syslog.h>

namespace vesk::platform {

struct LogCapture::Sink {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
};

namespace {

// The capture that receives lines instead of syslog, if any. Never destroyed,
// so that lines logged while the process exits still work.
std::mutex& captureMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<LogCapture::Sink>& currentCapture() {
    static auto* sink = new std::shared_ptr<LogCapture::Sink>;
    return *sink;
}

int priorityOf(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

void openSystemLog() {
    // Opened once, through the compiler's thread-safe static initialisation.
    // openlog keeps the identity pointer: kIdentity views a string literal,
    // which is NUL-terminated and lives as long as the process.
    [[maybe_unused]] static const bool opened = [] {
        ::openlog(Logger::kIdentity.data(), LOG_PID | LOG_NDELAY, LOG_USER);
        return true;
    }();
}

} // namespace

std::string_view toString(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "info";
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string Logger::formatLine(std::string_view message) const {
    std::string line = "[";
    if (subsystem_ != kIdentity) {
        line += subsystem_;
        line += '/';
    }
    line += category_;
    line += "] ";
    line += message;
    return line;
}

void Logger::log(LogLevel level, std::string_view message) const {
    std::shared_ptr<LogCapture::Sink> sink;
    {
        std::lock_guard lock(captureMutex());
        sink = currentCapture();
    }
    if (sink) {
        std::lock_guard lock(sink->mutex);
        sink->records.push_back(LogRecord{level, subsystem_, category_, std::string(message)});
        return;
    }
    openSystemLog();
    std::string line = formatLine(message);
    ::syslog(priorityOf(level), "%s", line.c_str());
}

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    std::lock_guard lock(captureMutex());
    previous_ = std::exchange(currentCapture(), sink_);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(captureMutex());
    // Restore the one before only if this capture is still the current one
    // (captures end in reverse order of their start).
    if (currentCapture() == sink_) {
        currentCapture() = previous_;
    }
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
}

void LogCapture::clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->records.clear();
}

} // namespace vesk::platform
