#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::memory {

/// One SQLite value: NULL, a 64-bit integer, a double, UTF-8 text or a blob.
/// Statement arguments are lists of these; the constructors make binding read
/// naturally (`{key, value, now}`): booleans become 0 or 1, an absent optional
/// becomes NULL.
class DatabaseValue {
public:
    using Blob = std::vector<std::uint8_t>;
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) {}
    DatabaseValue(std::nullopt_t) {}
    template <std::integral T>
    DatabaseValue(T value) : storage_(static_cast<std::int64_t>(value)) {}
    template <std::floating_point T>
    DatabaseValue(T value) : storage_(static_cast<double>(value)) {}
    DatabaseValue(std::string value) : storage_(std::move(value)) {}
    DatabaseValue(std::string_view value) : storage_(std::string(value)) {}
    DatabaseValue(const char* value) : storage_(std::string(value)) {}
    DatabaseValue(Blob value) : storage_(std::move(value)) {}
    template <class T>
    DatabaseValue(const std::optional<T>& value) {
        if (value) *this = DatabaseValue(*value);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const Storage& storage() const { return storage_; }

    const std::int64_t* int64() const { return std::get_if<std::int64_t>(&storage_); }
    const double* real() const { return std::get_if<double>(&storage_); }
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const Blob* blob() const { return std::get_if<Blob>(&storage_); }

    bool operator==(const DatabaseValue&) const = default;

private:
    Storage storage_;
};

/// The arguments of one statement, bound to its "?" placeholders in order.
using StatementArguments = std::vector<DatabaseValue>;

} // namespace vesk::memory
