#include "VeskKit/Policies/Writing/WritingSurface.h"

#include "Base/Json/Coding.h"
#include "VeskKit/Policies/Writing/WritingTextEquality.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

using writing_detail::same;

namespace {

constexpr std::pair<WritingSurface::Channel, std::string_view> kChannelRaw[] = {
    {WritingSurface::Channel::email, "email"},
    {WritingSurface::Channel::messages, "messages"},
};
constexpr json::EnumTable<WritingSurface::Channel> kChannelTable{"WritingSurface.Channel", kChannelRaw};

} // namespace

WritingSurface::WritingSurface(std::int32_t processID, std::string bundleID, std::string windowID,
                               std::string conversationID, std::optional<std::string> url, Channel channel,
                               std::optional<std::string> account, std::vector<std::string> recipients,
                               std::optional<std::string> fieldID, std::optional<std::string> body,
                               std::optional<std::string> replyControlID, Date observedAt, bool fieldFocused,
                               std::optional<std::string> subject, std::optional<std::string> protectedSuffix,
                               std::optional<std::string> focusedElementID)
    : processID(processID),
      bundleID(std::move(bundleID)),
      windowID(std::move(windowID)),
      conversationID(std::move(conversationID)),
      url(std::move(url)),
      channel(channel),
      account(std::move(account)),
      recipients(std::move(recipients)),
      fieldID(std::move(fieldID)),
      body(std::move(body)),
      fieldFocused(fieldFocused),
      focusedElementID(std::move(focusedElementID)),
      subject(std::move(subject)),
      protectedSuffix(std::move(protectedSuffix)),
      replyControlID(std::move(replyControlID)),
      observedAt(observedAt) {
    std::sort(this->recipients.begin(), this->recipients.end());
}

bool WritingSurface::sameConversation(const WritingSurface& other) const {
    return processID == other.processID && same(bundleID, other.bundleID) && same(windowID, other.windowID) &&
           same(conversationID, other.conversationID) && same(url, other.url) &&
           same(recipients, other.recipients) && same(account, other.account) && channel == other.channel &&
           same(subject, other.subject);
}

bool WritingSurface::unchangedCompose(const WritingSurface& other) const {
    return sameConversation(other) && same(fieldID, other.fieldID) && same(body, other.body) &&
           same(protectedSuffix, other.protectedSuffix) && fieldFocused == other.fieldFocused &&
           same(focusedElementID, other.focusedElementID);
}

bool WritingSurface::operator==(const WritingSurface& other) const {
    return unchangedCompose(other) && same(replyControlID, other.replyControlID) && observedAt == other.observedAt;
}

std::string_view toString(WritingSurface::Channel channel) { return kChannelTable.toString(channel); }

std::optional<WritingSurface::Channel> writingChannelFromString(std::string_view raw) {
    return kChannelTable.fromString(raw);
}

void to_json(nlohmann::json& j, WritingSurface::Channel channel) { j = json::encodeEnum(channel, kChannelTable); }
void from_json(const nlohmann::json& j, WritingSurface::Channel& channel) {
    channel = json::decodeEnum(j, kChannelTable);
}

} // namespace vesk::kit
