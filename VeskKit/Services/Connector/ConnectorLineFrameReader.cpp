#include "VeskKit/Services/Connector/ConnectorLineFrameReader.h"

#include "Base/System/SystemError.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

namespace vesk::kit {

ConnectorLineFrameReader::ConnectorLineFrameReader(int handle, std::size_t maximumFrameBytes)
    : handle_(handle), maximumFrameBytes_(maximumFrameBytes),
      readChunkBytes_(maximumFrameBytes + 2 < 4'096 ? maximumFrameBytes + 2 : 4'096) {
    assert(maximumFrameBytes >= 1);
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
    for (;;) {
        const ssize_t count = ::read(handle_, bytes.data(), maximumBytes);
        if (count >= 0) {
            bytes.resize(static_cast<std::size_t>(count));
            return bytes;
        }
        if (errno != EINTR) throw SystemError(SystemErrorCase::read, errno != 0 ? errno : EIO);
    }
}

} // namespace vesk::kit
