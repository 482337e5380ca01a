#include "VeskKit/Services/Diagnostics/VeskLog.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace vesk::kit {
namespace {

using platform::LogCapture;
using platform::LogLevel;
using platform::LogRecord;
using platform::Logger;

using Handle = const Logger& (*)();

// In declaration order.
constexpr std::array<std::pair<Handle, const char*>, 7> kHandles{{
    {&VeskLog::perception, "perception"},
    {&VeskLog::memory, "memory"},
    {&VeskLog::retrieval, "retrieval"},
    {&VeskLog::agent, "agent"},
    {&VeskLog::voice, "voice"},
    {&VeskLog::ui, "ui"},
    {&VeskLog::core, "core"},
}};

TEST(VeskLog, EachHandleLogsUnderItsOwnCategory) {
    LogCapture capture;
    for (const auto& [handle, category] : kHandles) {
        handle().notice("event.name key=1");
    }
    auto records = capture.records();
    ASSERT_EQ(records.size(), kHandles.size());
    for (std::size_t i = 0; i < kHandles.size(); ++i) {
        EXPECT_EQ(records[i], (LogRecord{LogLevel::notice, "com.orvane", kHandles[i].second,
                                         "event.name key=1"}));
    }
    EXPECT_EQ(VeskLog::memory().formatLine("x"), "[memory] x");
}

TEST(VeskLog, ConcurrentFirstUseGivesOneHandle) {
    // Every thread asks at once; all must see the same, fully built object.
    std::array<const Logger*, 8> seen{};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] { seen[t] = &VeskLog::retrieval(); });
    }
    for (auto& thread : threads) thread.join();
    for (const Logger* logger : seen) {
        EXPECT_EQ(logger, &VeskLog::retrieval());
        EXPECT_EQ(logger->category(), "retrieval");
    }
}

} // namespace
} // namespace vesk::kit
