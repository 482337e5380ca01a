#include "Automation/Actuator/ActuatorError.h"
#include "Automation/Actuator/MacActuationFence.h"
#include "Automation/Actuator/NativeActuationPhaseTiming.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Time/ManualClock.h"

#include <gtest/gtest.h>

namespace vesk::automation {
namespace {

using Predicate = std::function<bool()>;

TEST(MacActuationFence, UnboundValuesPassTheFenceButNotThePermit) {
    EXPECT_NO_THROW(MacActuationFence::check());
    EXPECT_NO_THROW(MacActuationFence::revalidate());
    EXPECT_THROW(MacActuationPermit::check(), CancellationError);
}

TEST(MacActuationFence, RefusesWhenInputIsLostOrTheEffectNoLongerValid) {
    bool owns = true;
    bool valid = true;
    int validations = 0;
    TaskLocal<Predicate>::Binding ownsBinding(MacActuationFence::ownsInput(), [&] { return owns; });
    TaskLocal<Predicate>::Binding validBinding(MacActuationFence::validateBeforeEffect(), [&] {
        ++validations;
        return valid;
    });
    EXPECT_NO_THROW(MacActuationPermit::revalidate());
    EXPECT_EQ(validations, 1);
    valid = false;
    EXPECT_NO_THROW(MacActuationFence::check());
    EXPECT_THROW(MacActuationFence::revalidate(), CancellationError);
    owns = false;
    valid = true;
    EXPECT_THROW(MacActuationFence::check(), CancellationError);
    EXPECT_THROW(MacActuationPermit::check(), CancellationError);
}

TEST(MacActuationFence, ACancelledTaskIsRefused) {
    CancellationSource source;
    CancellationBinding binding(source.token());
    source.cancel();
    EXPECT_THROW(MacActuationFence::check(), CancellationError);
}

TEST(NativeActuationPhaseTiming, RecordsOneTraceEventPerPhase) {
    auto clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1700000000));
    auto diagnostics = std::make_shared<kit::DeveloperDiagnostics>(10, [] { return true; });
    {
        NativeActuationPhaseTiming timing(ActionKind::click, NativeActuationPhaseTiming::Phase::fieldAcquisition,
                                          diagnostics, clock);
        clock->advance(std::chrono::milliseconds(25));
        EXPECT_EQ(timing.detail(NativeActuationPhaseTiming::Outcome::verified),
                  "operation=click phase=field_acquisition outcome=verified");
        timing.finish(NativeActuationPhaseTiming::Outcome::verified);
    }
    NativeActuationPhaseTiming::actionID().withValue(std::string("3F2504E0-4F89-41D3-9A0C-0305E82C3301"), [&] {
        NativeActuationPhaseTiming timing(ActionKind::typeText, NativeActuationPhaseTiming::Phase::delivery,
                                          diagnostics, clock);
        timing.started = clock->monotonicNow() + std::chrono::seconds(1);  // a start in the future
        EXPECT_EQ(timing.detail(NativeActuationPhaseTiming::Outcome::partial),
                  "operation=typeText phase=delivery outcome=partial "
                  "request_id=3F2504E0-4F89-41D3-9A0C-0305E82C3301");
        timing.finish(NativeActuationPhaseTiming::Outcome::partial);
    });
    NativeActuationPhaseTiming::actionID().withValue(std::string("not-a-uuid"), [&] {
        NativeActuationPhaseTiming timing(ActionKind::scroll, NativeActuationPhaseTiming::Phase::settling,
                                          diagnostics, clock);
        EXPECT_FALSE(timing.correlationID());
    });

    const auto events = diagnostics->snapshot(std::nullopt, 10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].title(), "Native action phase");
    EXPECT_EQ(events[0].stage(), kit::DeveloperTraceStage::action);
    // The diagnostics keep the content-free form of the detail (its pairs sorted).
    EXPECT_EQ(events[0].detail(), "operation=click outcome=verified phase=field_acquisition");
    EXPECT_EQ(events[0].metrics().at("elapsed_ms"), 25);
    EXPECT_NE(events[1].detail()->find("request_id=3F2504E0-4F89-41D3-9A0C-0305E82C3301"), std::string::npos);
    EXPECT_EQ(events[1].metrics().at("elapsed_ms"), 0);
    EXPECT_EQ(actuationPhaseFromString("native_press"), NativeActuationPhaseTiming::Phase::nativePress);
    EXPECT_FALSE(actuationPhaseFromString("nativePress"));
}

TEST(ActuatorError, DescribesEachCase) {
    const ActuatorError shell = ActuatorError::shellFailed(2, std::string(500, 'x'));
    EXPECT_EQ(std::string(shell.what()), "Command exited 2: " + std::string(200, 'x'));
    EXPECT_EQ(std::string(shell.what()).size(), 218u);
    EXPECT_EQ(shell.code(), "shell_failed");
    EXPECT_EQ(std::string(ActuatorError::automationPermissionDenied("Spotify").what()),
              "Allow AskTavren to control Spotify in System Settings > Privacy & Security > Automation.");
    EXPECT_EQ(std::string(ActuatorError::targetNotFound("the Send button").what()),
              "Could not find the Send button on screen.");
    EXPECT_EQ(std::string(ActuatorError::unsupportedAction("applyFileChanges").what()),
              "The applyFileChanges action requires its dedicated executor.");
    EXPECT_EQ(ActuatorError::shellTimedOut().errorCase(), ActuatorErrorCase::shellTimedOut);
}

} // namespace
} // namespace vesk::automation
