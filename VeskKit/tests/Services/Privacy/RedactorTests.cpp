#include "VeskKit/Services/Privacy/Redactor.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::kit {
namespace {

const std::string kHex64 = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

struct Case {
    std::string name;
    std::string input;
    std::string expected;
};

class RedactorRules : public testing::TestWithParam<Case> {};

TEST_P(RedactorRules, MasksExactlyWhatTheRuleNames) {
    const auto& c = GetParam();
    EXPECT_EQ(Redactor().redact(c.input).text, c.expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, RedactorRules,
    testing::Values(
        // Card numbers: 13 to 19 digits with single spaces or hyphens, Luhn-checked.
        Case{"CardInGroups", "card 4111 1111 1111 1111 ok", "card ⟨CARD:1⟩ ok"},
        Case{"CardWithHyphens", "5500-0000-0000-0004", "⟨CARD:1⟩"},
        Case{"CardWrongCheckDigit", "card 4111 1111 1111 1112 ok", "card 4111 1111 1111 1112 ok"},
        Case{"TwelveDigitsNeverACard", "411111111111", "411111111111"},
        Case{"CardInUnicodeDigits", "\u0664\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661"
                                    "\u0661\u0661\u0661",
             "⟨CARD:1⟩"},
        // \b is the Unicode word boundary: a letter such as "å" is a word character.
        Case{"CardGluedToALetter", "å4111111111111111", "å4111111111111111"},
        // Bank account numbers, written without spaces only.
        Case{"Iban", "IBAN NO9386011117947.", "IBAN ⟨IBAN:1⟩."},
        Case{"IbanInGroups", "NO93 8601 1117 947", "NO93 8601 1117 947"},
        // Norwegian national identity numbers: day and month plausible, +40 allowed.
        Case{"FnrDayThirtyFive", "35069912345", "35069912345"},
        Case{"FnrDNumber", "id 45069912345", "id ⟨FNR:1⟩"},
        Case{"FnrMonthThirteen", "01139912345", "01139912345"},
        // Swedish personal identity numbers, with or without the century.
        Case{"Personnummer", "pnr 811218-9876", "pnr ⟨PERSONNUMMER:1⟩"},
        Case{"PersonnummerWithCentury", "19811218-9876", "⟨PERSONNUMMER:1⟩"},
        Case{"PersonnummerWrongCheck", "811218-9875", "811218-9875"},
        Case{"Ssn", "ssn 123-45-6789", "ssn ⟨SSN:1⟩"},
        Case{"UkNin", "NI AB123456C", "NI ⟨NIN:1⟩"},
        Case{"UkNinBadPrefix", "DA123456C", "DA123456C"},
        // Passwords: keyword, separator and value together, any letter case.
        Case{"Password", "Password: hunter2 next", "⟨PASSWORD:1⟩ next"},
        Case{"Passord", "PASSORD=hemmelig", "⟨PASSWORD:1⟩"},
        Case{"Losenord", "Lösenord : hemligt", "⟨PASSWORD:1⟩"},
        Case{"Adgangskode", "adgangskode=x1", "⟨PASSWORD:1⟩"},
        Case{"Pwd", "pwd:abc", "⟨PASSWORD:1⟩"},
        // Each credential form.
        Case{"SecretKey", "key sk-abcdefghijklmnop", "key ⟨SECRET:1⟩"},
        Case{"AnthropicKey", "sk-ant-api03-abcdefghijklmnopqrstuv", "⟨SECRET:1⟩"},
        Case{"PublishableKey", "pk-abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"SecretKeyTooShort", "sk-abcdefghijklmno", "sk-abcdefghijklmno"},
        Case{"ApikeyUnderscore", "apikey_abcdefghijklmnopqrstuvwxyzABCDEF", "⟨SECRET:1⟩"},
        Case{"GithubPersonal", "ghp_abcdefghijklmnopqrst", "⟨SECRET:1⟩"},
        Case{"GithubOAuth", "gho_abcdefghijklmnopqrst", "⟨SECRET:1⟩"},
        Case{"GithubServer", "ghs_abcdefghijklmnopqrst", "⟨SECRET:1⟩"},
        Case{"GithubFineGrained", "github_pat_abcdefghijklmnopqrst", "⟨SECRET:1⟩"},
        Case{"SlackBot", "xoxb-abcdefghij-klm", "⟨SECRET:1⟩"},
        Case{"SlackSession", "xoxs-abcdefghijk", "⟨SECRET:1⟩"},
        Case{"SlackUnknownType", "xoxz-abcdefghijk", "xoxz-abcdefghijk"},
        Case{"AwsLongTerm", "AKIAIOSFODNN7EXAMPLE", "⟨SECRET:1⟩"},
        Case{"AwsTemporary", "ASIAIOSFODNN7EXAMPLE", "⟨SECRET:1⟩"},
        Case{"ConnectorToken", "VESK_CONNECTOR_TOKEN=\"" + kHex64 + "\"",
             "VESK_CONNECTOR_TOKEN=\"⟨SECRET:1⟩\""},
        Case{"BearerToken", "Authorization: bearer " + kHex64, "Authorization: bearer ⟨SECRET:1⟩"},
        Case{"BearerTooShort", "Authorization: Bearer " + kHex64.substr(1),
             "Authorization: Bearer " + kHex64.substr(1)},
        Case{"Jwt", "eyJhbGciOiJIUzI1.eyJzdWIiOiIx.SflKxwRJSMeKKF2QT4", "⟨JWT:1⟩"},
        Case{"GoogleKey", "AIzaSyA1234567890abcdefghijklmnopqrstuv", "⟨SECRET:1⟩"},
        Case{"Replicate", "r8_abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"HuggingFace", "hf_abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"StripeLive", "sk_live_abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"StripeRestricted", "rk_live_abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"StripePublishable", "pk_live_abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"GitLab", "glpat-abcdefghijklmnop", "⟨SECRET:1⟩"},
        Case{"Npm", "npm_abcdefghijklmnopqrstuvwxyzABCDEFGHIJ", "⟨SECRET:1⟩"},
        Case{"NpmWrongLength", "npm_abcdefghijklmnopqrstuvwxyzABCDEFGHI", "npm_abcdefghijklmnopqrstuvwxyzABCDEFGHI"},
        // Key-value credentials: the value alone, from 24 characters on.
        Case{"ApiKeyValue24", "api_key=abcdefghijklmnopqrstuvwx", "api_key=⟨SECRET:1⟩"},
        Case{"ApiKeyValue23", "api_key=abcdefghijklmnopqrstuvw", "api_key=abcdefghijklmnopqrstuvw"},
        Case{"TokenValue", "token: \"abcdefghijklmnopqrstuvwx\"", "token: \"⟨SECRET:1⟩\""},
        Case{"SecretValue", "SECRET=abcdefghijklmnopqrstuvwx", "SECRET=⟨SECRET:1⟩"},
        Case{"AuthValue", "auth: abcdefghijklmnopqrstuvwx", "auth: ⟨SECRET:1⟩"},
        Case{"AuthValue23", "auth: abcdefghijklmnopqrstuvw", "auth: abcdefghijklmnopqrstuvw"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Redactor, EmptyTextGivesAnEmptyResult) {
    const auto result = Redactor().redact("");
    EXPECT_EQ(result.text, "");
    EXPECT_TRUE(result.report.isEmpty());
    EXPECT_TRUE(result.report.categories().empty());
    EXPECT_EQ(result.report.json(), "{}");
    EXPECT_TRUE(result.lookup.empty());
}

TEST(Redactor, NumbersRunFromTheEndOfTheText) {
    const auto result = Redactor().redact("a 4111111111111111 b 5500 0000 0000 0004 c");
    EXPECT_EQ(result.text, "a ⟨CARD:2⟩ b ⟨CARD:1⟩ c");
    EXPECT_EQ(result.lookup.at("⟨CARD:1⟩"), "5500 0000 0000 0004");
    EXPECT_EQ(result.lookup.at("⟨CARD:2⟩"), "4111111111111111");
    EXPECT_EQ(result.report.maskedCounts.at("CARD"), 2);
}

TEST(Redactor, TheSameSecretTwiceGetsTwoNumbers) {
    const auto result = Redactor().redact("sk-abcdefghijklmnop and sk-abcdefghijklmnop");
    EXPECT_EQ(result.text, "⟨SECRET:2⟩ and ⟨SECRET:1⟩");
    EXPECT_EQ(result.lookup.at("⟨SECRET:1⟩"), "sk-abcdefghijklmnop");
    EXPECT_EQ(result.lookup.at("⟨SECRET:2⟩"), "sk-abcdefghijklmnop");
}

TEST(Redactor, AllSecretRulesShareOneCounter) {
    // The key-value rule runs after the GitHub rule, so its span numbers on.
    const auto result = Redactor().redact("token=abcdefghijklmnopqrstuvwxyz ghp_abcdefghijklmnopqrst");
    EXPECT_EQ(result.text, "token=⟨SECRET:2⟩ ⟨SECRET:1⟩");
    EXPECT_EQ(result.report.maskedCounts.at("SECRET"), 2);
}

TEST(Redactor, APasswordSwallowsAnEarlierPlaceholder) {
    const auto result = Redactor().redact("password: 4111111111111111");
    EXPECT_EQ(result.text, "⟨PASSWORD:1⟩");
    EXPECT_EQ(result.lookup.at("⟨PASSWORD:1⟩"), "password: ⟨CARD:1⟩");
    EXPECT_EQ(result.lookup.at("⟨CARD:1⟩"), "4111111111111111");
    EXPECT_EQ(result.report.json(), R"({"CARD":1,"PASSWORD":1})");
    EXPECT_EQ(result.report.categories(), (std::vector<std::string>{"CARD", "PASSWORD"}));
}

TEST(Redactor, CountersStartAfreshOnEveryCall) {
    const Redactor redactor;
    EXPECT_EQ(redactor.redact("sk-abcdefghijklmnop").text, "⟨SECRET:1⟩");
    EXPECT_EQ(redactor.redact("sk-abcdefghijklmnop").text, "⟨SECRET:1⟩");
}

// The private-key rule masks the whole block, not only its BEGIN line: the
// key material must never leave the machine in clear.
TEST(Redactor, PrivateKeyIsMaskedFromBeginThroughEnd) {
    const std::string block = "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAq3\nZ9xkQ/+8a==\n"
                              "-----END RSA PRIVATE KEY-----";
    const auto result = Redactor().redact("key:\n" + block + "\nafter");
    EXPECT_EQ(result.text, "key:\n⟨SECRET:1⟩\nafter");
    EXPECT_EQ(result.lookup.at("⟨SECRET:1⟩"), block);
}

TEST(Redactor, PrivateKeyWithoutEndIsMaskedToTheEndOfTheText) {
    const auto result = Redactor().redact("x -----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nmore body");
    EXPECT_EQ(result.text, "x ⟨SECRET:1⟩");
}

TEST(Redactor, TwoPrivateKeysAreTwoSecrets) {
    const std::string first = "-----BEGIN EC PRIVATE KEY-----\nAAA\n-----END EC PRIVATE KEY-----";
    const std::string second = "-----BEGIN OPENSSH PRIVATE KEY-----\nBBB\n-----END OPENSSH PRIVATE KEY-----";
    const auto result = Redactor().redact(first + "\n" + second);
    EXPECT_EQ(result.text, "⟨SECRET:2⟩\n⟨SECRET:1⟩");
    EXPECT_EQ(result.lookup.at("⟨SECRET:2⟩"), first);
}

TEST(Redactor, ValidatorsFollowTheirChecks) {
    EXPECT_TRUE(Redactor::luhnValid("4111-1111-1111-1111"));
    EXPECT_FALSE(Redactor::luhnValid("4111 1111 1111"));
    EXPECT_TRUE(Redactor::fnrPlausible("41129912345"));
    EXPECT_TRUE(Redactor::fnrPlausible("01529912345"));
    EXPECT_FALSE(Redactor::fnrPlausible("00129912345"));
    EXPECT_FALSE(Redactor::fnrPlausible("0112991234"));
    EXPECT_TRUE(Redactor::swedishPersonnummerPlausible("198112189876"));
    EXPECT_FALSE(Redactor::swedishPersonnummerPlausible("81131898760"));
}

TEST(Redactor, PlaceholderFormat) {
    EXPECT_EQ(Redactor::placeholder("SECRET", 2), "\u27E8SECRET:2\u27E9");
    EXPECT_EQ(Redactor::placeholder("CARD", 1), "⟨CARD:1⟩");
}

} // namespace
} // namespace vesk::kit
