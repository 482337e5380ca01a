#include "AgentRuntime/Ask/TurnSupport.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

TEST(TurnSupport, MemorySearchIdentityRecognisesTheSameSearch) {
    const auto padded = TurnSupport::memorySearchIdentity(R"({"query":"  Trip-Planning to OSLO? ","limit":5})");
    const auto normal = TurnSupport::memorySearchIdentity(R"({"limit":5,"query":"trip planning to oslo","source":"memory"})");
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded, normal);
    EXPECT_EQ(*padded, R"({"limit":5,"query":"trip planning to oslo","source":"memory"})");
    EXPECT_NE(TurnSupport::memorySearchIdentity(R"({"query":"trip planning to oslo","source":"cards"})"), normal);
    EXPECT_EQ(TurnSupport::memorySearchIdentity(R"({"query":"?!"})"), std::nullopt);
    EXPECT_EQ(TurnSupport::normalizedMemorySearchQuery(R"({"query":7})"), std::nullopt);
    EXPECT_EQ(TurnSupport::normalizedMemorySearchQuery("not json"), std::nullopt);
    EXPECT_EQ(TurnSupport::normalizedMemorySearchQuery(R"({"query":"Møte i Ålesund"})"), "møte i ålesund");
}

TEST(TurnSupport, VisualPromise) {
    EXPECT_TRUE(TurnSupport::isOnlyVisualPromise("I'LL CREATE a chart for you."));
    EXPECT_TRUE(TurnSupport::isOnlyVisualPromise("Jeg   lager\nen tidslinje."));
    EXPECT_FALSE(TurnSupport::isOnlyVisualPromise("let me create " + std::string(290, 'x')));
    EXPECT_FALSE(TurnSupport::isOnlyVisualPromise("Here is the answer."));
    EXPECT_FALSE(TurnSupport::isOnlyVisualPromise("   "));
}

TEST(TurnSupport, WorkLimitPartialAnswer) {
    constexpr std::string_view kNote =
        "\n\nI reached Tavren’s work limit, so this is the useful result so far. Ask me to continue with the next part.";
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("Short one. And then", 0, GuidanceLanguage::english),
              "Short one. And then…" + std::string(kNote));
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("This first sentence is long enough. And then", 0,
                                                  GuidanceLanguage::english),
              "This first sentence is long enough." + std::string(kNote));
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("  Complete.  ", 2, GuidanceLanguage::english),
              "Complete." + std::string(kNote));
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("", 3, GuidanceLanguage::english),
              "I completed 3 work steps, but reached Tavren’s work limit before I could write the final answer. Ask me "
              "to continue with the next part.");
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer("", 2, GuidanceLanguage::norwegian),
              "Jeg fullførte 2 arbeidssteg, men nådde Tavrens arbeidsgrense før jeg rakk å skrive ferdig svaret. Be "
              "meg fortsette med neste del.");
    EXPECT_EQ(TurnSupport::workLimitPartialAnswer(" \n", 0, GuidanceLanguage::english), std::nullopt);
}

} // namespace
} // namespace vesk::agent
