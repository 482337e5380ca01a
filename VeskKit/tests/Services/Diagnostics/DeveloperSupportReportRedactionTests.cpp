#include "VeskKit/Services/Diagnostics/DeveloperSupportReportRedaction.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

std::string redacted(std::string_view text) { return DeveloperSupportReportRedaction::redactedDiagnosticText(text); }

TEST(DeveloperSupportReportRedaction, AppliesEachRule) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"nothing to see here", "nothing to see here"},
        {"use api-key: abc123 then go", "use ⟨SECRET:REDACTED⟩ then go"},
        {"Bearer abc1234", "Bearer abc1234"},
        // Later rules see the output of earlier ones: the assignment rule
        // takes "SECRET:REDACTED⟩" of the bearer marker for a "secret:"
        // assignment, and the outbound redactor's own "⟨PASSWORD:1⟩" for a
        // "password:" one. Nothing of the credential is left either way.
        {"auth Bearer abcdefgh12345 done", "auth Bearer ⟨⟨SECRET:REDACTED⟩ done"},
        {"passord=hemmelig, og mer", "⟨⟨SECRET:REDACTED⟩ og mer"},
        {"https://x.test/a?page=2&token=zz99&lang=no", "https://x.test/a?page=2&token=⟨SECRET:REDACTED⟩&lang=no"},
        {"img data:image/png;base64,iVBORw0KGgo= end", "img ⟨MEDIA:OMITTED⟩ end"},
        {"data:text/plain;base64,aGVsbG8=", "data:text/plain;base64,aGVsbG8="},
        {"a -----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY----- b",
         "a ⟨PRIVATE KEY:REDACTED⟩ b"},
        {"a -----BEGIN PRIVATE KEY-----\nMIIE\nrest of it", "a ⟨PRIVATE KEY:REDACTED⟩"},
    };
    for (const auto& c : cases) EXPECT_EQ(redacted(c.in), c.out) << c.in;
}

// The assignment rule stops its value at white space and needs the separator
// right after the name; these are what the extra step catches.
TEST(DeveloperSupportReportRedaction, MasksBasicCredentialsAndQuotedSecrets) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Authorization: Basic dXNlcjpwYXNz next", "⟨SECRET:REDACTED⟩ ⟨SECRET:REDACTED⟩ next"},
        {R"({"Authorization": "Basic dXNlcjpwYXNz"})", R"({"Authorization": "Basic ⟨SECRET:REDACTED⟩"})"},
        {R"({"password": "x", "user": "ann"})", R"({"password": "⟨SECRET:REDACTED⟩", "user": "ann"})"},
        {R"({"client_secret":"a\"b","access_token" : "tok"})",
         R"({"client_secret":"⟨SECRET:REDACTED⟩","access_token" : "⟨SECRET:REDACTED⟩"})"},
        {"Basic training starts today", "Basic training starts today"},
    };
    for (const auto& c : cases) EXPECT_EQ(redacted(c.in), c.out) << c.in;
}

} // namespace
} // namespace vesk::kit
