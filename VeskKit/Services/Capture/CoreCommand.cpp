#include "VeskKit/Services/Capture/CoreCommand.h"

#include "Base/Json/Coding.h"

#include <array>
#include <type_traits>

namespace vesk::kit {

namespace {

/// Case names in declaration order, matching the variant's alternatives.
constexpr std::array<std::string_view, 7> kCaseNames{
    "pause", "pauseUntil", "resume", "setPrivateMode", "deleteLastThirtyMinutes", "flushDistiller",
    "reloadBlacklist",
};
static_assert(kCaseNames.size() == std::variant_size_v<CoreCommand::Case>);

json::Value unlabelled(json::Value value) {
    json::Value payload = json::Value::object();
    payload[std::string(json::kUnlabelledKey)] = std::move(value);
    return payload;
}

} // namespace

std::string_view CoreCommand::caseName() const { return kCaseNames[value_.index()]; }

void to_json(nlohmann::json& j, const CoreCommand& command) {
    json::Value payload = json::Value::object();
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, CoreCommand::Pause>) {
                json::setOptional(payload, "minutes", c.minutes);
            } else if constexpr (std::is_same_v<T, CoreCommand::PauseUntil>) {
                payload = unlabelled(json::encodeReferenceSeconds(c.date));
            } else if constexpr (std::is_same_v<T, CoreCommand::SetPrivateMode>) {
                payload = unlabelled(c.enabled);
            }
        },
        command.value());
    j = json::encodeCase(command.caseName(), std::move(payload));
}

void from_json(const nlohmann::json& j, CoreCommand& command) {
    const json::DecodedCase c = json::decodeCase(j, std::span<const std::string_view>(kCaseNames));
    const json::Value& p = c.payload;
    command = json::scoped(c.name, [&]() -> CoreCommand {
        if (c.name == "pause") return CoreCommand::pause(json::optionalInt64(p, "minutes"));
        if (c.name == "pauseUntil") {
            return CoreCommand::pauseUntil(json::requireReferenceDate(p, json::kUnlabelledKey));
        }
        if (c.name == "resume") return CoreCommand::resume();
        if (c.name == "setPrivateMode") {
            return CoreCommand::setPrivateMode(json::requireBool(p, json::kUnlabelledKey));
        }
        if (c.name == "deleteLastThirtyMinutes") return CoreCommand::deleteLastThirtyMinutes();
        if (c.name == "flushDistiller") return CoreCommand::flushDistiller();
        return CoreCommand::reloadBlacklist();
    });
}

} // namespace vesk::kit

vesk::kit::CoreCommand nlohmann::adl_serializer<vesk::kit::CoreCommand>::from_json(const nlohmann::json& j) {
    vesk::kit::CoreCommand command = vesk::kit::CoreCommand::resume();
    vesk::kit::from_json(j, command);
    return command;
}
