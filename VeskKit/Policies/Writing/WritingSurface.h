#pragma once

#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// One compose field of a mail or messaging app as read through the
/// accessibility interface: the app, window and conversation, the channel,
/// the sending account, the recipients, the field and its text, the subject,
/// the tail of the text that is not the user's own, the single visible Reply
/// button and when the window was read.
///
/// A value with memberwise equality (texts compare as the same Unicode text;
/// `observedAt` included). The constructor stores `recipients` sorted
/// ascending and keeps duplicates.
struct WritingSurface {
    enum class Channel { email, messages };

    std::int32_t processID = 0;
    std::string bundleID;
    /// As the reader assigns it.
    std::string windowID;
    /// Identity of the conversation, composed by WritingSurfaceParser.
    std::string conversationID;
    /// The page address when the app is a browser.
    std::optional<std::string> url;
    Channel channel = Channel::email;
    /// Normalised address of the sending account.
    std::optional<std::string> account;
    /// Normalised addresses and phone handles, ascending.
    std::vector<std::string> recipients;
    /// Node identifier of the compose field.
    std::optional<std::string> fieldID;
    /// Current text of the compose field, tail included.
    std::optional<std::string> body;
    bool fieldFocused = false;
    /// The element with keyboard focus in the app; the reader fills it in.
    std::optional<std::string> focusedElementID;
    std::optional<std::string> subject;
    /// Text at the end of the compose field that is not the user's: a
    /// signature or quoted earlier messages.
    std::optional<std::string> protectedSuffix;
    /// Node identifier of the one visible Reply button.
    std::optional<std::string> replyControlID;
    Date observedAt;

    WritingSurface() = default;
    WritingSurface(std::int32_t processID, std::string bundleID, std::string windowID, std::string conversationID,
                   std::optional<std::string> url, Channel channel, std::optional<std::string> account,
                   std::vector<std::string> recipients, std::optional<std::string> fieldID,
                   std::optional<std::string> body, std::optional<std::string> replyControlID, Date observedAt,
                   bool fieldFocused = false, std::optional<std::string> subject = std::nullopt,
                   std::optional<std::string> protectedSuffix = std::nullopt,
                   std::optional<std::string> focusedElementID = std::nullopt);

    /// True when both read the same conversation: process, bundle, window,
    /// conversation identity, page address, recipients (in order), account,
    /// channel and subject all equal. Typing, focus, the tail, the Reply
    /// button and the read time do not count. Symmetric.
    bool sameConversation(const WritingSurface& other) const;

    /// `sameConversation` and, besides, the same field, text, tail, field
    /// focus and focused element. The Reply button and the read time do not
    /// count. Symmetric.
    bool unchangedCompose(const WritingSurface& other) const;

    bool operator==(const WritingSurface& other) const;
};

std::string_view toString(WritingSurface::Channel channel);
/// Exact raw value ("email", "messages"); none otherwise.
std::optional<WritingSurface::Channel> writingChannelFromString(std::string_view raw);

/// The channel's JSON form is its raw value; any other string fails decoding.
void to_json(nlohmann::json& j, WritingSurface::Channel channel);
void from_json(const nlohmann::json& j, WritingSurface::Channel& channel);

} // namespace vesk::kit
