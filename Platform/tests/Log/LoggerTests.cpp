#include "Platform/Log/Logger.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesk::platform {
namespace {

TEST(Logger, LinesCarryTheCategoryInBrackets) {
    Logger memory("com.orvane", "memory");
    EXPECT_EQ(memory.formatLine("distill.start count=3"), "[memory] distill.start count=3");
    Logger other("org.example", "net");
    EXPECT_EQ(other.formatLine("x"), "[org.example/net] x");
}

TEST(Logger, EveryLevelReachesTheCapture) {
    LogCapture capture;
    Logger logger("com.orvane", "voice");
    logger.debug("a");
    logger.info("b");
    logger.notice("c");
    logger.error("d");
    logger.fault("e");
    logger.info("turn.end id={} ms={}", "t1", 42);
    std::vector<LogRecord> expected{
        {LogLevel::debug, "com.orvane", "voice", "a"},
        {LogLevel::info, "com.orvane", "voice", "b"},
        {LogLevel::notice, "com.orvane", "voice", "c"},
        {LogLevel::error, "com.orvane", "voice", "d"},
        {LogLevel::fault, "com.orvane", "voice", "e"},
        {LogLevel::info, "com.orvane", "voice", "turn.end id=t1 ms=42"},
    };
    EXPECT_EQ(capture.records(), expected);
    // Braces in a plain message are text, not a format.
    capture.clear();
    logger.info(std::string("{not a format}"));
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message, "{not a format}");
}

TEST(LogCapture, NestedCapturesRestoreTheOuterOne) {
    Logger logger("com.orvane", "ui");
    LogCapture outer;
    {
        LogCapture inner;
        logger.info("inner");
        EXPECT_EQ(inner.records().size(), 1u);
    }
    logger.info("outer");
    ASSERT_EQ(outer.records().size(), 1u);
    EXPECT_EQ(outer.records()[0].message, "outer");
}

TEST(LogCapture, LinesFromManyThreadsAreAllKept) {
    LogCapture capture;
    Logger logger("com.orvane", "core");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&logger] {
            for (int i = 0; i < 50; ++i) logger.info("tick");
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(capture.records().size(), 200u);
}

} // namespace
} // namespace vesk::platform
