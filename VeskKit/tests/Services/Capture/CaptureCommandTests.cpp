#include "VeskKit/Services/Capture/CoreCommand.h"
#include "VeskKit/Services/Capture/CoreStatus.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

std::string encode(const CoreCommand& command) {
    nlohmann::json j;
    to_json(j, command);
    return json::write(j);
}

CoreCommand decode(const std::string& text) { return json::decode<CoreCommand>(json::parse(text)); }

TEST(CaptureCommand, EveryCaseRoundTripsInItsWireForm) {
    const std::vector<std::pair<CoreCommand, std::string>> cases = {
        {CoreCommand::pause(15), R"({"pause":{"minutes":15}})"},
        {CoreCommand::pause(), R"({"pause":{}})"},
        {CoreCommand::pauseUntil(Date::fromReferenceSeconds(3600.5)), R"({"pauseUntil":{"_0":3600.5}})"},
        {CoreCommand::resume(), R"({"resume":{}})"},
        {CoreCommand::setPrivateMode(true), R"({"setPrivateMode":{"_0":true}})"},
        {CoreCommand::deleteLastThirtyMinutes(), R"({"deleteLastThirtyMinutes":{}})"},
        {CoreCommand::flushDistiller(), R"({"flushDistiller":{}})"},
        {CoreCommand::reloadBlacklist(), R"({"reloadBlacklist":{}})"},
    };
    for (const auto& [command, wire] : cases) {
        EXPECT_EQ(encode(command), wire);
        EXPECT_EQ(decode(wire), command) << wire;
    }
    EXPECT_EQ(decode(R"({"pause":{"minutes":null}})"), CoreCommand::pause());
    EXPECT_NE(CoreCommand::pause(15), CoreCommand::pause());
    EXPECT_NE(CoreCommand::setPrivateMode(true), CoreCommand::setPrivateMode(false));
}

TEST(CaptureCommand, DecodingRules) {
    EXPECT_EQ(decode(R"({"resume":{},"unknown":1})"), CoreCommand::resume());
    for (const char* text : {R"({"pause":{},"resume":{}})", "{}", R"({"unknown":{}})"}) {
        try {
            decode(text);
            ADD_FAILURE() << text;
        } catch (const json::JsonError& e) {
            EXPECT_EQ(e.description(), "Invalid number of keys found, expected one.") << text;
        }
    }
    for (const char* text : {R"({"setPrivateMode":{}})", R"({"setPrivateMode":{"_0":1}})",
                             R"({"pauseUntil":{"_0":"x"}})", R"({"pause":{"minutes":2.5}})", R"({"resume":[]})",
                             R"({"pause":{"minutes":true}})", "[]"}) {
        EXPECT_THROW(decode(text), json::JsonError) << text;
    }
}

TEST(CaptureStatus, StateRawValuesAndOptionalKeys) {
    EXPECT_EQ(json::decode<CaptureState>(json::parse(R"("private")")), CaptureState::privateMode);
    EXPECT_THROW(json::decode<CaptureState>(json::parse(R"("privateMode")")), json::JsonError);
    EXPECT_EQ(captureStateFromString("degraded"), CaptureState::degraded);

    nlohmann::json j;
    to_json(j, CoreStatus{CaptureState::paused, std::nullopt, std::nullopt});
    EXPECT_EQ(json::write(j), R"({"state":"paused"})");

    const CoreStatus full{CaptureState::degraded, 1700000000000, "engine not running"};
    to_json(j, full);
    EXPECT_EQ(json::write(j), R"({"degradedReason":"engine not running","lastMomentAt":1700000000000,"state":"degraded"})");
    EXPECT_EQ(json::decode<CoreStatus>(j), full);
    EXPECT_EQ(json::decode<CoreStatus>(json::parse(R"({"state":"capturing","lastMomentAt":null})")),
              (CoreStatus{CaptureState::capturing, std::nullopt, std::nullopt}));
    EXPECT_THROW(json::decode<CoreStatus>(json::parse(R"({"lastMomentAt":1})")), json::JsonError);
}

} // namespace
} // namespace vesk::kit
