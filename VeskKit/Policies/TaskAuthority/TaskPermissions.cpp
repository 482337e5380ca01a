#include "VeskKit/Policies/TaskAuthority/TaskPermissions.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<TaskPermission, std::string_view> kPermissionRaw[] = {
    {TaskPermission::accessibility, "accessibility"},
    {TaskPermission::screenRecording, "screenRecording"},
};

const TaskLocal<TaskPermissionContext::Session>& currentSessionLocal() {
    static const TaskLocal<TaskPermissionContext::Session> local;
    return local;
}

} // namespace

std::string_view toString(TaskPermission permission) {
    for (const auto& [value, raw] : kPermissionRaw) {
        if (value == permission) return raw;
    }
    return {};
}

std::optional<TaskPermission> taskPermissionFromString(std::string_view raw) {
    for (const auto& [value, text] : kPermissionRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

TaskPermissionSession::Decision TaskPermissionSession::decision(TaskPermission permission, bool needed,
                                                                bool granted) {
    if (!needed || granted) return Decision::proceed;
    return prompted_.withLock([permission](std::set<TaskPermission>& prompted) {
        return prompted.insert(permission).second ? Decision::prompt : Decision::unavailable;
    });
}

TaskPermissionContext::Session TaskPermissionContext::current() { return currentSessionLocal().get(); }

TaskPermissionContext::Binding::Binding(Session session) : binding_(currentSessionLocal(), std::move(session)) {}

bool ScreenAccessReminder::shouldShow(bool granted, std::optional<Date> dismissedAt, Date now) noexcept {
    if (granted) return false;
    if (!dismissedAt) return true;
    return now.timeIntervalSince(*dismissedAt) >= dismissalSeconds;
}

} // namespace vesk::kit
