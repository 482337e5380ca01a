#pragma once

#include "Base/Time/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

/// Time-ordered identifiers: version-7 UUIDs (RFC 9562 layout) in their
/// 36-character lower-case text form. The first 48 bits are the Unix time in
/// milliseconds, big-endian, so comparing two identifiers as plain strings
/// compares their creation times to the millisecond; stores order rows by
/// identifier and rely on this. The remaining 74 free bits are secure random;
/// there is no counter, so identifiers of the same millisecond are ordered
/// among themselves by their random bits.
///
/// Stateless; both operations may be called from any thread.
struct UUIDv7 {
    UUIDv7() = delete;

    /// A new identifier carrying the current wall time.
    static std::string generate();
    /// A new identifier carrying `now`, rounded to the millisecond (halves
    /// away from zero); only the low 48 bits of the millisecond count are
    /// kept. A time before 1970 (or not finite) is written as millisecond 0,
    /// so such identifiers still sort before every later one.
    static std::string generate(Date now);

    /// The time encoded in `identifier`: hyphens are removed, the rest must
    /// be 32 characters whose 13th is "7" and whose first 12 are hexadecimal
    /// digits of either case. Nothing else is checked (not the variant).
    /// Gives nothing for anything else.
    static std::optional<Date> timestamp(std::string_view identifier);
};

} // namespace vesk
