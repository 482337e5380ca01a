#pragma once

#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// A locale as the platform names it. The identifier is kept exactly as given
/// ("nb_NO", "en-US", "no"); two locales are equal when their identifiers are.
class Locale {
public:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const noexcept { return identifier_; }

    /// The language code ICU's locale data reports for the identifier, lower
    /// case ("en-US" -> "en", "nb_NO" -> "nb", "fil" -> "fil"). Not
    /// canonicalised: "no" stays "no" (ICU only maps three-letter codes that
    /// have a two-letter form, "nob" -> "nb"). Nothing for "und", "root" and
    /// the empty identifier.
    std::optional<std::string> languageCode() const;

    bool operator==(const Locale&) const = default;

private:
    std::string identifier_;
};

/// The user's locale settings as the system reports them.
struct SystemLocales {
    /// The user's languages, most preferred first; may be empty.
    std::vector<std::string> preferredLanguages;
    /// The identifier of the process's current locale.
    std::string currentLocaleIdentifier;

    /// Reads the settings of this process. Preferred languages: the entries of
    /// LANGUAGE (colon-separated), else the first set one of LC_ALL,
    /// LC_MESSAGES and LANG; codeset and modifier are dropped ("nb_NO.UTF-8"
    /// -> "nb_NO") and "C"/"POSIX" name no language. Current locale: ICU's
    /// default locale, which follows the same environment.
    static SystemLocales fromEnvironment();
};

/// Which language a spoken exchange uses: the user's preferred locale paired
/// with the language of the most recent request whose language was confirmed.
/// A plain value; copies are independent.
///
/// Invariant: `mostRecentConfirmedRequestLanguage()`, when present, is an
/// output of `languageCode`: two lower-case ASCII letters.
class SpeechLanguageContext {
public:
    /// The sentence about the reply language that prompts include word for word.
    static constexpr std::string_view replyInstruction =
        "Use the requested reply language, otherwise follow the language of the current request.";

    /// Without a locale, the preferred locale is built from the user's first
    /// preferred language, or from the current locale's identifier when the
    /// user lists none (read from this process's environment). A given
    /// confirmed language is stored as its `languageCode`, so an unusable one
    /// ("xyz", "und") stores nothing.
    explicit SpeechLanguageContext(std::optional<Locale> preferredLocale = std::nullopt,
                                   std::optional<std::string_view> mostRecentConfirmedRequestLanguage = std::nullopt);
    /// As above, with the system's locale settings given.
    SpeechLanguageContext(std::optional<Locale> preferredLocale,
                          std::optional<std::string_view> mostRecentConfirmedRequestLanguage,
                          const SystemLocales& system);

    /// The two-letter language code of a locale or language identifier
    /// ("en-US" -> "en", "nb_NO" -> "nb", "no" -> "no"), or nothing when the
    /// reported code is not exactly two ASCII letters a-z ("", "und", "fil").
    static std::optional<std::string> languageCode(std::string_view identifier);

    /// Records a confirmed request language. An identifier without a usable
    /// code leaves the previous confirmed language in place.
    void confirmRequestLanguage(std::string_view identifier);

    const Locale& preferredLocale() const noexcept { return preferredLocale_; }
    const std::optional<std::string>& mostRecentConfirmedRequestLanguage() const noexcept {
        return mostRecentConfirmedRequestLanguage_;
    }

    /// The language in force: the confirmed request language, else the
    /// preferred locale's code; may be absent.
    std::optional<std::string> language() const;

    /// Whether short spoken status lines are Norwegian: `language` is "nb",
    /// "nn" or "no".
    bool usesNorwegianStatus() const;

    /// The locale for on-device recognition: the preferred locale (with its
    /// region) when its language is the language in force or no language is in
    /// force; otherwise a locale of the language alone.
    Locale localLocale() const;

    bool operator==(const SpeechLanguageContext&) const = default;

private:
    Locale preferredLocale_;
    std::optional<std::string> mostRecentConfirmedRequestLanguage_;
};

} // namespace vesk::kit
