#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// Masks sensitive spans of a text before it leaves the machine: payment
/// card numbers, international bank account numbers, Norwegian, Swedish, US
/// and UK national identity numbers, passwords, API keys, access tokens and
/// private keys.
///
/// Each masked span becomes a numbered placeholder, "⟨CATEGORY:n⟩" (U+27E8,
/// the category, a colon, n in decimal, U+27E9). The rules run in a fixed
/// order over the whole text, each one over what the earlier rules left
/// (placeholders included); within one rule the matches are replaced from
/// the last to the first, so the occurrence nearest the end gets the lowest
/// new number. Numbers run on per category across all rules of one call (all
/// SECRET rules share one counter) and start afresh at every call.
///
/// A private key is masked whole: from its "-----BEGIN … PRIVATE KEY-----"
/// line through the matching END line (or to the end of the text when the
/// END line is missing), as one SECRET placeholder, so no part of the key
/// leaves in clear.
///
/// Patterns are ICU regular expressions compiled once per process without
/// options: `\d`, `\s`, `\S` and `\b` follow Unicode properties, bracketed
/// ranges such as [A-Z] cover ASCII only. The redactor is a stateless value;
/// any number of threads may call `redact` at once.
class Redactor {
public:
    /// The spans masked by one call, counted per category.
    struct Report {
        /// Category name to the number of spans masked; a category appears
        /// only once a span of it was masked.
        std::map<std::string, int> maskedCounts;

        /// The categories, ascending in plain character order.
        std::vector<std::string> categories() const;
        /// {"CARD":2,"SECRET":1}: entries sorted by category, no spaces, no
        /// escaping; "{}" when empty.
        std::string json() const;
        bool isEmpty() const { return maskedCounts.empty(); }

        bool operator==(const Report&) const = default;
    };

    struct Result {
        std::string text;
        Report report;
        /// Placeholder to the text it replaced.
        std::map<std::string, std::string> lookup;
    };

    Redactor() = default;

    /// Never fails and has no side effects.
    Result redact(std::string_view text) const;

    /// The placeholder of the n-th span of a category.
    static std::string placeholder(std::string_view category, int n);

    // The validators of the rules that need one, on the text of a span.

    /// Luhn check over the decimal digits of the text (other characters
    /// skipped); fewer than 13 digits fail.
    static bool luhnValid(std::string_view text);
    /// An 11-character Norwegian national identity number whose day and
    /// month (each reduced by 40 when above 40; D- and H-numbers) are
    /// plausible. Check digits are not verified.
    static bool fnrPlausible(std::string_view text);
    /// A Swedish personal identity number of 10 digits (or 12 with the
    /// century) with a plausible month and day and a valid Luhn check.
    static bool swedishPersonnummerPlausible(std::string_view text);
};

} // namespace vesk::kit
