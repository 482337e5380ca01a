#include "VeskKit/Records/AcceptedAskRequestOutcome.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<AcceptedAskRequestOutcome, std::string_view> kOutcomeRaw[] = {
    {AcceptedAskRequestOutcome::pending, "pending"},
    {AcceptedAskRequestOutcome::done, "done"},
    {AcceptedAskRequestOutcome::failed, "failed"},
    {AcceptedAskRequestOutcome::cancelled, "cancelled"},
};
constexpr json::EnumTable<AcceptedAskRequestOutcome> kOutcomeTable{"AcceptedAskRequestOutcome", kOutcomeRaw};

} // namespace

std::string_view toString(AcceptedAskRequestOutcome outcome) { return kOutcomeTable.toString(outcome); }
std::optional<AcceptedAskRequestOutcome> acceptedAskRequestOutcomeFromString(std::string_view raw) {
    return kOutcomeTable.fromString(raw);
}

void to_json(nlohmann::json& j, AcceptedAskRequestOutcome outcome) { j = json::encodeEnum(outcome, kOutcomeTable); }
void from_json(const nlohmann::json& j, AcceptedAskRequestOutcome& outcome) {
    outcome = json::decodeEnum(j, kOutcomeTable);
}

} // namespace vesk::kit
