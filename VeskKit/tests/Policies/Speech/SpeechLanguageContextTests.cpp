#include "VeskKit/Policies/Speech/SpeechLanguageContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

TEST(SpeechLanguageContext, LanguageCodeNormalisation) {
    const std::pair<std::string, std::optional<std::string>> table[] = {
        {"en-US", "en"},
        {"nb_NO", "nb"},
        {"no", "no"}, // not canonicalised to "nb"
        {"nn_NO", "nn"},
        {"EN", "en"},
        {"zh-Hans-CN", "zh"},
        {"en_US@calendar=gregorian", "en"},
        {"und", std::nullopt},
        {"", std::nullopt},
        {"fil", std::nullopt}, // three letters
        {"xyz", std::nullopt},
        {"e1", std::nullopt},
        {"i-klingon", std::nullopt},
        {std::string("en\0US", 5), std::nullopt},
    };
    for (const auto& [identifier, code] : table) {
        EXPECT_EQ(SpeechLanguageContext::languageCode(identifier), code) << identifier;
    }
}

TEST(SpeechLanguageContext, PreferredLocaleAlone) {
    const SpeechLanguageContext context(Locale("nb_NO"));
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), std::nullopt);
    EXPECT_EQ(context.language(), "nb");
    EXPECT_TRUE(context.usesNorwegianStatus());
    EXPECT_EQ(context.localLocale(), Locale("nb_NO"));
}

TEST(SpeechLanguageContext, ConfirmedLanguageOverridesThePreferredLocale) {
    const SpeechLanguageContext context(Locale("en_US"), "nb-NO");
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), "nb");
    EXPECT_EQ(context.language(), "nb");
    EXPECT_TRUE(context.usesNorwegianStatus());
    EXPECT_EQ(context.localLocale(), Locale("nb"));

    // The same language keeps the preferred locale with its region.
    EXPECT_EQ(SpeechLanguageContext(Locale("nb_NO"), "nb").localLocale(), Locale("nb_NO"));
}

TEST(SpeechLanguageContext, NorwegianStatusByLanguage) {
    const std::pair<std::string, bool> table[] = {
        {"nb_NO", true}, {"nn_NO", true}, {"no", true}, {"da_DK", false}, {"sv_SE", false}, {"en_GB", false},
    };
    for (const auto& [identifier, norwegian] : table) {
        EXPECT_EQ(SpeechLanguageContext(Locale(identifier)).usesNorwegianStatus(), norwegian) << identifier;
    }
}

TEST(SpeechLanguageContext, UnusableConfirmedLanguageIsNotStored) {
    const SpeechLanguageContext context(Locale("en_US"), "xyz");
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), std::nullopt);
    EXPECT_EQ(context.language(), "en");
    EXPECT_FALSE(context.usesNorwegianStatus());
}

TEST(SpeechLanguageContext, ConfirmingReplacesButNeverClears) {
    SpeechLanguageContext context(Locale("en_US"), "nb");
    context.confirmRequestLanguage("en");
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), "en");
    context.confirmRequestLanguage("und");
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), "en");
    context.confirmRequestLanguage("");
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), "en");
    context.confirmRequestLanguage("nn-NO");
    EXPECT_EQ(context.mostRecentConfirmedRequestLanguage(), "nn");
    EXPECT_TRUE(context.usesNorwegianStatus());
}

TEST(SpeechLanguageContext, WithoutALocaleFollowsTheSystem) {
    const SpeechLanguageContext preferred(std::nullopt, std::nullopt, SystemLocales{{"nn-NO", "en"}, "de_DE"});
    EXPECT_EQ(preferred.preferredLocale(), Locale("nn-NO"));
    EXPECT_TRUE(preferred.usesNorwegianStatus());

    const SpeechLanguageContext current(std::nullopt, "sv", SystemLocales{{}, "de_DE"});
    EXPECT_EQ(current.preferredLocale(), Locale("de_DE"));
    EXPECT_EQ(current.mostRecentConfirmedRequestLanguage(), "sv");

    // A given locale ignores the system entirely.
    EXPECT_EQ(SpeechLanguageContext(Locale("da"), std::nullopt, SystemLocales{{"nb"}, "nb_NO"}).preferredLocale(),
              Locale("da"));
}

TEST(SpeechLanguageContext, PreferredLocaleWithoutATwoLetterCode) {
    const SpeechLanguageContext context(Locale("fil_PH"));
    EXPECT_EQ(context.language(), std::nullopt);
    EXPECT_FALSE(context.usesNorwegianStatus());
    EXPECT_EQ(context.localLocale(), Locale("fil_PH"));

    // A confirmed language then gives a locale of that language alone.
    EXPECT_EQ(SpeechLanguageContext(Locale("fil_PH"), "en").localLocale(), Locale("en"));
}

TEST(SpeechLanguageContext, Equality) {
    EXPECT_NE(SpeechLanguageContext(Locale("nb_NO"), "nb"), SpeechLanguageContext(Locale("nb_NO")));
    EXPECT_EQ(SpeechLanguageContext(Locale("nb_NO"), "nb-NO"), SpeechLanguageContext(Locale("nb_NO"), "nb"));
    EXPECT_NE(SpeechLanguageContext(Locale("nb_NO")), SpeechLanguageContext(Locale("nb-NO")));
}

TEST(SpeechLanguageContext, ReplyInstruction) {
    EXPECT_EQ(SpeechLanguageContext::replyInstruction,
              "Use the requested reply language, otherwise follow the language of the current request.");
    EXPECT_EQ(SpeechLanguageContext::replyInstruction.size(), 87u);
}

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SystemLocales, ReadsTheLanguagesFromTheEnvironment) {
    {
        const ScopedEnvironment language("LANGUAGE", "nb_NO.UTF-8:C:en@quot");
        EXPECT_EQ(SystemLocales::fromEnvironment().preferredLanguages, (std::vector<std::string>{"nb_NO", "en"}));
    }
    {
        const ScopedEnvironment language("LANGUAGE", nullptr);
        const ScopedEnvironment all("LC_ALL", "C.UTF-8");
        EXPECT_TRUE(SystemLocales::fromEnvironment().preferredLanguages.empty());
    }
    {
        const ScopedEnvironment language("LANGUAGE", nullptr);
        const ScopedEnvironment all("LC_ALL", nullptr);
        const ScopedEnvironment messages("LC_MESSAGES", "nn_NO.UTF-8");
        EXPECT_EQ(SystemLocales::fromEnvironment().preferredLanguages, (std::vector<std::string>{"nn_NO"}));
    }
    EXPECT_FALSE(SystemLocales::fromEnvironment().currentLocaleIdentifier.empty());
}

} // namespace
} // namespace vesk::kit
