#pragma once

// The one JSON writer of the system. It gives the exact bytes the other
// platform's writer gives, so stored records, digests over JSON and files
// shared with it stay byte-identical:
//
// - Strings: `"` and `\` escaped, control characters as \b \f \n \r \t or
//   \u00xx (lower-case hex), "/" as "\/" when `escapeSlashes`, everything
//   else (non-ASCII included) left as UTF-8. Invalid UTF-8 in a string or key
//   is written as U+FFFD, as the platform's strings would have repaired it.
// - Numbers: integers as integers; doubles in positional notation, never an
//   exponent (900.0 -> `900`, 1.7e12 -> `1700000000000`, 1e-7 ->
//   `0.0000001`), with the shortest digits that read back to the same double;
//   -0.0 -> `-0`. NaN and infinities throw JsonError (Case::invalidValue).
// - Sorted keys: by UTF-16 code unit order, the order the platform's
//   sorted-keys writer uses. For ASCII keys that is plain byte order; it
//   differs from code point order only between U+E000..U+FFFF (sorted after)
//   and characters beyond U+FFFF (sorted before, as surrogate pairs).
//   Without `sortedKeys` keys come in the document's own order.
// - Pretty: two-space indent, `"key" : value`, one array element or object
//   member per line, empty containers as `[]` and `{}`, no final newline.

#include "Base/Json/Value.h"

#include <string>

namespace vesk::json {

struct WriteOptions {
    bool sortedKeys = true;
    bool pretty = false;
    bool escapeSlashes = true;

    /// Sorted, compact, "/" escaped: the platform encoder's default bytes with
    /// a deterministic key order. The form for stored records.
    static constexpr WriteOptions canonical() { return {true, false, true}; }
    /// Sorted, pretty, "/" escaped.
    static constexpr WriteOptions prettySorted() { return {true, true, true}; }
    /// Sorted, compact, "/" left alone.
    static constexpr WriteOptions canonicalUnescapedSlashes() { return {true, false, false}; }
    /// The document's own key order, compact, "/" escaped (ordered_json documents
    /// whose key order is given).
    static constexpr WriteOptions inOrder() { return {false, false, true}; }
};

/// Writes `value` with `options`. Throws JsonError (Case::invalidValue) on
/// NaN or an infinity anywhere in the document; its path names where.
std::string write(const Value& value, const WriteOptions& options = WriteOptions::canonical());
std::string write(const OrderedValue& value, const WriteOptions& options = WriteOptions::canonical());

/// The positional text of one double as `write` prints it. Throws JsonError
/// on NaN and infinities.
std::string formatDouble(double value);

} // namespace vesk::json
