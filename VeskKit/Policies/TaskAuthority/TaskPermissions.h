#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Date.h"

namespace vesk::kit {

/// A system permission that work for a request may need.
enum class TaskPermission {
    accessibility,   ///< "accessibility": read and operate other apps' interfaces
    screenRecording, ///< "screenRecording": take screenshots
};

inline constexpr std::array kAllTaskPermissions{TaskPermission::accessibility, TaskPermission::screenRecording};

std::string_view toString(TaskPermission permission);
std::optional<TaskPermission> taskPermissionFromString(std::string_view raw);

/// Lets the work for one request prompt at most once per permission. One
/// session serves one routed request and lives as long as the last work
/// holding it. Decisions run one at a time under the session's lock, so of
/// several simultaneous first requests for a permission exactly one gets
/// `prompt`.
class TaskPermissionSession {
public:
    enum class Decision {
        proceed,     ///< go on without prompting
        prompt,      ///< prompt the user for the permission now
        unavailable, ///< do not prompt; the permission stays unavailable for this request
    };

    TaskPermissionSession() = default;
    TaskPermissionSession(const TaskPermissionSession&) = delete;
    TaskPermissionSession& operator=(const TaskPermissionSession&) = delete;

    /// `proceed` when the permission is not needed or already granted (the
    /// prompt is not used up then). Otherwise `prompt` the first time for
    /// this permission and `unavailable` every later time.
    Decision decision(TaskPermission permission, bool needed, bool granted);

    /// The permissions this session has answered `prompt` for.
    std::set<TaskPermission> prompted() const { return prompted_.snapshot(); }

private:
    Guarded<std::set<TaskPermission>> prompted_;
};

/// The permission session of the request in progress, carried as a
/// task-local value to all work done for it (threads started through the
/// house task helpers inherit it).
struct TaskPermissionContext {
    TaskPermissionContext() = delete;

    using Session = std::shared_ptr<TaskPermissionSession>;

    /// The session bound to the current task; null outside any binding.
    static Session current();

    /// Binds `session` as the current one for the life of the binding (RAII);
    /// destroy it on the thread that made it.
    class Binding {
    public:
        explicit Binding(Session session);

    private:
        TaskLocal<Session>::Binding binding_;
    };

    /// Runs `fn` with `session` bound.
    template <class F>
    static decltype(auto) withSession(Session session, F&& fn) {
        Binding binding(std::move(session));
        return std::forward<F>(fn)();
    }
};

/// When the screen-access reminder shows again after the user dismissed it.
struct ScreenAccessReminder {
    ScreenAccessReminder() = delete;

    /// How long a dismissal keeps the reminder away: seven days.
    static constexpr double dismissalSeconds = 604'800;

    /// Never once access is granted; always when never dismissed; otherwise
    /// once at least seven days have passed since the dismissal (a dismissal
    /// later than `now` keeps it hidden).
    static bool shouldShow(bool granted, std::optional<Date> dismissedAt, Date now) noexcept;
};

} // namespace vesk::kit
