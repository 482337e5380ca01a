#include "Base/Concurrency/AsyncStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/Task.h"

namespace vesk {
namespace {

using Result = AsyncStreamYieldResult;
using Stream = AsyncStream<int>;

struct StreamError : Error {
    StreamError() : Error("stream_failed", "the producer failed") {}
};

std::vector<int> drain(Stream& stream) {
    std::vector<int> values;
    while (auto value = stream.next()) values.push_back(*value);
    return values;
}

// Records every on-termination call.
struct TerminationLog {
    Guarded<std::vector<AsyncStreamTermination>> calls;
    void attach(const Stream::Continuation& continuation) {
        continuation.onTermination([this](AsyncStreamTermination reason) {
            calls.withLock([&](std::vector<AsyncStreamTermination>& c) { c.push_back(reason); });
        });
    }
    std::vector<AsyncStreamTermination> snapshot() const { return calls.snapshot(); }
};

struct BufferingCase {
    const char* name;
    AsyncStreamBuffering buffering;
    std::vector<Result> results; // of yielding 1, 2, 3, 4 with no consumer waiting
    std::vector<int> delivered;
};

class AsyncStreamBufferingTest : public ::testing::TestWithParam<BufferingCase> {};

TEST_P(AsyncStreamBufferingTest, PolicyDecidesWhatIsKept) {
    const auto& c = GetParam();
    auto [stream, continuation] = Stream::makeStream(c.buffering);
    std::vector<Result> results;
    for (int i = 1; i <= 4; ++i) results.push_back(continuation.yield(i));
    continuation.finish();
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(drain(stream), c.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    AsyncStream, AsyncStreamBufferingTest,
    ::testing::Values(
        BufferingCase{"unbounded", AsyncStreamBuffering::unbounded(),
                      {Result::enqueued, Result::enqueued, Result::enqueued, Result::enqueued},
                      {1, 2, 3, 4}},
        BufferingCase{"newestOnly", AsyncStreamBuffering::bufferingNewest(1),
                      {Result::enqueued, Result::dropped, Result::dropped, Result::dropped},
                      {4}},
        BufferingCase{"newestTwo", AsyncStreamBuffering::bufferingNewest(2),
                      {Result::enqueued, Result::enqueued, Result::dropped, Result::dropped},
                      {3, 4}},
        BufferingCase{"oldestTwo", AsyncStreamBuffering::bufferingOldest(2),
                      {Result::enqueued, Result::enqueued, Result::dropped, Result::dropped},
                      {1, 2}},
        BufferingCase{"newestNone", AsyncStreamBuffering::bufferingNewest(0),
                      {Result::dropped, Result::dropped, Result::dropped, Result::dropped},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AsyncStream, NewestOnlyKeepsTheLatestBetweenReads) {
    auto [stream, continuation] = Stream::makeStream(AsyncStreamBuffering::bufferingNewest(1));
    continuation.yield(1);
    continuation.yield(2);
    EXPECT_EQ(stream.next(), 2);
    continuation.yield(3);
    EXPECT_EQ(stream.next(), 3);
    continuation.yield(4);
    continuation.yield(5);
    continuation.yield(6);
    continuation.finish();
    EXPECT_EQ(drain(stream), std::vector<int>{6});
}

TEST(AsyncStream, FinishDeliversBufferedValuesThenEnds) {
    auto [stream, continuation] = Stream::makeStream();
    TerminationLog log;
    log.attach(continuation);
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish();
    // Told at finish, before the consumer has read anything, and only once.
    EXPECT_EQ(log.snapshot(), std::vector{AsyncStreamTermination::finished});
    continuation.finish();
    EXPECT_EQ(continuation.yield(3), Result::terminated);
    EXPECT_EQ(drain(stream), (std::vector<int>{1, 2}));
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_EQ(log.snapshot().size(), 1u);
}

TEST(AsyncStream, FinishWithErrorThrowsOnceAfterTheBufferedValues) {
    auto [stream, continuation] = Stream::makeStream();
    continuation.yield(1);
    continuation.finish(std::make_exception_ptr(StreamError()));
    continuation.finish(std::make_exception_ptr(std::runtime_error("second finish is ignored")));
    EXPECT_EQ(stream.next(), 1);
    EXPECT_THROW(stream.next(), StreamError);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(AsyncStream, ConsumerCancelledWhileWaitingEndsTheStream) {
    auto [stream, continuation] = Stream::makeStream();
    TerminationLog log;
    log.attach(continuation);
    continuation.yield(1);

    Guarded<std::vector<int>> received;
    auto consumer = spawn([&stream, &received] {
        for (;;) {
            auto value = stream.next();
            if (!value) return;
            received.withLock([&](std::vector<int>& r) { r.push_back(*value); });
        }
    });
    // Wait until the consumer has taken the first value (and so is waiting,
    // or about to wait, for the next), then cancel it.
    received.waitUntil([](const std::vector<int>& r) { return r.size() == 1; });
    consumer.cancel();
    EXPECT_THROW(consumer.value(), CancellationError);

    EXPECT_EQ(log.snapshot(), std::vector{AsyncStreamTermination::cancelled});
    EXPECT_TRUE(continuation.isTerminated());
    EXPECT_EQ(continuation.yield(2), Result::terminated);
    continuation.finish();
    EXPECT_EQ(log.snapshot().size(), 1u);
}

TEST(AsyncStream, CancelledConsumerThrowsEvenWithValuesBuffered) {
    auto [stream, continuation] = Stream::makeStream();
    continuation.yield(1);
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(stream.next(source.token()), CancellationError);
    EXPECT_EQ(continuation.yield(2), Result::terminated);
}

TEST(AsyncStream, DroppingTheStreamTellsTheProducer) {
    TerminationLog log;
    std::optional<Stream::Continuation> kept;
    {
        Stream stream(AsyncStreamBuffering::unbounded(), [&](Stream::Continuation continuation) {
            log.attach(continuation);
            continuation.yield(1);
            kept = continuation;
        });
        EXPECT_EQ(stream.next(), 1);
    }
    EXPECT_EQ(log.snapshot(), std::vector{AsyncStreamTermination::cancelled});
    EXPECT_EQ(kept->yield(2), Result::terminated);
}

TEST(AsyncStream, LosingEveryContinuationFinishesTheStream) {
    auto [stream, continuation] = Stream::makeStream();
    auto producer = spawn([continuation = std::move(continuation)] {
        for (int i = 0; i < 3; ++i) continuation.yield(i);
        // returns without finish(); dropping the last copy finishes
    });
    producer.value();
    EXPECT_EQ(drain(stream), (std::vector<int>{0, 1, 2}));
}

TEST(AsyncStream, ValuesCrossThreadsInOrder) {
    auto [stream, continuation] = Stream::makeStream();
    constexpr int kCount = 2'000;
    auto producer = spawn([continuation] {
        for (int i = 0; i < kCount; ++i) EXPECT_EQ(continuation.yield(i), Result::enqueued);
        continuation.finish();
    });
    const auto values = drain(stream);
    producer.value();
    ASSERT_EQ(values.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(values[i], i);
}

TEST(AsyncStream, CallbackSetAfterTheEndRunsAtOnce) {
    auto [stream, continuation] = Stream::makeStream();
    continuation.finish();
    TerminationLog log;
    log.attach(continuation);
    EXPECT_EQ(log.snapshot(), std::vector{AsyncStreamTermination::finished});
}

} // namespace
} // namespace vesk
