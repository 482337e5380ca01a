#include "Base/Json/Coding.h"
#include "VeskKit/Policies/Writing/WritingAXNode.h"
#include "VeskKit/Policies/Writing/WritingSurface.h"
#include "VeskKit/Policies/Writing/WritingTextInsertionPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vesk::kit {
namespace {

using Channel = WritingSurface::Channel;

WritingSurface surface() {
    return WritingSurface(42, "com.apple.mail", "w1", "w1|||a@x.com", std::nullopt, Channel::email, "me@x.com",
                          {"a@x.com"}, "body-1", "Hello", "reply-1", Date::fromReferenceSeconds(100), true,
                          "Plans", "-- \nMe", "body-1");
}

struct Change {
    std::string name;
    std::function<void(WritingSurface&)> apply;
    bool sameConversation;
    bool unchangedCompose;
};

std::ostream& operator<<(std::ostream& os, const Change& c) { return os << c.name; }

class WritingSurfaceComparison : public testing::TestWithParam<Change> {};

TEST_P(WritingSurfaceComparison, ComparesTheFieldsThatDefineEachKindOfSameness) {
    const WritingSurface a = surface();
    WritingSurface b = surface();
    GetParam().apply(b);
    EXPECT_EQ(a.sameConversation(b), GetParam().sameConversation);
    EXPECT_EQ(b.sameConversation(a), GetParam().sameConversation);
    EXPECT_EQ(a.unchangedCompose(b), GetParam().unchangedCompose);
    EXPECT_EQ(b.unchangedCompose(a), GetParam().unchangedCompose);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritingSurfaceComparison,
    testing::Values(
        Change{"Body", [](WritingSurface& s) { s.body = "Hello!"; }, true, false},
        Change{"ObservedAt", [](WritingSurface& s) { s.observedAt = Date::fromReferenceSeconds(200); }, true, true},
        Change{"ReplyControl", [](WritingSurface& s) { s.replyControlID = std::nullopt; }, true, true},
        Change{"FieldFocus", [](WritingSurface& s) { s.fieldFocused = false; }, true, false},
        Change{"FocusedElement", [](WritingSurface& s) { s.focusedElementID = "other"; }, true, false},
        Change{"ProtectedSuffix", [](WritingSurface& s) { s.protectedSuffix = std::nullopt; }, true, false},
        Change{"Field", [](WritingSurface& s) { s.fieldID = "body-2"; }, true, false},
        Change{"Subject", [](WritingSurface& s) { s.subject = "Plans v2"; }, false, false},
        Change{"SubjectCase", [](WritingSurface& s) { s.subject = "plans"; }, false, false},
        Change{"UrlAbsentVersusEmpty", [](WritingSurface& s) { s.url = ""; }, false, false},
        Change{"Recipients", [](WritingSurface& s) { s.recipients.push_back("b@x.com"); }, false, false},
        Change{"Account", [](WritingSurface& s) { s.account = std::nullopt; }, false, false},
        Change{"Channel", [](WritingSurface& s) { s.channel = Channel::messages; }, false, false},
        Change{"Process", [](WritingSurface& s) { s.processID = 43; }, false, false},
        Change{"Window", [](WritingSurface& s) { s.windowID = "w2"; }, false, false},
        Change{"Conversation", [](WritingSurface& s) { s.conversationID = "w1|||b@x.com"; }, false, false}),
    [](const testing::TestParamInfo<Change>& info) { return info.param.name; });

TEST(WritingSurface, CanonicallyEquivalentTextsAreEqual) {
    WritingSurface a = surface();
    WritingSurface b = surface();
    a.body = "H\u00E5i";
    b.body = "Ha\u030Ai";
    EXPECT_TRUE(a.unchangedCompose(b));
    EXPECT_EQ(a, b);
}

TEST(WritingSurface, ReadTimeCountsForEqualityOnly) {
    WritingSurface later = surface();
    later.observedAt = Date::fromReferenceSeconds(101);
    EXPECT_TRUE(surface().unchangedCompose(later));
    EXPECT_NE(surface(), later);
    EXPECT_EQ(surface(), surface());
}

TEST(WritingSurface, ConstructorSortsRecipientsAndKeepsDuplicates) {
    const WritingSurface s(1, "b", "w", "c", std::nullopt, Channel::messages, std::nullopt,
                           {"c@x.com", "+4799", "a@x.com", "c@x.com"}, std::nullopt, std::nullopt, std::nullopt,
                           Date());
    EXPECT_EQ(s.recipients, (std::vector<std::string>{"+4799", "a@x.com", "c@x.com", "c@x.com"}));
    EXPECT_FALSE(s.fieldFocused);
    EXPECT_FALSE(s.subject.has_value());
    EXPECT_FALSE(s.focusedElementID.has_value());
}

TEST(WritingSurface, ChannelAndRegionRawValues) {
    EXPECT_EQ(json::write(nlohmann::json(Channel::messages)), R"("messages")");
    EXPECT_EQ(json::parse(R"("email")").get<Channel>(), Channel::email);
    EXPECT_THROW(json::decode<Channel>(json::Value("Email")), json::JsonError);
    EXPECT_FALSE(writingChannelFromString("sms").has_value());

    for (WritingAXRegion region : kAllWritingAXRegions) {
        EXPECT_EQ(writingAXRegionFromString(toString(region)), region);
    }
    EXPECT_EQ(toString(WritingAXRegion::outgoingMessageBody), "outgoingMessageBody");
    EXPECT_FALSE(writingAXRegionFromString("NativeChrome").has_value());
}

struct Insertion {
    std::string existing;
    std::optional<std::string> suffix;
    bool allowed;
};

std::ostream& operator<<(std::ostream& os, const Insertion& c) {
    return os << testing::PrintToString(c.existing) << " / " << testing::PrintToString(c.suffix);
}

class WritingTextInsertion : public testing::TestWithParam<Insertion> {};

TEST_P(WritingTextInsertion, AllowsOnlyEmptyTextOrATailThatIsNotTheUsers) {
    EXPECT_EQ(WritingTextInsertionPolicy::canInsertBeforeExisting(GetParam().existing, GetParam().suffix),
              GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritingTextInsertion,
    testing::Values(
        Insertion{"", std::nullopt, true}, Insertion{" \n\t ", "typed text", true},
        Insertion{"Best regards\nX", "Best regards\nX", true},
        Insertion{" \nBest regards\nX\n", "  Best regards\nX", true},
        Insertion{"Best regards\nX", "best regards\nx", false}, Insertion{"Best regards\nX", " \n ", false},
        Insertion{"Best regards\nX", std::nullopt, false}, Insertion{"-- \nX", std::nullopt, true},
        Insertion{"--\nX", std::nullopt, true}, Insertion{"--X", std::nullopt, false},
        Insertion{"> quoted line", std::nullopt, true},
        Insertion{"On Mon 3 March, X wrote:\n> Hi", std::nullopt, true},
        Insertion{"Den 3. mars skrev:\n> Hei", std::nullopt, true},
        Insertion{"den x wrote:\n> a", std::nullopt, true}, Insertion{"on x skrev:", std::nullopt, true},
        Insertion{"ON X WROTE:", std::nullopt, true}, Insertion{"On x wrote:\r\n> a", std::nullopt, true},
        Insertion{"On my way", std::nullopt, false}, Insertion{"On Monday\nX wrote:", std::nullopt, false},
        Insertion{"on x wrote: \nmore", std::nullopt, false}, Insertion{"Hello\n\nOn x wrote:", std::nullopt, false},
        Insertion{"Only wrote:", std::nullopt, false}));

} // namespace
} // namespace vesk::kit
