#include "VeskKit/Services/Connector/ConnectorLineFrameReader.h"

#include "Base/System/SystemError.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

namespace vesk::kit {

namespace {

std::size_t readDescriptor(int handle, std::span<char> buffer) {
    for (;;) {
        const ssize_t count = ::read(handle, buffer.data(), buffer.size());
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) throw SystemError(SystemErrorCase::read, errno != 0 ? errno : EIO);
    }
}

} // namespace

ConnectorLineFrameReader::ConnectorLineFrameReader(int handle, std::size_t maximumFrameBytes)
    : ConnectorLineFrameReader([handle](std::span<char> buffer) { return readDescriptor(handle, buffer); },
                               maximumFrameBytes) {}

ConnectorLineFrameReader::ConnectorLineFrameReader(ReadSource source, std::size_t maximumFrameBytes)
    : source_(std::move(source)), maximumFrameBytes_(maximumFrameBytes),
      readChunkBytes_(maximumFrameBytes + 2 < 4'096 ? maximumFrameBytes + 2 : 4'096) {
    assert(maximumFrameBytes >= 1);
}

std::vector<ConnectorLineFrameReadResult> ConnectorLineFrameReader::readAll(std::string_view input,
                                                                            std::size_t maximumFrameBytes) {
    ConnectorLineFrameReader reader(
        [&input](std::span<char> buffer) {
            const std::size_t count = std::min(buffer.size(), input.size());
            std::copy_n(input.data(), count, buffer.data());
            input.remove_prefix(count);
            return count;
        },
        maximumFrameBytes);
    std::vector<ConnectorLineFrameReadResult> results;
    do {
        results.push_back(reader.next());
    } while (results.back().kind != ConnectorLineFrameReadResult::Kind::endOfFile);
    return results;
}

ConnectorLineFrameReadResult ConnectorLineFrameReader::next() {
    for (;;) {
        if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > maximumFrameBytes_) return ConnectorLineFrameReadResult::tooLarge();
            return ConnectorLineFrameReadResult::line(std::move(line));
        }
        const std::size_t n = buffer_.size();
        if (n > maximumFrameBytes_ + 1 || (n == maximumFrameBytes_ + 1 && buffer_.back() != '\r')) {
            return drainOversizedFrame();
        }
        const std::string piece = readAvailable(std::min(maximumFrameBytes_ + 2 - n, readChunkBytes_));
        if (!piece.empty()) {
            buffer_ += piece;
            continue;
        }
        if (buffer_.empty()) return ConnectorLineFrameReadResult::endOfFile();
        std::string last = std::move(buffer_);
        buffer_.clear();
        if (last.size() > maximumFrameBytes_) return ConnectorLineFrameReadResult::tooLarge();
        return ConnectorLineFrameReadResult::line(std::move(last));
    }
}

ConnectorLineFrameReadResult ConnectorLineFrameReader::drainOversizedFrame() {
    buffer_.clear();
    for (;;) {
        const std::string piece = readAvailable(readChunkBytes_);
        if (piece.empty()) break;
        if (const auto newline = piece.find('\n'); newline != std::string::npos) {
            buffer_ = piece.substr(newline + 1);
            break;
        }
    }
    return ConnectorLineFrameReadResult::tooLarge();
}

std::string ConnectorLineFrameReader::readAvailable(std::size_t maximumBytes) {
    std::string bytes(maximumBytes, '\0');
    bytes.resize(source_(std::span(bytes.data(), bytes.size())));
    return bytes;
}

} // namespace vesk::kit
