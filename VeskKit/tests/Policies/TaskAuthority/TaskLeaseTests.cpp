#include "VeskKit/Policies/TaskAuthority/TaskSupervisorLease.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vesk::kit {
namespace {

TEST(TaskLease, AcquireOwnsAndRelease) {
    TaskSupervisorPresentation leases;
    EXPECT_FALSE(leases.owns("R"));
    EXPECT_FALSE(leases.owns(std::nullopt));

    const UUID first = leases.acquire("R");
    const UUID second = leases.acquire("R");
    EXPECT_NE(first, second);
    leases.release("R", first); // superseded: the later claim stays
    EXPECT_TRUE(leases.owns("R"));
    leases.release("R", second);
    EXPECT_FALSE(leases.owns("R"));
    leases.release("R", second); // twice: nothing happens
    leases.release("never", UUID::random());
    EXPECT_FALSE(leases.owns("R"));
    EXPECT_FALSE(leases.owns("never"));
}

TEST(TaskLease, RequestsAreIndependent) {
    TaskSupervisorPresentation leases;
    const UUID r = leases.acquire("R");
    const UUID s = leases.acquire("S");
    leases.release("S", s);
    EXPECT_TRUE(leases.owns("R"));
    EXPECT_FALSE(leases.owns("S"));
    leases.release("S", r); // R's token does not free S, nor R
    EXPECT_TRUE(leases.owns("R"));
}

TEST(TaskLease, TheScopedLeaseIsReleasedOnEveryPath) {
    TaskSupervisorPresentation leases;
    {
        const TaskSupervisorLease lease("turn-1", leases);
        EXPECT_TRUE(leases.owns("turn-1"));
    }
    EXPECT_FALSE(leases.owns("turn-1"));

    auto failingTurn = [&] {
        const TaskSupervisorLease lease("turn-2", leases);
        EXPECT_TRUE(leases.owns("turn-2"));
        throw std::runtime_error("the model call failed");
    };
    EXPECT_THROW(failingTurn(), std::runtime_error);
    EXPECT_FALSE(leases.owns("turn-2"));

    auto earlyReturn = [&](bool leave) {
        const TaskSupervisorLease lease("turn-3", leases);
        if (leave) return 1;
        return 2;
    };
    EXPECT_EQ(earlyReturn(true), 1);
    EXPECT_FALSE(leases.owns("turn-3"));
}

TEST(TaskLease, ASupersededTurnEndingLeavesTheNewerClaim) {
    TaskSupervisorPresentation leases;
    std::optional<TaskSupervisorLease> older;
    older.emplace("R", leases);
    std::optional<TaskSupervisorLease> newer;
    newer.emplace("R", leases);
    older.reset();
    EXPECT_TRUE(leases.owns("R"));
    newer.reset();
    EXPECT_FALSE(leases.owns("R"));
}

TEST(TaskLease, ConcurrentTurns) {
    TaskSupervisorPresentation& shared = TaskSupervisorPresentation::shared();
    EXPECT_EQ(&shared, &TaskSupervisorPresentation::shared());
    std::vector<std::jthread> turns;
    for (int t = 0; t < 8; ++t) {
        turns.emplace_back([&shared, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string request = "lease-test-" + std::to_string(t) + "-" + std::to_string(i % 5);
                const TaskSupervisorLease lease(request);
                EXPECT_TRUE(shared.owns(request));
            }
        });
    }
    turns.clear();
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(shared.owns("lease-test-" + std::to_string(t) + "-" + std::to_string(i)));
        }
    }
}

} // namespace
} // namespace vesk::kit
