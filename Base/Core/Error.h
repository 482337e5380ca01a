#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vesk {

/// Base of every error type the system throws: a machine `code()` (the raw
/// code of the error's case) and `what()`, the diagnostic text. User-facing
/// errors additionally carry their English and Norwegian sentence.
class Error : public std::runtime_error {
public:
    Error(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    explicit Error(const std::string& message) : Error(std::string{}, message) {}

    const std::string& code() const noexcept { return code_; }

private:
    std::string code_;
};

/// The one shape of the system's error types: a case enumeration, declared
/// beside the error type, whose raw code comes from the enumeration's table
/// through `toString(Case)` (found by argument-dependent lookup), plus the
/// payload the error type adds. Read the case with `errorCase()`.
///
///     enum class DefaultsErrorCase { writeFailed, ... };
///     std::string_view toString(DefaultsErrorCase);   // over one raw table
///     class DefaultsError : public CaseError<DefaultsErrorCase> { ... };
///
/// `DefaultsError::Case::writeFailed` names a case; `code()` is its raw code.
template <class E>
class CaseError : public Error {
public:
    using Case = E;

    Case errorCase() const noexcept { return case_; }

protected:
    CaseError(Case errorCase, const std::string& message)
        : Error(std::string(toString(errorCase)), message), case_(errorCase) {}

private:
    Case case_;
};

} // namespace vesk
