#include "VeskKit/Policies/Speech/SpeechLanguageContext.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <cstdlib>

namespace vesk::kit {

namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

/// "nb_NO.UTF-8@euro" -> "nb_NO"; nothing for "C", "POSIX" and empty names.
std::optional<std::string> languageOfPosixLocale(std::string_view name) {
    const std::size_t end = name.find_first_of(".@");
    const std::string_view base = name.substr(0, end);
    if (base.empty() || base == "C" || base == "POSIX") {
        return std::nullopt;
    }
    return std::string(base);
}

bool isTwoLowerCaseAsciiLetters(std::string_view code) {
    return code.size() == 2 && code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z';
}

Locale initialPreferredLocale(std::optional<Locale> given, const SystemLocales& system) {
    if (given) {
        return std::move(*given);
    }
    if (!system.preferredLanguages.empty()) {
        return Locale(system.preferredLanguages.front());
    }
    return Locale(system.currentLocaleIdentifier);
}

} // namespace

std::optional<std::string> Locale::languageCode() const {
    // ICU reads a C string; an identifier with a NUL inside names no locale.
    if (identifier_.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string buffer(ULOC_LANG_CAPACITY, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            uloc_getLanguage(identifier_.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || length <= 0) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }
    return std::nullopt;
}

SystemLocales SystemLocales::fromEnvironment() {
    SystemLocales system;
    if (const auto languages = environmentValue("LANGUAGE")) {
        std::string_view rest = *languages;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (const auto language = languageOfPosixLocale(rest.substr(0, colon))) {
                system.preferredLanguages.push_back(*language);
            }
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    if (system.preferredLanguages.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const auto value = environmentValue(name)) {
                if (const auto language = languageOfPosixLocale(*value)) {
                    system.preferredLanguages.push_back(*language);
                }
                break;
            }
        }
    }
    system.currentLocaleIdentifier = icu::Locale::getDefault().getName();
    return system;
}

SpeechLanguageContext::SpeechLanguageContext(std::optional<Locale> preferredLocale,
                                             std::optional<std::string_view> mostRecentConfirmedRequestLanguage)
    : SpeechLanguageContext(preferredLocale, mostRecentConfirmedRequestLanguage,
                            preferredLocale ? SystemLocales{} : SystemLocales::fromEnvironment()) {}

SpeechLanguageContext::SpeechLanguageContext(std::optional<Locale> preferredLocale,
                                             std::optional<std::string_view> mostRecentConfirmedRequestLanguage,
                                             const SystemLocales& system)
    : preferredLocale_(initialPreferredLocale(std::move(preferredLocale), system)),
      mostRecentConfirmedRequestLanguage_(mostRecentConfirmedRequestLanguage
                                              ? languageCode(*mostRecentConfirmedRequestLanguage)
                                              : std::nullopt) {}

std::optional<std::string> SpeechLanguageContext::languageCode(std::string_view identifier) {
    auto code = Locale(std::string(identifier)).languageCode();
    if (!code || !isTwoLowerCaseAsciiLetters(*code)) {
        return std::nullopt;
    }
    return code;
}

void SpeechLanguageContext::confirmRequestLanguage(std::string_view identifier) {
    if (auto code = languageCode(identifier)) {
        mostRecentConfirmedRequestLanguage_ = std::move(code);
    }
}

std::optional<std::string> SpeechLanguageContext::language() const {
    if (mostRecentConfirmedRequestLanguage_) {
        return mostRecentConfirmedRequestLanguage_;
    }
    return languageCode(preferredLocale_.identifier());
}

bool SpeechLanguageContext::usesNorwegianStatus() const {
    const std::string code = language().value_or("");
    return code == "nb" || code == "nn" || code == "no";
}

Locale SpeechLanguageContext::localLocale() const {
    const auto inForce = language();
    if (!inForce) {
        return preferredLocale_;
    }
    if (languageCode(preferredLocale_.identifier()) == inForce) {
        return preferredLocale_;
    }
    return Locale(*inForce);
}

} // namespace vesk::kit
