#include "AgentRuntime/Ask/AskTurnCancellationCause.h"

#include "Base/Concurrency/Task.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

using Outcome = AcceptedAskRequestOutcome;
using kit::AskFailure;

AcceptedAskRequestStatus status(Outcome outcome, std::optional<std::string> code = std::nullopt) {
    return AcceptedAskRequestStatus("r1", outcome, std::move(code));
}

TEST(AskTurnCancellationCause, DeadlineMarkStandsForTimeoutUntilHandoffOrSuccess) {
    AskTurnCancellationCause cause("r1");
    EXPECT_TRUE(cause.recordDeadlineExceeded());
    EXPECT_FALSE(cause.recordDeadlineExceeded());
    EXPECT_EQ(cause.failure("r1"), AskFailure::timeout);
    EXPECT_EQ(cause.failure(std::nullopt), std::nullopt);
    EXPECT_EQ(cause.failure("r2"), std::nullopt);

    AskTurnCancellationCause handedOff("r1");
    handedOff.recordDeadlineExceeded();
    handedOff.recordHandoff("r1");
    EXPECT_FALSE(handedOff.isMarked());
    EXPECT_TRUE(handedOff.isHandedOff());
    EXPECT_EQ(handedOff.failure("r1"), std::nullopt);
    EXPECT_FALSE(handedOff.recordDeadlineExceeded());

    AskTurnCancellationCause done("r1");
    done.recordDeadlineExceeded();
    done.recordTerminal(status(Outcome::done));
    EXPECT_FALSE(done.isMarked());
    EXPECT_EQ(done.failure("r1"), std::nullopt);
}

TEST(AskTurnCancellationCause, TerminalFailureCodesDecideWhetherTheMarkIsATimeout) {
    struct Case {
        AcceptedAskRequestStatus terminal;
        std::optional<AskFailure> failure;
    };
    const Case cases[] = {
        {status(Outcome::failed, "timeout"), AskFailure::timeout},
        {status(Outcome::failed, "ask_turn_deadline_exceeded"), AskFailure::timeout},
        {status(Outcome::failed, "toolFailed"), std::nullopt},
        {status(Outcome::failed), std::nullopt},
        {status(Outcome::cancelled, "timeout"), std::nullopt},
    };
    for (const auto& c : cases) {
        AskTurnCancellationCause cause("r1");
        cause.recordDeadlineExceeded();
        cause.recordTerminal(c.terminal);
        EXPECT_TRUE(cause.isMarked());
        EXPECT_EQ(cause.failure("r1"), c.failure) << c.terminal.metadataJSON();
    }
}

TEST(AskTurnCancellationCause, FirstTerminalWinsAndPendingIsIgnored) {
    AskTurnCancellationCause cause("r1");
    EXPECT_EQ(cause.retainedTerminalOutcome(), std::nullopt);
    cause.recordTerminal(status(Outcome::pending));
    EXPECT_EQ(cause.retainedTerminalStatus(), std::nullopt);
    cause.recordTerminal(status(Outcome::cancelled));
    cause.recordTerminal(status(Outcome::done));
    EXPECT_EQ(cause.retainedTerminalOutcome(), Outcome::cancelled);
    cause.recordHandoff("r1");
    EXPECT_FALSE(cause.isHandedOff());
    EXPECT_FALSE(cause.recordDeadlineExceeded());
}

TEST(AskTurnCancellationCause, EmptyRequestIDIgnoresRecordsButTakesTheMark) {
    AskTurnCancellationCause cause("");
    cause.recordTerminal(AcceptedAskRequestStatus("", Outcome::failed, "timeout"));
    cause.recordHandoff(std::string());
    EXPECT_EQ(cause.retainedTerminalStatus(), std::nullopt);
    EXPECT_FALSE(cause.isHandedOff());
    EXPECT_TRUE(cause.recordDeadlineExceeded());
    EXPECT_EQ(cause.failure(std::string()), std::nullopt);
}

TEST(AskTurnCancellationCause, ConcurrentWatchdogAndLedgerAgreeOnOneWinner) {
    for (int round = 0; round < 50; ++round) {
        auto cause = std::make_shared<AskTurnCancellationCause>("r1");
        bool marked = false;
        auto watchdog = vesk::spawn([&] { marked = cause->recordDeadlineExceeded(); });
        auto ledger = vesk::spawn([&] { cause->recordHandoff("r1"); });
        watchdog.join();
        ledger.join();
        // Either the mark came first and the handoff cleared it, or the
        // handoff came first and the mark was refused: never a timeout.
        EXPECT_FALSE(cause->isMarked());
        EXPECT_EQ(cause->failure("r1"), std::nullopt);
        (void)marked;
    }
}

TEST(AskTurnCancellation, CauseIsBoundForTheWorkOfOneRequest) {
    EXPECT_EQ(AskTurnCancellation::cause().get(), nullptr);
    auto cause = std::make_shared<AskTurnCancellationCause>("r1");
    AskTurnCancellation::cause().withValue(cause, [&] {
        vesk::spawn([] { AskTurnCancellation::cause().get()->recordDeadlineExceeded(); }).join();
    });
    EXPECT_TRUE(cause->isMarked());
}

} // namespace
} // namespace vesk::agent
