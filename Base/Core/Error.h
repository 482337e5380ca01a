#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vesk {

/// Base of every error type the system throws. Each component derives one
/// error type with a case `code()` (a snake_case machine code or the case
/// name) and whatever payload it needs; `what()` is the diagnostic text.
/// User-facing errors additionally carry their English and Norwegian sentence.
class Error : public std::runtime_error {
public:
    Error(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    explicit Error(const std::string& message) : Error(std::string{}, message) {}

    const std::string& code() const noexcept { return code_; }

private:
    std::string code_;
};

} // namespace vesk
