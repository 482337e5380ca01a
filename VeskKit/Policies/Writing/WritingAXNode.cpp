#include "VeskKit/Policies/Writing/WritingAXNode.h"

#include "Base/Json/Enum.h"
#include "VeskKit/Policies/Writing/WritingTextEquality.h"

#include <utility>

namespace vesk::kit {

using writing_detail::same;

namespace {

constexpr std::pair<WritingAXRegion, std::string_view> kRegionRaw[] = {
    {WritingAXRegion::unclassified, "unclassified"},
    {WritingAXRegion::nativeChrome, "nativeChrome"},
    {WritingAXRegion::webAppChrome, "webAppChrome"},
    {WritingAXRegion::composeBody, "composeBody"},
    {WritingAXRegion::outgoingMessageBody, "outgoingMessageBody"},
    {WritingAXRegion::receivedMessageBody, "receivedMessageBody"},
    {WritingAXRegion::signature, "signature"},
    {WritingAXRegion::quotedContent, "quotedContent"},
};
constexpr json::EnumTable<WritingAXRegion> kRegionTable{"WritingAXRegion", kRegionRaw};

} // namespace

std::string_view toString(WritingAXRegion region) { return kRegionTable.toString(region); }

std::optional<WritingAXRegion> writingAXRegionFromString(std::string_view raw) {
    return kRegionTable.fromString(raw);
}

bool WritingAXNode::operator==(const WritingAXNode& other) const {
    return same(id, other.id) && same(role, other.role) && same(label, other.label) && same(value, other.value) &&
           same(ancestors, other.ancestors) && editable == other.editable && focused == other.focused &&
           insideRenderedContent == other.insideRenderedContent && selected == other.selected &&
           region == other.region && same(messageID, other.messageID) &&
           same(messageAccount, other.messageAccount) && same(messageRecipients, other.messageRecipients) &&
           same(messageSubject, other.messageSubject) && messageSentAt == other.messageSentAt &&
           messageDirectionVerified == other.messageDirectionVerified;
}

} // namespace vesk::kit
