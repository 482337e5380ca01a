#include "DocumentRuntime/DocumentError.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace vesk::documents {
namespace {

TEST(DocumentError, BuildsItsMessageFromCaseAndDetail) {
    struct Message {
        DocumentError error;
        const char* expected;
    };
    const Message cases[] = {
        {DocumentError::invalidArchive("CRC mismatch"), "The document archive is invalid: CRC mismatch"},
        {DocumentError::unsupported("x"), "This document feature is not supported yet: x"},
        {DocumentError::resourceLimit("XML structure"),
         "The document exceeds a safe processing limit: XML structure"},
        {DocumentError::unsafeContent("XML entity"),
         "The document contains unsupported active or external content: XML entity"},
        {DocumentError::invalidSelection("Choose a table."), "The selected table cannot be used: Choose a table."},
        {DocumentError::formulaValueUnavailable("B7"),
         "Cell B7 needs a verified formula result. This reader does not recalculate formulas."},
        {DocumentError::validationFailed("y"), "The generated document did not pass validation: y"},
        {DocumentError::invalidArchive(""), "The document archive is invalid: "},
        {DocumentError::invalidSelection("  untrimmed <b> "), "The selected table cannot be used:   untrimmed <b> "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        EXPECT_STREQ(c.error.what(), c.expected);
    }
    EXPECT_EQ(DocumentError::resourceLimit("a").code(), "resourceLimit");
}

// The machine code of each case is its name.
TEST(DocumentError, CodeIsTheCaseName) {
    const std::pair<DocumentError, std::string_view> codes[] = {
        {DocumentError::invalidArchive("d"), "invalidArchive"},
        {DocumentError::unsupported("d"), "unsupported"},
        {DocumentError::resourceLimit("d"), "resourceLimit"},
        {DocumentError::unsafeContent("d"), "unsafeContent"},
        {DocumentError::invalidSelection("d"), "invalidSelection"},
        {DocumentError::formulaValueUnavailable("A1"), "formulaValueUnavailable"},
        {DocumentError::validationFailed("d"), "validationFailed"},
    };
    for (const auto& [error, code] : codes) {
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(toString(error.errorCase()), code);
    }
}

TEST(DocumentError, IsEqualForTheSameCaseAndDetail) {
    EXPECT_EQ(DocumentError::unsupported("a"), DocumentError::unsupported("a"));
    EXPECT_NE(DocumentError::unsupported("a"), DocumentError::invalidArchive("a"));
    EXPECT_NE(DocumentError::unsupported("a"), DocumentError::unsupported("b"));
    EXPECT_EQ(DocumentError::unsupported("\xC3\xA5"), DocumentError::unsupported("a\xCC\x8A"));
}

} // namespace
} // namespace vesk::documents
