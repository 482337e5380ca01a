#include "Base/Crypto/Digest.h"

#include "Base/Crypto/CryptoError.h"
#include "Base/System/System.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vesk::crypto {

namespace {

const EVP_MD* mdOf(DigestAlgorithm algorithm) noexcept {
    return algorithm == DigestAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
}

[[noreturn]] void fail(const char* what) {
    throw CryptoError(CryptoError::Case::libraryFailure, what);
}

Bytes oneShot(DigestAlgorithm algorithm, ByteView data) {
    Bytes out(digestSize(algorithm));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, mdOf(algorithm), nullptr) != 1 ||
        length != out.size()) {
        fail("digest computation failed");
    }
    return out;
}

} // namespace

std::size_t digestSize(DigestAlgorithm algorithm) noexcept {
    return algorithm == DigestAlgorithm::sha1 ? 20 : 32;
}

Bytes sha1(ByteView data) { return oneShot(DigestAlgorithm::sha1, data); }
Bytes sha1(std::string_view text) { return oneShot(DigestAlgorithm::sha1, asBytes(text)); }
Bytes sha256(ByteView data) { return oneShot(DigestAlgorithm::sha256, data); }
Bytes sha256(std::string_view text) { return oneShot(DigestAlgorithm::sha256, asBytes(text)); }

struct Hasher::Context {
    EVP_MD_CTX* ctx = nullptr;
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(DigestAlgorithm algorithm) : algorithm_(algorithm), context_(std::make_unique<Context>()) {
    context_->ctx = EVP_MD_CTX_new();
    if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, mdOf(algorithm_), nullptr) != 1) {
        fail("digest initialisation failed");
    }
}

Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

Hasher& Hasher::update(ByteView data) {
    if (!context_) {
        fail("digest used after move");
    }
    if (EVP_DigestUpdate(context_->ctx, data.data(), data.size()) != 1) {
        fail("digest update failed");
    }
    return *this;
}

Hasher& Hasher::update(std::string_view text) {
    return update(asBytes(text));
}

Bytes Hasher::finish() {
    if (!context_) {
        fail("digest used after move");
    }
    Bytes out(digestSize(algorithm_));
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->ctx, out.data(), &length) != 1 || length != out.size() ||
        EVP_DigestInit_ex(context_->ctx, mdOf(algorithm_), nullptr) != 1) {
        fail("digest finalisation failed");
    }
    return out;
}

Bytes digestFile(DigestAlgorithm algorithm, const std::filesystem::path& path) {
    const FileDescriptor file = system::open(path, O_RDONLY | O_CLOEXEC);
    Hasher hasher(algorithm);
    std::array<std::byte, 64 * 1024> buffer;
    while (const std::size_t n = system::read(file, buffer, path)) {
        hasher.update(ByteView(reinterpret_cast<const std::uint8_t*>(buffer.data()), n));
    }
    return hasher.finish();
}

} // namespace vesk::crypto
