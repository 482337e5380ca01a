#include "VeskKit/Services/Diagnostics/DeveloperTaskSpanOperation.h"

#include "Base/Core/Error.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<DeveloperTaskSpanOperation, std::string_view> kOperationRaw[] = {
    {DeveloperTaskSpanOperation::task, "task"},
    {DeveloperTaskSpanOperation::speechToText, "speech_to_text"},
    {DeveloperTaskSpanOperation::routing, "routing"},
    {DeveloperTaskSpanOperation::context, "context"},
    {DeveloperTaskSpanOperation::model, "model"},
    {DeveloperTaskSpanOperation::tool, "tool"},
    {DeveloperTaskSpanOperation::observation, "observation"},
    {DeveloperTaskSpanOperation::action, "action"},
    {DeveloperTaskSpanOperation::verification, "verification"},
    {DeveloperTaskSpanOperation::wait, "wait"},
    {DeveloperTaskSpanOperation::tts, "tts"},
    {DeveloperTaskSpanOperation::askIngress, "ask_ingress"},
    {DeveloperTaskSpanOperation::askPolicy, "ask_policy"},
    {DeveloperTaskSpanOperation::askPrompt, "ask_prompt"},
    {DeveloperTaskSpanOperation::askExecution, "ask_execution"},
    {DeveloperTaskSpanOperation::askCompletion, "ask_completion"},
    {DeveloperTaskSpanOperation::fixtureSetup, "fixture_setup"},
    {DeveloperTaskSpanOperation::fixtureReadback, "fixture_readback"},
};

constexpr std::pair<DeveloperTaskSpanOutcome, std::string_view> kOutcomeRaw[] = {
    {DeveloperTaskSpanOutcome::returned, "returned"},
    {DeveloperTaskSpanOutcome::failed, "failed"},
    {DeveloperTaskSpanOutcome::cancelled, "cancelled"},
    {DeveloperTaskSpanOutcome::abandoned, "abandoned"},
};

} // namespace

std::string_view toString(DeveloperTaskSpanOperation operation) { return rawCode(kOperationRaw, operation); }
std::optional<DeveloperTaskSpanOperation> developerTaskSpanOperationFromString(std::string_view raw) {
    return findCase(kOperationRaw, raw);
}
std::string_view toString(DeveloperTaskSpanOutcome outcome) { return rawCode(kOutcomeRaw, outcome); }
std::optional<DeveloperTaskSpanOutcome> developerTaskSpanOutcomeFromString(std::string_view raw) {
    return findCase(kOutcomeRaw, raw);
}

} // namespace vesk::kit
