#include "VeskKit/Policies/TaskAuthority/TaskPermissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Base/Concurrency/Task.h"

namespace vesk::kit {
namespace {

using Decision = TaskPermissionSession::Decision;

TEST(TaskPermission, RawValues) {
    EXPECT_EQ(toString(TaskPermission::accessibility), "accessibility");
    EXPECT_EQ(toString(TaskPermission::screenRecording), "screenRecording");
    EXPECT_EQ(taskPermissionFromString("screenRecording"), TaskPermission::screenRecording);
    EXPECT_EQ(taskPermissionFromString("screen_recording"), std::nullopt);
    EXPECT_EQ(kAllTaskPermissions.front(), TaskPermission::accessibility);
}

TEST(TaskPermission, PromptsOncePerPermission) {
    TaskPermissionSession session;
    EXPECT_EQ(session.decision(TaskPermission::accessibility, true, false), Decision::prompt);
    EXPECT_EQ(session.decision(TaskPermission::accessibility, true, false), Decision::unavailable);
    EXPECT_EQ(session.decision(TaskPermission::accessibility, true, true), Decision::proceed);
    EXPECT_EQ(session.decision(TaskPermission::accessibility, true, false), Decision::unavailable);
    EXPECT_EQ(session.decision(TaskPermission::screenRecording, true, false), Decision::prompt);
    EXPECT_EQ(session.prompted(), (std::set{TaskPermission::accessibility, TaskPermission::screenRecording}));

    TaskPermissionSession other;
    EXPECT_EQ(other.decision(TaskPermission::accessibility, true, false), Decision::prompt);
}

TEST(TaskPermission, ProceedingDoesNotUseUpThePrompt) {
    TaskPermissionSession session;
    EXPECT_EQ(session.decision(TaskPermission::screenRecording, false, false), Decision::proceed);
    EXPECT_EQ(session.decision(TaskPermission::screenRecording, true, true), Decision::proceed);
    EXPECT_EQ(session.decision(TaskPermission::screenRecording, false, true), Decision::proceed);
    EXPECT_TRUE(session.prompted().empty());
    EXPECT_EQ(session.decision(TaskPermission::screenRecording, true, false), Decision::prompt);
}

TEST(TaskPermission, ExactlyOnePromptAmongConcurrentCallers) {
    for (int round = 0; round < 20; ++round) {
        TaskPermissionSession session;
        constexpr int kCallers = 8;
        std::latch start(kCallers);
        std::vector<Decision> decisions(kCallers);
        {
            std::vector<std::jthread> callers;
            for (int i = 0; i < kCallers; ++i) {
                callers.emplace_back([&, i] {
                    start.arrive_and_wait();
                    decisions[static_cast<std::size_t>(i)] =
                        session.decision(TaskPermission::accessibility, true, false);
                });
            }
        }
        EXPECT_EQ(std::count(decisions.begin(), decisions.end(), Decision::prompt), 1);
        EXPECT_EQ(std::count(decisions.begin(), decisions.end(), Decision::unavailable), kCallers - 1);
    }
}

TEST(TaskPermission, TheSessionTravelsWithTheRequest) {
    EXPECT_EQ(TaskPermissionContext::current(), nullptr);
    const auto session = std::make_shared<TaskPermissionSession>();
    const auto otherSession = std::make_shared<TaskPermissionSession>();
    {
        const TaskPermissionContext::Binding binding(session);
        EXPECT_EQ(TaskPermissionContext::current(), session);
        // Work started inside the binding inherits it.
        auto work = spawn([] { return TaskPermissionContext::current(); });
        EXPECT_EQ(work.value(), session);
        TaskPermissionContext::withSession(otherSession, [&] { EXPECT_EQ(TaskPermissionContext::current(), otherSession); });
        EXPECT_EQ(TaskPermissionContext::current(), session);
    }
    EXPECT_EQ(TaskPermissionContext::current(), nullptr);
    // A thread started outside any binding sees no session.
    std::shared_ptr<TaskPermissionSession> seen = session;
    std::thread([&] { seen = TaskPermissionContext::current(); }).join();
    EXPECT_EQ(seen, nullptr);
}

TEST(TaskPermission, ScreenAccessReminder) {
    const Date now = Date::fromUnixSeconds(1'700'000'000);
    const double day = 86'400;
    const struct {
        bool granted;
        std::optional<Date> dismissedAt;
        bool shows;
    } table[] = {
        {true, std::nullopt, false},
        {true, now.addingTimeInterval(-30 * day), false},
        {false, std::nullopt, true},
        {false, now.addingTimeInterval(-(6 * day + 23 * 3600)), false},
        {false, now.addingTimeInterval(-7 * day), true},
        {false, now.addingTimeInterval(-8 * day), true},
        {false, now.addingTimeInterval(60), false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ScreenAccessReminder::shouldShow(row.granted, row.dismissedAt, now), row.shows)
            << row.granted << " " << (row.dismissedAt ? now.timeIntervalSince(*row.dismissedAt) : -1);
    }
}

} // namespace
} // namespace vesk::kit
