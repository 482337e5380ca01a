#include "AppKnowledge/Lint/AppKnowledgeLint.h"

#include <gtest/gtest.h>

namespace vesk::appknowledge {
namespace {

using Reasons = std::vector<std::string>;

Reasons findings(std::string_view text, const Reasons& names = {}) { return AppKnowledgeLint::check(text, names).reasons(); }

TEST(AppKnowledgeLint, ReportsAddressesPathsAndUrlsInOrder) {
    EXPECT_TRUE(AppKnowledgeLint::check("Press Ctrl+L, then Enter.", {}).isAllowed());
    EXPECT_EQ(findings("mail ann@example.com"), Reasons{"contains an email address"});
    EXPECT_EQ(findings("see ~/Documents/a.txt or ann@example.com"),
              (Reasons{"contains an email address", "contains a personal file path"}));
    EXPECT_EQ(findings("/Users/ann/x"), Reasons{"contains a personal file path"});
    EXPECT_EQ(findings("/users/ann/x"), Reasons{});
    EXPECT_EQ(findings("just ~/ here"), Reasons{});
    EXPECT_EQ(findings("https://example.com/"), Reasons{});
    EXPECT_EQ(findings("https://example.com/p"), Reasons{"contains a full URL with a path"});
    EXPECT_EQ(findings("HTTPS://example.com/p"), Reasons{});
}

TEST(AppKnowledgeLint, ReportsLongEnoughPersonalNamesAsWholeWords) {
    const Reasons names = {"Ann", "Anna", "Jo Lee", "  Robert\t", "Robert"};
    EXPECT_EQ(findings("ann and anna wrote", names), Reasons{});
    EXPECT_EQ(findings("JO LEE met robert", names),
              (Reasons{"contains the personal name \u201CJo Lee\u201D", "contains the personal name \u201CRobert\u201D",
                       "contains the personal name \u201CRobert\u201D"}));
    EXPECT_EQ(findings("Roberta", names), Reasons{});
    EXPECT_EQ(findings("a (b) c", {"(b) c+"}), Reasons{}); // metacharacters are escaped
}

} // namespace
} // namespace vesk::appknowledge
