#include "VeskKit/Policies/Writing/VisibleWritingObservation.h"

#include "VeskKit/Policies/Writing/WritingTextEquality.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

using writing_detail::same;

VisibleOutgoingWriting::VisibleOutgoingWriting(std::string id, std::string body, std::optional<std::string> account,
                                               std::vector<std::string> recipients, std::optional<std::string> subject,
                                               bool directionVerified, std::optional<Date> sentAt)
    : id(std::move(id)),
      body(std::move(body)),
      account(std::move(account)),
      recipients(std::move(recipients)),
      subject(std::move(subject)),
      directionVerified(directionVerified),
      sentAt(sentAt) {
    std::sort(this->recipients.begin(), this->recipients.end());
}

bool VisibleOutgoingWriting::operator==(const VisibleOutgoingWriting& other) const {
    return same(id, other.id) && same(body, other.body) && same(account, other.account) &&
           same(recipients, other.recipients) && same(subject, other.subject) &&
           directionVerified == other.directionVerified && sentAt == other.sentAt;
}

} // namespace vesk::kit
