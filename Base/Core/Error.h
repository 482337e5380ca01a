#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {

/// Base of every error type the system throws: a machine `code()` (the raw
/// code of the error's case) and `what()`, the diagnostic text. User-facing
/// errors additionally carry their English and Norwegian sentence. Only
/// error types construct it, and they take the shape of `CaseError` below.
class Error : public std::runtime_error {
public:
    const std::string& code() const noexcept { return code_; }

protected:
    Error(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}

private:
    std::string code_;
};

/// The one shape of the system's error types: a case enumeration, declared
/// beside the error type, whose raw code comes from the enumeration's table
/// through `toString(Case)` (found by argument-dependent lookup), plus the
/// payload the error type adds. Read the case with `errorCase()`.
///
///     enum class DefaultsErrorCase { writeFailed, ... };
///     inline constexpr std::pair<DefaultsErrorCase, std::string_view> kDefaultsErrorCaseRaw[] = {
///         {DefaultsErrorCase::writeFailed, "write_failed"}, ...};
///     constexpr std::string_view toString(DefaultsErrorCase c) { return rawCode(kDefaultsErrorCaseRaw, c); }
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
    /// For an error decoded from a peer that keeps the code it came with,
    /// which need not be one of the table's.
    CaseError(Case errorCase, std::string carriedCode, const std::string& message)
        : Error(std::move(carriedCode), message), case_(errorCase) {}

private:
    Case case_;
};

/// The raw code of `errorCase` in its raw table, or nothing when the table
/// lacks the case.
template <class E, std::size_t N>
constexpr std::optional<std::string_view> findRawCode(const std::pair<E, std::string_view> (&table)[N],
                                                      E errorCase) {
    for (const auto& [c, raw] : table) {
        if (c == errorCase) return raw;
    }
    return std::nullopt;
}

/// The raw code of `errorCase` in its raw table. A case missing from its
/// table is a programming error: throws std::logic_error.
template <class E, std::size_t N>
constexpr std::string_view rawCode(const std::pair<E, std::string_view> (&table)[N], E errorCase) {
    if (auto raw = findRawCode(table, errorCase)) return *raw;
    throw std::logic_error("An error case has no raw code.");
}

/// The case whose raw code is exactly `raw` in its raw table, or nothing.
template <class E, std::size_t N>
constexpr std::optional<E> findCase(const std::pair<E, std::string_view> (&table)[N], std::string_view raw) {
    for (const auto& [c, code] : table) {
        if (code == raw) return c;
    }
    return std::nullopt;
}

} // namespace vesk
