#include "Memory/Export/ExportFiles.h"

#include "Base/System/System.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fcntl.h>

#include <cmath>
#include <ctime>

namespace vesk::memory::ExportFiles {

namespace {
constexpr std::size_t kBufferBytes = 1 << 16;
}

LineFile::LineFile(std::filesystem::path path)
    : path_(std::move(path)), fd_(system::open(path_, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)) {
    buffer_.reserve(kBufferBytes);
}

LineFile::~LineFile() {
    try {
        system::close(fd_, path_);
    } catch (...) {
    }
}

void LineFile::appendLine(std::string_view line) {
    buffer_.append(line);
    buffer_.push_back('\n');
    if (buffer_.size() >= kBufferBytes) flushBuffer();
}

void LineFile::flushBuffer() {
    if (buffer_.empty()) return;
    system::writeAll(fd_, buffer_, path_);
    buffer_.clear();
}

void LineFile::synchronize() {
    flushBuffer();
    system::sync(fd_, path_);
}

void writeEmptyFile(const std::filesystem::path& path) { kit::PrivateFiles::write(std::string_view{}, path); }

std::string iso8601(Date date) {
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

} // namespace vesk::memory::ExportFiles
