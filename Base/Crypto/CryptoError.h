#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::crypto {

/// The cases of CryptoError, with their machine codes:
///
/// | case                    | code                     | raised when |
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
enum class CryptoErrorCase { authenticationFailure, malformedInput, invalidKeySize, randomFailure, libraryFailure };

inline constexpr std::pair<CryptoErrorCase, std::string_view> kCryptoErrorCaseRaw[] = {
    {CryptoErrorCase::authenticationFailure, "authentication_failure"},
    {CryptoErrorCase::malformedInput, "malformed_input"},
    {CryptoErrorCase::invalidKeySize, "invalid_key_size"},
    {CryptoErrorCase::randomFailure, "random_failure"},
    {CryptoErrorCase::libraryFailure, "library_failure"},
};

constexpr std::string_view toString(CryptoErrorCase errorCase) { return rawCode(kCryptoErrorCaseRaw, errorCase); }

/// The one error type of the crypto layer.
class CryptoError : public vesk::CaseError<CryptoErrorCase> {
public:
    CryptoError(Case errorCase, const std::string& message) : CaseError(errorCase, message) {}
};

} // namespace vesk::crypto
