#pragma once

#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace vesk::kit {

/// What the user can ask of ambient capture. The interface sends commands
/// through the application runtime to the capture engine, which answers
/// whether it carried them out.
///
/// The engine turns the pause commands into a CapturePauseDeadline: `pause`
/// without minutes is `indefinitely`, with minutes `until` the command's time
/// plus minutes × 60 s; `pauseUntil` is `until` its date; `resume` on a
/// running engine stores `resumed`.
///
/// JSON: one object with exactly one key, the case name: `{"pause":{"minutes":15}}`
/// (the key left out without minutes), `{"pauseUntil":{"_0":<seconds since
/// 2001>}}`, `{"setPrivateMode":{"_0":true}}`, and an empty object for the
/// others. Decoding counts only the seven case names among the keys; any
/// count but one fails with "Invalid number of keys found, expected one.".
class CoreCommand {
public:
    /// Pause for `minutes` from the command's time; indefinitely without.
    struct Pause {
        std::optional<std::int64_t> minutes;
        bool operator==(const Pause&) const = default;
    };
    /// Pause until `date`.
    struct PauseUntil {
        Date date;
        bool operator==(const PauseUntil&) const = default;
    };
    /// End any pause; start capture if it is not running.
    struct Resume {
        bool operator==(const Resume&) const = default;
    };
    /// Private mode on (true) or off (false).
    struct SetPrivateMode {
        bool enabled = false;
        bool operator==(const SetPrivateMode&) const = default;
    };
    /// Delete what was captured in the last thirty minutes.
    struct DeleteLastThirtyMinutes {
        bool operator==(const DeleteLastThirtyMinutes&) const = default;
    };
    /// Write out pending moments and run distillation now.
    struct FlushDistiller {
        bool operator==(const FlushDistiller&) const = default;
    };
    /// Reload the capture blacklist rules after they changed.
    struct ReloadBlacklist {
        bool operator==(const ReloadBlacklist&) const = default;
    };

    /// The cases, in declaration order.
    using Case = std::variant<Pause, PauseUntil, Resume, SetPrivateMode, DeleteLastThirtyMinutes,
                              FlushDistiller, ReloadBlacklist>;

    explicit CoreCommand(Case value) : value_(std::move(value)) {}

    static CoreCommand pause(std::optional<std::int64_t> minutes = std::nullopt) { return CoreCommand(Pause{minutes}); }
    static CoreCommand pauseUntil(Date date) { return CoreCommand(PauseUntil{date}); }
    static CoreCommand resume() { return CoreCommand(Resume{}); }
    static CoreCommand setPrivateMode(bool enabled) { return CoreCommand(SetPrivateMode{enabled}); }
    static CoreCommand deleteLastThirtyMinutes() { return CoreCommand(DeleteLastThirtyMinutes{}); }
    static CoreCommand flushDistiller() { return CoreCommand(FlushDistiller{}); }
    static CoreCommand reloadBlacklist() { return CoreCommand(ReloadBlacklist{}); }

    const Case& value() const noexcept { return value_; }
    /// The payload when the command is case T, else nullptr.
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&value_);
    }
    /// The JSON key of the case: "pause", "pauseUntil", ...
    std::string_view caseName() const;

    bool operator==(const CoreCommand&) const = default;

private:
    Case value_;
};

void to_json(nlohmann::json& j, const CoreCommand& command);
void from_json(const nlohmann::json& j, CoreCommand& command);

} // namespace vesk::kit

/// A command has no default value, so JSON reads construct it directly:
/// `json::decode<CoreCommand>(value)`.
template <>
struct nlohmann::adl_serializer<vesk::kit::CoreCommand> {
    static vesk::kit::CoreCommand from_json(const nlohmann::json& j);
    static void to_json(nlohmann::json& j, const vesk::kit::CoreCommand& command) { vesk::kit::to_json(j, command); }
};
