#include "Base/Crypto/AESGCM.h"

#include "Base/Crypto/CryptoError.h"
#include "Base/Crypto/Random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vesk::crypto {

namespace {

using Case = CryptoError::Case;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

[[noreturn]] void libraryFailure(const char* what) {
    throw CryptoError(Case::libraryFailure, what);
}

// The EVP update calls take an int length; longer inputs go in pieces.
constexpr std::size_t kChunk = 1u << 30;

CipherCtx newContext(const SymmetricKey& key, const std::uint8_t* nonce, bool encrypt) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        libraryFailure("cannot allocate cipher context");
    }
    // The default GCM IV length is 12 bytes, the nonce size used here.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce, encrypt ? 1 : 0) !=
        1) {
        libraryFailure("cannot initialise AES-GCM");
    }
    return ctx;
}

void addAad(EVP_CIPHER_CTX* ctx, ByteView aad) {
    while (!aad.empty()) {
        const std::size_t n = aad.size() < kChunk ? aad.size() : kChunk;
        int outLength = 0;
        if (EVP_CipherUpdate(ctx, nullptr, &outLength, aad.data(), static_cast<int>(n)) != 1) {
            libraryFailure("AES-GCM associated data failed");
        }
        aad = aad.subspan(n);
    }
}

// Runs the cipher over `in`, writing the same number of bytes to `out`
// (GCM is a stream mode: output length equals input length).
void transform(EVP_CIPHER_CTX* ctx, ByteView in, std::uint8_t* out) {
    while (!in.empty()) {
        const std::size_t n = in.size() < kChunk ? in.size() : kChunk;
        int outLength = 0;
        if (EVP_CipherUpdate(ctx, out, &outLength, in.data(), static_cast<int>(n)) != 1 ||
            static_cast<std::size_t>(outLength) != n) {
            libraryFailure("AES-GCM update failed");
        }
        in = in.subspan(n);
        out += n;
    }
}

SymmetricKey keyFromBytes(ByteView key) {
    return SymmetricKey::fromBytes(key);
}

} // namespace

Bytes AESGCM::seal(const SymmetricKey& key, ByteView plaintext, ByteView aad, const std::optional<Nonce>& nonce) {
    Bytes out(kNonceSize + plaintext.size() + kTagSize);
    if (nonce) {
        std::copy(nonce->begin(), nonce->end(), out.begin());
    } else {
        fillRandom(std::span<std::uint8_t>(out.data(), kNonceSize));
    }
    CipherCtx ctx = newContext(key, out.data(), true);
    addAad(ctx.get(), aad);
    transform(ctx.get(), plaintext, out.data() + kNonceSize);
    int finalLength = 0;
    std::uint8_t* tag = out.data() + kNonceSize + plaintext.size();
    if (EVP_EncryptFinal_ex(ctx.get(), tag, &finalLength) != 1 || finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
        libraryFailure("AES-GCM finalisation failed");
    }
    return out;
}

Bytes AESGCM::seal(ByteView key, ByteView plaintext, ByteView aad, const std::optional<Nonce>& nonce) {
    return seal(keyFromBytes(key), plaintext, aad, nonce);
}

Bytes AESGCM::open(const SymmetricKey& key, ByteView combined, ByteView aad) {
    if (combined.size() < kOverhead) {
        throw CryptoError(Case::malformedInput, "sealed box too short: " + std::to_string(combined.size()) +
                                                    " bytes, at least 28 needed for nonce and tag");
    }
    const ByteView ciphertext = combined.subspan(kNonceSize, combined.size() - kOverhead);
    const ByteView tag = combined.last(kTagSize);

    CipherCtx ctx = newContext(key, combined.data(), false);
    addAad(ctx.get(), aad);
    Bytes plaintext(ciphertext.size());
    transform(ctx.get(), ciphertext, plaintext.data());
    // The expected tag is handed over before finalising; OpenSSL only reads it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            const_cast<std::uint8_t*>(tag.data())) != 1) {
        libraryFailure("AES-GCM tag setup failed");
    }
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + plaintext.size(), &finalLength) != 1) {
        // Never let unauthenticated plaintext outlive this call.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw CryptoError(Case::authenticationFailure, "sealed box failed authentication");
    }
    return plaintext;
}

Bytes AESGCM::open(ByteView key, ByteView combined, ByteView aad) {
    return open(keyFromBytes(key), combined, aad);
}

} // namespace vesk::crypto
