#include "Base/Concurrency/TaskLocal.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/Task.h"

namespace vesk {
namespace {

const TaskLocal<std::string> requestName(std::string("none"));
const TaskLocal<int> depth(0);
const TaskLocal<int> otherInt(-1);

TEST(TaskLocal, InnermostBindingWinsAndScopesRestore) {
    EXPECT_EQ(requestName.get(), "none");
    EXPECT_FALSE(requestName.isBound());
    requestName.withValue("outer", [] {
        EXPECT_EQ(requestName.get(), "outer");
        {
            TaskLocal<std::string>::Binding inner(requestName, "inner");
            EXPECT_EQ(requestName.get(), "inner");
            // Another value of the same type is independent.
            EXPECT_EQ(depth.get(), 0);
            EXPECT_EQ(otherInt.get(), -1);
        }
        EXPECT_EQ(requestName.get(), "outer");
    });
    EXPECT_EQ(requestName.get(), "none");
}

TEST(TaskLocal, WithValueReturnsResultAndRestoresOnThrow) {
    EXPECT_EQ(depth.withValue(7, [] { return depth.get() * 2; }), 14);
    EXPECT_THROW(depth.withValue(9, []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(depth.get(), 0);
}

TEST(TaskLocal, SpawnedAndNestedWorkInheritsBindings) {
    TaskLocal<std::string>::Binding name(requestName, "request-1");
    TaskLocal<int>::Binding level(depth, 1);
    auto outer = spawn([] {
        std::string seen = requestName.get() + "/" + std::to_string(depth.get());
        // A nested spawn sees what the task bound, and what it inherited.
        auto inner = depth.withValue(2, [] {
            return spawn([] { return requestName.get() + "/" + std::to_string(depth.get()); });
        });
        auto innerUnbound = spawn([] { return std::to_string(depth.get()); });
        return seen + " " + inner.value() + " " + innerUnbound.value();
    });
    EXPECT_EQ(outer.value(), "request-1/1 request-1/2 1");
}

TEST(TaskLocal, SpawnTakesASnapshotAtSpawnTime) {
    Guarded<bool> gate(false);
    auto task = depth.withValue(5, [&] {
        return spawn([&] {
            gate.waitUntil([](bool open) { return open; });
            return depth.get();
        });
    });
    // The spawner's binding has ended and another is in place before the
    // task reads: the task still sees the value bound when it was spawned.
    TaskLocal<int>::Binding later(depth, 6);
    gate.withLock([](bool& open) { open = true; });
    EXPECT_EQ(task.value(), 5);
}

TEST(TaskLocal, ContextCarriesEveryBindingToAPlainThread) {
    TaskContext context;
    {
        TaskLocal<std::string>::Binding name(requestName, "captured");
        TaskLocal<int>::Binding level(depth, 3);
        context = TaskContext::current();
    }
    EXPECT_EQ(requestName.get(), "none");

    std::string seen;
    std::thread([&] {
        TaskLocal<int>::Binding local(otherInt, 99);
        {
            // The scope replaces the thread's bindings, then gives them back.
            TaskContext::Scope scope(context);
            seen = requestName.get() + "/" + std::to_string(depth.get()) + "/" + std::to_string(otherInt.get());
        }
        seen += " " + std::to_string(otherInt.get());
    }).join();
    EXPECT_EQ(seen, "captured/3/-1 99");
    EXPECT_EQ(context.run([] { return depth.get(); }), 3);
    EXPECT_EQ(depth.get(), 0);
}

TEST(TaskLocal, BoundValueLivesAsLongAsAContextHoldsIt) {
    const TaskLocal<std::shared_ptr<int>> session;
    std::weak_ptr<int> watch;
    TaskContext context;
    {
        auto value = std::make_shared<int>(11);
        watch = value;
        TaskLocal<std::shared_ptr<int>>::Binding binding(session, std::move(value));
        context = TaskContext::current();
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*context.run([&] { return session.get(); }), 11);
    context = TaskContext();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace vesk
