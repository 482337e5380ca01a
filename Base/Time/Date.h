#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

namespace vesk {

/// A point in time as the platform Vesk was first written for keeps it: a
/// double of seconds since 2001-01-01T00:00:00Z (the reference date). Values
/// written in that form (capture pause, task records, digests) round-trip
/// exactly. Stored records carry Unix milliseconds instead; see unixMillis().
class Date {
public:
    /// Seconds between 1970-01-01T00:00:00Z and the reference date.
    static constexpr double kReferenceDateUnixSeconds = 978307200.0;

    constexpr Date() = default;

    static constexpr Date fromReferenceSeconds(double seconds) { return Date(seconds); }
    static constexpr Date fromUnixSeconds(double seconds) {
        return Date(seconds - kReferenceDateUnixSeconds);
    }
    /// `Date(unixMillis:)`: milliseconds / 1000 as seconds since 1970.
    static constexpr Date fromUnixMillis(std::int64_t millis) {
        return fromUnixSeconds(static_cast<double>(millis) / 1000.0);
    }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + kReferenceDateUnixSeconds; }

    /// `Date.unixMillis`: seconds since 1970 times 1000, rounded to the
    /// nearest integer with halves away from zero.
    std::int64_t unixMillis() const {
        return static_cast<std::int64_t>(std::round(timeIntervalSince1970() * 1000.0));
    }

    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }

    constexpr bool operator==(const Date&) const = default;
    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};

} // namespace vesk
