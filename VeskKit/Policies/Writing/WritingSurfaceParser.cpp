#include "VeskKit/Policies/Writing/WritingSurfaceParser.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Policies/Writing/WritingTextEquality.h"
#include "VeskKit/Records/URLComponents.h"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <set>
#include <utility>

namespace vesk::kit {

using writing_detail::same;

namespace {

using Channel = WritingSurface::Channel;
using Words = std::span<const std::string_view>;

constexpr std::pair<std::string_view, Channel> kChannelByBundle[] = {
    {"com.apple.mail", Channel::email},
    {"com.microsoft.Outlook", Channel::email},
    {"com.apple.MobileSMS", Channel::messages},
    {"com.apple.messages", Channel::messages},
};

/// The webmail client's host and the three hosts of the web version of the
/// desktop mail client (personal, work and hosted-office accounts).
constexpr std::array<std::string_view, 4> kWebmailHosts = {
    "mail.google.com", "outlook.live.com", "outlook.office.com", "outlook.office365.com"};

constexpr std::array<std::string_view, 3> kNativeLearningBundles = {"com.apple.mail", "com.apple.MobileSMS",
                                                                    "com.apple.messages"};
constexpr std::string_view kMailBundle = "com.apple.mail";

constexpr std::array<std::string_view, 5> kHeaderFieldRoles = {"AXTextField", "AXPopUpButton", "AXComboBox",
                                                               "AXToken", "AXButton"};
constexpr std::array<std::string_view, 7> kHeaderAncestorLabels = {
    "message header", "header", "meldingshode", "recipients", "mottakere", "to", "til"};
constexpr std::array<std::string_view, 6> kRecipientKeywords = {"to",        "til",      "recipient",
                                                                "recipients", "mottaker", "mottakere"};
constexpr std::array<std::string_view, 4> kRecipientAncestorLabels = {"to", "til", "recipients", "mottakere"};
constexpr std::array<std::string_view, 4> kAccountKeywords = {"from", "fra", "account", "konto"};
constexpr std::array<std::string_view, 2> kSubjectKeywords = {"subject", "emne"};
constexpr std::array<std::string_view, 2> kComposeRoles = {"AXTextArea", "AXTextField"};
constexpr std::array<std::string_view, 8> kNotComposeWords = {"search",   "søk",     "subject", "emne",
                                                              "password", "passord", "to:",     "til:"};
constexpr std::array<std::string_view, 8> kComposeWords = {"message", "melding",   "imessage", "body",
                                                           "brødtekst", "rich text", "reply",    "svar"};
constexpr std::array<std::string_view, 2> kReplyLabels = {"reply", "svar"};
constexpr std::array<std::string_view, 2> kSentMessageRoles = {"AXStaticText", "AXTextArea"};
constexpr std::string_view kMessageListMarker = "native-message-list";

constexpr std::string_view kAddressPattern =
    R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}|\+[0-9][0-9 ()-]{6,}[0-9])";

bool isOneOf(std::string_view s, Words words) { return std::find(words.begin(), words.end(), s) != words.end(); }

bool containsAny(std::string_view s, Words words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return s.find(w) != s.npos; });
}

bool isChrome(const WritingAXNode& node) {
    return node.region == WritingAXRegion::nativeChrome || node.region == WritingAXRegion::webAppChrome;
}

/// The label lower-cased (full Unicode) and trimmed.
std::string labelKey(const WritingAXNode& node) {
    return text::trimmingWhitespaceAndNewlines(text::lowercased(node.label));
}

/// "to", "to:" and "to x" match the keyword "to"; "today" does not.
bool keywordMatch(std::string_view key, Words keywords) {
    return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view keyword) {
        if (!key.starts_with(keyword)) return false;
        return key.size() == keyword.size() || key[keyword.size()] == ':' || key[keyword.size()] == ' ';
    });
}

/// An ancestor label, lower-cased but not trimmed, equal to one of the words.
bool ancestorMatch(const WritingAXNode& node, Words labels) {
    return std::any_of(node.ancestors.begin(), node.ancestors.end(),
                       [&](const std::string& a) { return isOneOf(text::lowercased(a), labels); });
}

/// The addresses of a header field: of its label and value together.
std::vector<std::string> fieldAddresses(const WritingAXNode& node) {
    return WritingSurfaceParser::addresses(node.label + " " + node.value);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    return fmt::format("{}", fmt::join(parts, separator));
}

bool isSentMessagePart(const WritingAXNode& node) {
    return node.region == WritingAXRegion::outgoingMessageBody && node.messageDirectionVerified && !node.editable &&
           isOneOf(node.role, kSentMessageRoles) && !node.value.empty() && node.messageID.has_value() &&
           !node.messageID->empty() && !node.messageRecipients.empty();
}

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

/// The sent messages visible in the window: their parts grouped by message
/// identifier (groups in order of first appearance, parts in node order). A
/// message whose parts disagree on account, recipients, subject or send time
/// is left out, and so is an e-mail without an account.
std::vector<VisibleOutgoingWriting> sentMessages(const std::vector<WritingAXNode>& nodes, Channel channel) {
    std::vector<std::vector<const WritingAXNode*>> groups;
    std::map<std::string, std::size_t, std::less<>> groupOfID;
    for (const WritingAXNode& node : nodes) {
        if (!isSentMessagePart(node)) continue;
        auto [it, inserted] = groupOfID.emplace(text::normalized(*node.messageID), groups.size());
        if (inserted) groups.emplace_back();
        groups[it->second].push_back(&node);
    }

    std::vector<VisibleOutgoingWriting> messages;
    for (const auto& parts : groups) {
        const WritingAXNode& first = *parts.front();
        const std::vector<std::string> firstRecipients = sorted(first.messageRecipients);
        const bool consistent = std::all_of(parts.begin(), parts.end(), [&](const WritingAXNode* part) {
            return same(part->messageAccount, first.messageAccount) &&
                   same(sorted(part->messageRecipients), firstRecipients) &&
                   same(part->messageSubject, first.messageSubject) && part->messageSentAt == first.messageSentAt;
        });
        if (!consistent) continue;
        if (channel == Channel::email && !first.messageAccount) continue;

        std::vector<std::string> bodyParts;
        for (const WritingAXNode* part : parts) bodyParts.push_back(part->value);
        std::vector<std::string> recipients;
        for (const std::string& r : first.messageRecipients) {
            recipients.push_back(WritingSurfaceParser::normalizeHandle(r));
        }
        messages.emplace_back(*first.messageID, joined(bodyParts, "\n"), first.messageAccount, std::move(recipients),
                              first.messageSubject, true, first.messageSentAt);
    }
    return messages;
}

} // namespace

std::optional<WritingSurface::Channel> WritingSurfaceParser::channel(std::string_view bundleID,
                                                                     const std::optional<std::string>& url) {
    for (const auto& [bundle, channel] : kChannelByBundle) {
        if (bundle == bundleID) return channel;
    }
    if (!url) return std::nullopt;
    const auto components = URLComponents::parse(*url);
    if (!components) return std::nullopt;
    const auto host = components->host();
    if (!host) return std::nullopt;
    if (isOneOf(text::lowercased(*host), kWebmailHosts)) return Channel::email;
    return std::nullopt;
}

std::string WritingSurfaceParser::normalizeHandle(std::string_view handle) {
    const std::string normalized = text::lowercased(text::trimmingWhitespaceAndNewlines(handle));
    if (!normalized.starts_with('+')) return normalized;
    std::string out = "+";
    // A character counts as a number when its first scalar has a numeric
    // type (decimal digits, but also other scripts' digits and numerals).
    for (std::string_view character : text::characters(normalized)) {
        const char32_t first = text::decodeScalar(character, 0).scalar;
        if (u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            out += character;
        }
    }
    return out;
}

std::vector<std::string> WritingSurfaceParser::addresses(std::string_view text) {
    static const std::optional<Regex> expression = []() -> std::optional<Regex> {
        try {
            return Regex(kAddressPattern, RegexOptions::caseInsensitive);
        } catch (const RegexError&) {
            return std::nullopt;
        }
    }();
    if (!expression) return {};
    std::set<std::string> found;
    for (const RegexMatch& match : expression->allMatches(text)) found.insert(normalizeHandle(match.text()));
    return {found.begin(), found.end()};
}

bool WritingSurfaceParser::supportsNativeLearning(std::string_view bundleID) {
    return isOneOf(bundleID, kNativeLearningBundles);
}

std::optional<VisibleWritingObservation> WritingSurfaceParser::parse(
    std::int32_t processID, std::string_view bundleID, std::string_view windowID, std::string_view windowTitle,
    const std::optional<std::string>& url, const std::vector<WritingAXNode>& nodes, Date now,
    std::uint32_t hardwareKeyCount) {
    const auto surfaceChannel = channel(bundleID, url);
    if (!surfaceChannel) return std::nullopt;

    // Header fields: controls of the app's own interface, or static texts
    // inside a header-like container.
    std::vector<const WritingAXNode*> header;
    for (const WritingAXNode& node : nodes) {
        if (node.insideRenderedContent || !isChrome(node)) continue;
        if (isOneOf(node.role, kHeaderFieldRoles) ||
            (node.role == "AXStaticText" && ancestorMatch(node, kHeaderAncestorLabels))) {
            header.push_back(&node);
        }
    }

    std::set<std::string> recipientSet;
    std::set<std::string> accountAddresses;
    std::vector<std::string> subjects;
    for (const WritingAXNode* node : header) {
        const std::string key = labelKey(*node);
        if (keywordMatch(key, kRecipientKeywords) || ancestorMatch(*node, kRecipientAncestorLabels)) {
            for (auto& a : fieldAddresses(*node)) recipientSet.insert(std::move(a));
        }
        if (keywordMatch(key, kAccountKeywords)) {
            for (auto& a : fieldAddresses(*node)) accountAddresses.insert(std::move(a));
        }
        if (keywordMatch(key, kSubjectKeywords) && !node->value.empty()) subjects.push_back(node->value);
    }
    std::vector<std::string> recipients(recipientSet.begin(), recipientSet.end());
    if (*surfaceChannel == Channel::messages && recipients.empty()) recipients = addresses(windowTitle);

    if (accountAddresses.size() > 1) return std::nullopt;
    const std::optional<std::string> account =
        accountAddresses.empty() ? std::nullopt : std::optional<std::string>(*accountAddresses.begin());
    if (subjects.size() > 1) return std::nullopt;
    const std::optional<std::string> subject =
        subjects.empty() ? std::nullopt : std::optional<std::string>(subjects.front());

    // The compose field. An unlabelled text area counts only in the native
    // mail app, and only once recipients and an account place it in a
    // message being written.
    const WritingAXNode* composeField = nullptr;
    for (const WritingAXNode& node : nodes) {
        if (!node.editable || node.region != WritingAXRegion::composeBody || !isOneOf(node.role, kComposeRoles)) {
            continue;
        }
        const std::string label = text::lowercased(node.label);
        if (containsAny(label, kNotComposeWords)) continue;
        const bool mailBody =
            bundleID == kMailBundle && node.role == "AXTextArea" && !recipients.empty() && account.has_value();
        if (!containsAny(label, kComposeWords) && !mailBody) continue;
        if (composeField != nullptr) return std::nullopt;
        composeField = &node;
    }

    std::optional<std::string> rowID;
    for (const WritingAXNode& node : nodes) {
        if (node.region == WritingAXRegion::nativeChrome && node.role == "AXRow" && node.selected &&
            (*surfaceChannel == Channel::messages ||
             std::find(node.ancestors.begin(), node.ancestors.end(), kMessageListMarker) != node.ancestors.end())) {
            rowID = node.id;
            break;
        }
    }

    std::vector<const WritingAXNode*> replyControls;
    for (const WritingAXNode& node : nodes) {
        if (!node.insideRenderedContent && isChrome(node) && node.role == "AXButton" &&
            isOneOf(text::lowercased(node.label), kReplyLabels)) {
            replyControls.push_back(&node);
        }
    }

    // Reading a received message: the one sender is whom a reply goes to.
    if (composeField == nullptr && replyControls.size() == 1 && accountAddresses.size() == 1) {
        recipients = {*accountAddresses.begin()};
    }

    const bool nativeLearning = supportsNativeLearning(bundleID);
    std::vector<VisibleOutgoingWriting> outgoing;
    if (nativeLearning) outgoing = sentMessages(nodes, *surfaceChannel);

    if (recipients.empty() && outgoing.size() == 1) recipients = outgoing.front().recipients;

    if (recipients.empty()) return std::nullopt;
    if (composeField == nullptr && replyControls.size() != 1 && outgoing.empty()) return std::nullopt;

    std::sort(recipients.begin(), recipients.end());
    std::optional<std::string> protectedSuffix;
    for (const WritingAXNode& node : nodes) {
        if (node.region == WritingAXRegion::signature || node.region == WritingAXRegion::quotedContent) {
            protectedSuffix = node.value;
            break;
        }
    }
    const std::string conversationID = std::string(windowID) + "|" + url.value_or("") + "|" + rowID.value_or("") +
                                       "|" + joined(recipients, ",");

    WritingSurface surface(
        processID, std::string(bundleID), std::string(windowID), conversationID, url, *surfaceChannel,
        composeField != nullptr ? account : std::nullopt, recipients,
        composeField != nullptr ? std::optional<std::string>(composeField->id) : std::nullopt,
        composeField != nullptr ? std::optional<std::string>(composeField->value) : std::nullopt,
        replyControls.size() == 1 ? std::optional<std::string>(replyControls.front()->id) : std::nullopt, now,
        composeField != nullptr && composeField->focused, subject, protectedSuffix, std::nullopt);

    VisibleWritingObservation observation;
    observation.surface = std::move(surface);
    observation.learningSupported = nativeLearning && (composeField != nullptr || !outgoing.empty());
    observation.outgoing = std::move(outgoing);
    observation.hardwareKeyCount = hardwareKeyCount;
    return observation;
}

} // namespace vesk::kit
