#pragma once

#include "Base/Time/Date.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// The accessibility reader's classification of one element. Raw values
/// equal the case names.
enum class WritingAXRegion {
    unclassified,
    /// Interface outside rendered message content in a native app the parser
    /// understands in depth (the system's mail and messages apps).
    nativeChrome,
    /// Interface outside rendered message content in any other app (a browser
    /// with web mail, a third-party mail client).
    webAppChrome,
    /// The editable body of the message being written.
    composeBody,
    /// Text of a message the user sent.
    outgoingMessageBody,
    /// Rendered message content.
    receivedMessageBody,
    /// The signature at the end of the compose text.
    signature,
    /// Quoted earlier messages at the end of the compose text.
    quotedContent,
};

inline constexpr std::array kAllWritingAXRegions{
    WritingAXRegion::unclassified,        WritingAXRegion::nativeChrome,
    WritingAXRegion::webAppChrome,        WritingAXRegion::composeBody,
    WritingAXRegion::outgoingMessageBody, WritingAXRegion::receivedMessageBody,
    WritingAXRegion::signature,           WritingAXRegion::quotedContent,
};

std::string_view toString(WritingAXRegion region);
/// Exact raw value; none otherwise.
std::optional<WritingAXRegion> writingAXRegionFromString(std::string_view raw);

/// One accessibility element in the form WritingSurfaceParser consumes. The
/// reader lists a window's elements breadth first from the window; that order
/// decides every "first matching element" rule of the parser. The message
/// fields describe a sent message and are absent, empty or false for every
/// other element. Stores what it is given (`messageRecipients` as read, not
/// normalised).
struct WritingAXNode {
    /// Unique within one read.
    std::string id;
    /// Accessibility role, such as "AXTextArea", "AXButton" or "AXRow".
    std::string role;
    /// Empty when the element has none.
    std::string label;
    /// The element's text; empty when it has none.
    std::string value;
    /// Labels of the enclosing elements; the reader adds the marker
    /// "native-message-list" for elements inside a native app's message table.
    std::vector<std::string> ancestors;
    bool editable = false;
    bool focused = false;
    /// Inside rendered content (a web area or a message view).
    bool insideRenderedContent = false;
    bool selected = false;
    WritingAXRegion region = WritingAXRegion::unclassified;
    std::optional<std::string> messageID;
    std::optional<std::string> messageAccount;
    std::vector<std::string> messageRecipients;
    std::optional<std::string> messageSubject;
    std::optional<Date> messageSentAt;
    /// The reader verified that the user sent this message.
    bool messageDirectionVerified = false;

    /// Memberwise; texts compare as the same Unicode text.
    bool operator==(const WritingAXNode& other) const;
};

} // namespace vesk::kit
