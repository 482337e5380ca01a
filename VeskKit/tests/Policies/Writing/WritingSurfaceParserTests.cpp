#include "VeskKit/Policies/Writing/WritingSurfaceParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Channel = WritingSurface::Channel;
using Region = WritingAXRegion;
using Nodes = std::vector<WritingAXNode>;

constexpr std::string_view kMail = "com.apple.mail";
constexpr std::string_view kMessages = "com.apple.MobileSMS";
constexpr std::string_view kOutlook = "com.microsoft.Outlook";
constexpr std::string_view kBrowser = "com.example.browser";
const Date kNow = Date::fromReferenceSeconds(750000000);

WritingAXNode chrome(std::string id, std::string role, std::string label, std::string value = "",
                     std::vector<std::string> ancestors = {}, Region region = Region::nativeChrome) {
    WritingAXNode node;
    node.id = std::move(id);
    node.role = std::move(role);
    node.label = std::move(label);
    node.value = std::move(value);
    node.ancestors = std::move(ancestors);
    node.region = region;
    return node;
}

WritingAXNode composer(std::string id, std::string label, std::string value = "", std::string role = "AXTextArea") {
    WritingAXNode node = chrome(std::move(id), std::move(role), std::move(label), std::move(value), {},
                                Region::composeBody);
    node.editable = true;
    return node;
}

WritingAXNode tail(std::string id, Region region, std::string value) {
    return chrome(std::move(id), "AXStaticText", "", std::move(value), {}, region);
}

WritingAXNode sentPart(std::string id, std::string messageID, std::string value,
                       std::optional<std::string> account, std::vector<std::string> recipients,
                       std::optional<std::string> subject = std::nullopt) {
    WritingAXNode node = chrome(std::move(id), "AXStaticText", "", std::move(value), {}, Region::outgoingMessageBody);
    node.messageID = std::move(messageID);
    node.messageAccount = std::move(account);
    node.messageRecipients = std::move(recipients);
    node.messageSubject = std::move(subject);
    node.messageSentAt = Date::fromReferenceSeconds(700000000);
    node.messageDirectionVerified = true;
    return node;
}

std::optional<VisibleWritingObservation> parse(std::string_view bundle, const Nodes& nodes,
                                               std::string_view title = "",
                                               std::optional<std::string> url = std::nullopt) {
    return WritingSurfaceParser::parse(42, bundle, "w1", title, url, nodes, kNow, 7);
}

// ---------------------------------------------------------------------------
// Channels, addresses, handles

TEST(WritingSurfaceParser, ChannelComesFromTheAppOrTheWebmailHost) {
    const struct {
        std::string_view bundle;
        std::optional<std::string> url;
        std::optional<Channel> channel;
    } cases[] = {
        {kMail, std::nullopt, Channel::email},
        {kOutlook, std::nullopt, Channel::email},
        {kMessages, std::nullopt, Channel::messages},
        {"com.apple.messages", "https://mail.google.com/", Channel::messages},
        {"com.apple.Mail", std::nullopt, std::nullopt},
        {kBrowser, "https://MAIL.Google.com/mail/u/0/#inbox", Channel::email},
        {kBrowser, "https://outlook.live.com/mail/0/", Channel::email},
        {kBrowser, "https://outlook.office.com/mail/", Channel::email},
        {kBrowser, "https://outlook.office365.com/mail/", Channel::email},
        {kBrowser, "https://calendar.google.com/", std::nullopt},
        {kBrowser, "https://mail.google.com.example.net/", std::nullopt},
        {kBrowser, "https://www.example.com/mail.google.com", std::nullopt},
        {kBrowser, "mail.google.com", std::nullopt},
        {kBrowser, "not a url", std::nullopt},
        {kBrowser, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WritingSurfaceParser::channel(c.bundle, c.url), c.channel)
            << c.bundle << " " << c.url.value_or("-");
    }
}

TEST(WritingSurfaceParser, AddressesAreNormalisedUniqueAndSortedHandlesFirst) {
    EXPECT_EQ(WritingSurfaceParser::addresses("Kari <Kari.Nordmann@Example.NO>, +47 (22) 12-34; kari.nordmann@example.no"),
              (std::vector<std::string>{"+47221234", "kari.nordmann@example.no"}));
    EXPECT_EQ(WritingSurfaceParser::addresses("call 22 12 34 56 or +47 1234 or x@y"), std::vector<std::string>{});
    EXPECT_EQ(WritingSurfaceParser::addresses("+1 (555) 010-9999 and b@x.io, a@x.io"),
              (std::vector<std::string>{"+15550109999", "a@x.io", "b@x.io"}));
    EXPECT_TRUE(WritingSurfaceParser::addresses("").empty());
}

TEST(WritingSurfaceParser, HandlesAreTrimmedLowerCasedAndPhoneNumbersKeepOnlyDigits) {
    EXPECT_EQ(WritingSurfaceParser::normalizeHandle("  +47 (22) 12-34 "), "+47221234");
    EXPECT_EQ(WritingSurfaceParser::normalizeHandle("\n Kari@Example.NO\t"), "kari@example.no");
    EXPECT_EQ(WritingSurfaceParser::normalizeHandle("ABC"), "abc");
    EXPECT_EQ(WritingSurfaceParser::normalizeHandle("+٤٧ 12"), "+٤٧12"); // other scripts' digits are numbers too
    EXPECT_EQ(WritingSurfaceParser::normalizeHandle("22 12"), "22 12");
}

TEST(WritingSurfaceParser, NativeLearningOnlyForTheNativeApps) {
    EXPECT_TRUE(WritingSurfaceParser::supportsNativeLearning(kMail));
    EXPECT_TRUE(WritingSurfaceParser::supportsNativeLearning("com.apple.MobileSMS"));
    EXPECT_TRUE(WritingSurfaceParser::supportsNativeLearning("com.apple.messages"));
    EXPECT_FALSE(WritingSurfaceParser::supportsNativeLearning(kOutlook));
    EXPECT_FALSE(WritingSurfaceParser::supportsNativeLearning("com.apple.Mail"));
}

// ---------------------------------------------------------------------------
// Whole windows

/// A reply being written in the native mail app, quoting the earlier message.
Nodes mailReply() {
    return {
        chrome("to", "AXToken", "To:", "Kari <Kari@Example.no>, ola@example.no"),
        chrome("from", "AXPopUpButton", "From:", "Me <me@example.com>"),
        chrome("subject", "AXTextField", "Subject:", "Re: Plans"),
        composer("body", "Message body", "Sounds good!\n\nOn Mon 3 March, Kari wrote:\n> Plans?"),
        tail("quote", Region::quotedContent, "On Mon 3 March, Kari wrote:\n> Plans?"),
        tail("sig", Region::signature, "-- \nMe"),
    };
}

TEST(WritingSurfaceParser, ReadsAMailReplyWithItsQuotedTail) {
    Nodes nodes = mailReply();
    nodes[3].focused = true;
    const auto observation = parse(kMail, nodes, "Re: Plans");
    ASSERT_TRUE(observation.has_value());
    const WritingSurface expected(42, std::string(kMail), "w1", "w1|||kari@example.no,ola@example.no", std::nullopt,
                                  Channel::email, "me@example.com", {"kari@example.no", "ola@example.no"}, "body",
                                  "Sounds good!\n\nOn Mon 3 March, Kari wrote:\n> Plans?", std::nullopt, kNow, true,
                                  "Re: Plans", "On Mon 3 March, Kari wrote:\n> Plans?", std::nullopt);
    EXPECT_EQ(observation->surface, expected);
    EXPECT_TRUE(observation->outgoing.empty());
    EXPECT_EQ(observation->hardwareKeyCount, 7u);
    EXPECT_TRUE(observation->learningSupported);
}

TEST(WritingSurfaceParser, NoChannelOrNothingToWriteGivesNothing) {
    EXPECT_FALSE(parse("com.example.notes", mailReply()).has_value());
    EXPECT_FALSE(parse(kBrowser, mailReply(), "", "https://www.example.com/").has_value());
    // Recipients from the title alone are not enough: no field, no Reply
    // button, no sent message.
    EXPECT_FALSE(parse(kMessages, {}, "+47 22 12 34").has_value());
}

TEST(WritingSurfaceParser, MessagesTakesRecipientsFromTheWindowTitle) {
    const auto observation = parse(kMessages, {composer("field", "iMessage", "hei")}, "+47 22 12 34");
    ASSERT_TRUE(observation.has_value());
    EXPECT_EQ(observation->surface.recipients, std::vector<std::string>{"+47221234"});
    EXPECT_EQ(observation->surface.channel, Channel::messages);
    EXPECT_EQ(observation->surface.body, "hei");
    EXPECT_FALSE(observation->surface.account.has_value());
    // In mail the title is never a source of recipients.
    EXPECT_FALSE(parse(kMail, {composer("field", "Message body")}, "+47 22 12 34").has_value());
}

TEST(WritingSurfaceParser, RecipientFieldsByKeywordOrAncestor) {
    const WritingAXNode body = composer("body", "Message body");
    const auto recipients = [&](WritingAXNode field) {
        const auto observation = parse(kOutlook, {std::move(field), body});
        return observation ? observation->surface.recipients : std::vector<std::string>{};
    };
    const std::vector<std::string> kari = {"kari@x.no"};
    // A static text showing a name, inside the "To" container.
    EXPECT_EQ(recipients(chrome("n", "AXStaticText", "Kari Nordmann", "kari@x.no", {"Compose", "To"})), kari);
    // "mottaker" is a keyword, but no ancestor label.
    EXPECT_EQ(recipients(chrome("n", "AXTextField", "Kari", "kari@x.no", {"Mottaker"})), std::vector<std::string>{});
    EXPECT_EQ(recipients(chrome("n", "AXTextField", "Mottaker", "kari@x.no", {"Mottaker"})), kari);
    EXPECT_EQ(recipients(chrome("n", "AXTextField", "Today", "kari@x.no")), std::vector<std::string>{});
    EXPECT_EQ(recipients(chrome("n", "AXTextField", "  Til: Kari ", "kari@x.no")), kari);
    EXPECT_EQ(recipients(chrome("n", "AXComboBox", "TO", "kari@x.no")), kari);
    // A static text outside a header container is no header field.
    EXPECT_EQ(recipients(chrome("n", "AXStaticText", "To:", "kari@x.no")), std::vector<std::string>{});
    // Fields inside rendered content or outside the app's chrome do not count.
    WritingAXNode rendered = chrome("n", "AXTextField", "To:", "kari@x.no");
    rendered.insideRenderedContent = true;
    EXPECT_EQ(recipients(rendered), std::vector<std::string>{});
    EXPECT_EQ(recipients(chrome("n", "AXTextField", "To:", "kari@x.no", {}, Region::receivedMessageBody)),
              std::vector<std::string>{});
    // An address shown in the label counts too; two fields showing the same address give it once.
    const auto both = parse(kOutlook, {chrome("a", "AXToken", "To: kari@x.no", ""),
                                       chrome("b", "AXToken", "To:", "KARI@x.no"), body});
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->surface.recipients, kari);
}

TEST(WritingSurfaceParser, AmbiguousAccountsOrSubjectsGiveNothing) {
    Nodes nodes = mailReply();
    nodes.push_back(chrome("from2", "AXPopUpButton", "Fra", "other@example.com"));
    EXPECT_FALSE(parse(kMail, nodes).has_value());
    nodes.back().value = "ME@example.com";
    EXPECT_EQ(parse(kMail, nodes)->surface.account, "me@example.com");

    nodes = mailReply();
    nodes.push_back(chrome("subject2", "AXTextField", "Emne", "Re: Plans"));
    EXPECT_FALSE(parse(kMail, nodes).has_value());
    nodes.back().value = "";
    EXPECT_EQ(parse(kMail, nodes)->surface.subject, "Re: Plans");
}

TEST(WritingSurfaceParser, UnlabelledTextAreaIsTheMailBodyOnlyInAnAddressedMail) {
    const WritingAXNode to = chrome("to", "AXToken", "To:", "kari@x.no");
    const WritingAXNode from = chrome("from", "AXPopUpButton", "From:", "me@x.no");
    const WritingAXNode bare = composer("body", "", "Hi");
    EXPECT_EQ(parse(kMail, {to, from, bare})->surface.fieldID, "body");
    EXPECT_FALSE(parse(kMail, {to, bare}).has_value());   // no account
    EXPECT_FALSE(parse(kOutlook, {to, from, bare}).has_value());
    EXPECT_FALSE(parse(kMail, {to, from, composer("body", "", "Hi", "AXTextField")}).has_value());
}

TEST(WritingSurfaceParser, ComposeBodyCandidates) {
    const WritingAXNode to = chrome("to", "AXToken", "To:", "kari@x.no");
    EXPECT_FALSE(parse(kOutlook, {to, composer("s", "Search messages", "", "AXTextField")}).has_value());
    EXPECT_FALSE(parse(kOutlook, {to, composer("s", "Til: melding")}).has_value());
    EXPECT_EQ(parse(kOutlook, {to, composer("b", "Brødtekst")})->surface.fieldID, "b");
    EXPECT_EQ(parse(kOutlook, {to, composer("b", "Rich Text Editor")})->surface.fieldID, "b");

    WritingAXNode readOnly = composer("b", "Message body");
    readOnly.editable = false;
    EXPECT_FALSE(parse(kOutlook, {to, readOnly}).has_value());
    WritingAXNode wrongRegion = composer("b", "Message body");
    wrongRegion.region = Region::webAppChrome;
    EXPECT_FALSE(parse(kOutlook, {to, wrongRegion}).has_value());

    EXPECT_FALSE(parse(kOutlook, {to, composer("a", "Message body"), composer("b", "Reply")}).has_value());
}

/// Reading a received mail: no compose field, one Reply button and the
/// sender's address in a From field.
Nodes receivedMail() {
    return {chrome("from", "AXStaticText", "From:", "Kari <kari@x.no>", {"Message header"}),
            chrome("subj", "AXStaticText", "Subject:", "Plans", {"Message header"}),
            chrome("reply", "AXButton", "Reply"), chrome("body", "AXStaticText", "", "Plans?", {}, Region::receivedMessageBody)};
}

TEST(WritingSurfaceParser, ReceivedMailIsAddressedToItsSender) {
    const auto observation = parse(kMail, receivedMail());
    ASSERT_TRUE(observation.has_value());
    EXPECT_EQ(observation->surface.recipients, std::vector<std::string>{"kari@x.no"});
    EXPECT_FALSE(observation->surface.account.has_value());
    EXPECT_EQ(observation->surface.replyControlID, "reply");
    EXPECT_EQ(observation->surface.subject, "Plans");
    EXPECT_FALSE(observation->surface.fieldID.has_value());
    EXPECT_FALSE(observation->surface.fieldFocused);
    EXPECT_EQ(observation->surface.conversationID, "w1|||kari@x.no");
    EXPECT_FALSE(observation->learningSupported);

    Nodes twoButtons = receivedMail();
    twoButtons.push_back(chrome("svar", "AXButton", "svar"));
    EXPECT_FALSE(parse(kMail, twoButtons).has_value());

    Nodes renderedButton = receivedMail();
    renderedButton.push_back(chrome("svar", "AXButton", "Svar"));
    renderedButton.back().insideRenderedContent = true;
    EXPECT_TRUE(parse(kMail, renderedButton).has_value());

    Nodes paddedLabel = receivedMail();
    paddedLabel[2].label = "Reply ";
    EXPECT_FALSE(parse(kMail, paddedLabel).has_value());
}

TEST(WritingSurfaceParser, SentMessagesAreGroupedAndCheckedForAgreement) {
    const std::vector<std::string> to = {"+47 22 12 34 56"};
    const Nodes nodes = {
        sentPart("p1", "m1", "Hei", std::nullopt, to),
        sentPart("q1", "m2", "Other", std::nullopt, to, "A"),
        sentPart("p2", "m1", "Kommer du?", std::nullopt, to),
        sentPart("q2", "m2", "Other", std::nullopt, to, "B"), // disagrees on the subject
        composer("field", "iMessage"),
    };
    const auto observation = parse(kMessages, nodes);
    ASSERT_TRUE(observation.has_value());
    ASSERT_EQ(observation->outgoing.size(), 1u);
    const VisibleOutgoingWriting& sent = observation->outgoing.front();
    EXPECT_EQ(sent.id, "m1");
    EXPECT_EQ(sent.body, "Hei\nKommer du?");
    EXPECT_EQ(sent.recipients, std::vector<std::string>{"+4722123456"});
    EXPECT_TRUE(sent.directionVerified);
    EXPECT_EQ(sent.sentAt, Date::fromReferenceSeconds(700000000));
    // With no other source, the one sent message names the recipients.
    EXPECT_EQ(observation->surface.recipients, std::vector<std::string>{"+4722123456"});
    EXPECT_TRUE(observation->learningSupported);
}

TEST(WritingSurfaceParser, SentMessagePartsMustBeVerifiedReadOnlyTexts) {
    const auto outgoingCount = [](WritingAXNode part) {
        const auto observation = parse(kMessages, {std::move(part), composer("f", "iMessage")}, "+4722123456");
        return observation ? observation->outgoing.size() : 99u;
    };
    const WritingAXNode part = sentPart("p", "m", "Hei", std::nullopt, {"+4722123456"});
    EXPECT_EQ(outgoingCount(part), 1u);
    auto unverified = part;
    unverified.messageDirectionVerified = false;
    auto editable = part;
    editable.editable = true;
    auto empty = part;
    empty.value = "";
    auto noID = part;
    noID.messageID = "";
    auto noRecipients = part;
    noRecipients.messageRecipients.clear();
    auto button = part;
    button.role = "AXButton";
    for (const auto& broken : {unverified, editable, empty, noID, noRecipients, button}) {
        EXPECT_EQ(outgoingCount(broken), 0u);
    }
}

TEST(WritingSurfaceParser, SentMailNeedsAnAccountAndNativeLearning) {
    const std::vector<std::string> to = {"Kari@x.no", "ola@x.no", "kari@x.no"};
    const Nodes noAccount = {sentPart("p", "m", "Hi", std::nullopt, to), chrome("reply", "AXButton", "Reply")};
    EXPECT_FALSE(parse(kMail, noAccount).has_value()); // nothing names a recipient
    const Nodes withAccount = {sentPart("p", "m", "Hi", "me@x.no", to)};
    const auto observation = parse(kMail, withAccount);
    ASSERT_TRUE(observation.has_value());
    // Normalised and sorted, duplicates kept.
    EXPECT_EQ(observation->outgoing.front().recipients,
              (std::vector<std::string>{"kari@x.no", "kari@x.no", "ola@x.no"}));
    EXPECT_EQ(observation->surface.conversationID, "w1|||kari@x.no,kari@x.no,ola@x.no");
    EXPECT_TRUE(observation->learningSupported);
    EXPECT_FALSE(observation->surface.account.has_value()); // no compose field
    // Webmail never learns natively: its sent messages are not read.
    EXPECT_FALSE(parse(kBrowser, withAccount, "", "https://mail.google.com/").has_value());
}

TEST(WritingSurfaceParser, TwoSentMessagesNameNoRecipients) {
    const Nodes nodes = {sentPart("p", "m1", "Hi", std::nullopt, {"+4711111111"}),
                         sentPart("q", "m2", "Hi", std::nullopt, {"+4722222222"})};
    EXPECT_FALSE(parse(kMessages, nodes).has_value());
    EXPECT_EQ(parse(kMessages, nodes, "+4733333333")->outgoing.size(), 2u);
}

TEST(WritingSurfaceParser, SelectedRowEntersTheConversationIdentity) {
    WritingAXNode row = chrome("r9", "AXRow", "Kari", "", {"Conversations"});
    row.selected = true;
    WritingAXNode unselected = chrome("r1", "AXRow", "Ola", "", {"Conversations"});
    const Nodes messages = {unselected, row, composer("f", "iMessage")};
    EXPECT_EQ(parse(kMessages, messages, "+11111111 +22222222")->surface.conversationID,
              "w1||r9|+11111111,+22222222");

    Nodes mail = mailReply();
    mail.push_back(row);
    EXPECT_EQ(parse(kMail, mail)->surface.conversationID, "w1|||kari@example.no,ola@example.no");
    mail.back().ancestors.push_back("native-message-list");
    EXPECT_EQ(parse(kMail, mail)->surface.conversationID, "w1||r9|kari@example.no,ola@example.no");
}

TEST(WritingSurfaceParser, ReadsAWebmailComposeWithItsQuotedReply) {
    const auto web = [](WritingAXNode node) {
        if (node.region == Region::nativeChrome) node.region = Region::webAppChrome;
        return node;
    };
    const std::string url = "https://mail.google.com/mail/u/0/#inbox";
    const Nodes nodes = {web(chrome("to", "AXComboBox", "Til", "Kari Nordmann <kari@x.no>")),
                         web(chrome("subj", "AXTextField", "Emne", "Sv: Planer")),
                         composer("body", "Meldingstekst", "Ja!\n\nDen 3. mars skrev Kari:\n> Planer?"),
                         tail("quote", Region::quotedContent, "Den 3. mars skrev Kari:\n> Planer?")};
    const auto observation = parse(kBrowser, nodes, "Sv: Planer - Mail", url);
    ASSERT_TRUE(observation.has_value());
    const WritingSurface& s = observation->surface;
    EXPECT_EQ(s.channel, Channel::email);
    EXPECT_EQ(s.url, url);
    EXPECT_EQ(s.conversationID, "w1|" + url + "||kari@x.no");
    EXPECT_EQ(s.subject, "Sv: Planer");
    EXPECT_EQ(s.protectedSuffix, "Den 3. mars skrev Kari:\n> Planer?");
    EXPECT_FALSE(observation->learningSupported);
    EXPECT_FALSE(s.focusedElementID.has_value());
}

} // namespace
} // namespace vesk::kit
