#pragma once

#include "Base/Crypto/Bytes.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace vesk::crypto {

enum class DigestAlgorithm { sha1, sha256 };

/// Digest length in bytes: 20 for SHA-1, 32 for SHA-256.
std::size_t digestSize(DigestAlgorithm algorithm) noexcept;

/// One-shot digests. Results are the raw digest bytes; hexEncode() gives the
/// usual text form.
Bytes sha1(ByteView data);
Bytes sha1(std::string_view text);
Bytes sha256(ByteView data);
Bytes sha256(std::string_view text);

/// Incremental digest for inputs that come in pieces or do not fit in
/// memory. Feed with update() any number of times, then call finish() once;
/// after finish() the hasher starts over empty and may be reused.
/// Not thread-safe: one hasher per thread.
class Hasher {
public:
    explicit Hasher(DigestAlgorithm algorithm);
    ~Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    DigestAlgorithm algorithm() const noexcept { return algorithm_; }

    Hasher& update(ByteView data);
    Hasher& update(std::string_view text);
    Bytes finish();

private:
    struct Context;
    DigestAlgorithm algorithm_;
    std::unique_ptr<Context> context_;
};

/// Digest of a file's whole content, read in bounded chunks. Fails with
/// SystemError (`open` or `read`, with errno and path) when the file cannot
/// be opened or read.
Bytes digestFile(DigestAlgorithm algorithm, const std::filesystem::path& path);

} // namespace vesk::crypto
