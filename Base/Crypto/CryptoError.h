#pragma once

#include "Base/Core/Error.h"

#include <string>

namespace vesk::crypto {

/// The one error type of the crypto layer. `kind()` tells the cases apart;
/// `code()` is the same case as a snake_case machine code:
///
/// | kind                    | code                     | raised when |
/// |-------------------------|--------------------------|-------------|
/// | authenticationFailure   | "authentication_failure" | a sealed box does not authenticate (wrong key, tampered nonce, ciphertext, tag or associated data) |
/// | malformedInput          | "malformed_input"        | input that cannot be a sealed box or a nonce (too short, wrong length) |
/// | invalidKeySize          | "invalid_key_size"       | key bytes of a length other than 32 |
/// | randomFailure           | "random_failure"         | the operating system's secure random generator failed |
/// | libraryFailure          | "library_failure"        | OpenSSL failed for a reason that is not the caller's input |
///
/// Authentication failure is deliberately its own case: callers must be able
/// to tell "this data was tampered with or is under another key" from "this
/// is not a sealed box at all".
class CryptoError : public vesk::Error {
public:
    enum class Kind { authenticationFailure, malformedInput, invalidKeySize, randomFailure, libraryFailure };

    CryptoError(Kind kind, const std::string& message) : vesk::Error(codeOf(kind), message), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

    static const char* codeOf(Kind kind) noexcept {
        switch (kind) {
        case Kind::authenticationFailure: return "authentication_failure";
        case Kind::malformedInput: return "malformed_input";
        case Kind::invalidKeySize: return "invalid_key_size";
        case Kind::randomFailure: return "random_failure";
        case Kind::libraryFailure: return "library_failure";
        }
        return "library_failure";
    }

private:
    Kind kind_;
};

} // namespace vesk::crypto
