#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// What one read of a line reader gives: a line's bytes, the verdict that a
/// line was too long (and has been skipped), or the end of input.
struct ConnectorLineFrameReadResult {
    enum class Kind { frame, tooLarge, endOfFile };
    Kind kind = Kind::endOfFile;
    /// The line, without its line feed (and one carriage return before it),
    /// for `frame` only.
    std::string frame;

    static ConnectorLineFrameReadResult line(std::string bytes) { return {Kind::frame, std::move(bytes)}; }
    static ConnectorLineFrameReadResult tooLarge() { return {Kind::tooLarge, {}}; }
    static ConnectorLineFrameReadResult endOfFile() { return {Kind::endOfFile, {}}; }
    bool operator==(const ConnectorLineFrameReadResult&) const = default;
};

/// Reads newline-delimited messages from a file descriptor (the relay's
/// standard input) with a bound on each line. It never buffers more than
/// `maximumFrameBytes` + 2 bytes: an overlong line is discarded in pieces
/// through its line feed and reported as `tooLarge`, and reading goes on
/// with the next line. A last line without a line feed is a frame at the end
/// of input (a carriage return there is kept).
///
/// Owned by one reader; `next()` blocks its thread in read(2). The descriptor
/// stays the caller's.
class ConnectorLineFrameReader {
public:
    /// One read of at most `buffer.size()` bytes: how many came, 0 at the
    /// end of input; blocks until some input, the end or an error.
    using ReadSource = std::function<std::size_t(std::span<char> buffer)>;

    /// Reads `handle` with read(2). `maximumFrameBytes` must be at least 1.
    ConnectorLineFrameReader(int handle, std::size_t maximumFrameBytes);
    /// Reads from `source` (in-memory input, for tests and fuzzing).
    ConnectorLineFrameReader(ReadSource source, std::size_t maximumFrameBytes);

    /// Every result for `input` read in chunks, up to and including the
    /// first `endOfFile`.
    static std::vector<ConnectorLineFrameReadResult> readAll(std::string_view input, std::size_t maximumFrameBytes);

    std::size_t maximumFrameBytes() const noexcept { return maximumFrameBytes_; }
    std::size_t readChunkBytes() const noexcept { return readChunkBytes_; }

    /// The next line, `tooLarge` or `endOfFile`. Read errors other than EINTR
    /// throw SystemError ("read") with their errno.
    ConnectorLineFrameReadResult next();

private:
    ConnectorLineFrameReadResult drainOversizedFrame();
    std::string readAvailable(std::size_t maximumBytes);

    ReadSource source_;
    std::size_t maximumFrameBytes_;
    std::size_t readChunkBytes_;
    std::string buffer_;
};

} // namespace vesk::kit
