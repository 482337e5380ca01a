// The exact JSON text of the voice records, a filled one and a minimal one,
// as the house writer prints them (sorted, compact, "/" escaped), and how
// each key reads: checked for each record from a description of its keys
// written here, apart from its field list, which must then name the same
// keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "VeskKit/Policies/Voice/VoiceEscalationRequest.h"
#include "VeskKit/Policies/Voice/VoiceEscalationResult.h"
#include "VeskKit/Policies/Voice/VoiceTurnMetrics.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vesk::kit {
namespace {

using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::RejectedValue;
using json::testing::req;
using Case = json::JsonError::Case;

const std::string kInt64TooLarge = "Parsed JSON number <9223372036854775808> does not fit in Int64.";

struct VoiceTurnMetricsTraits {
    using Record = VoiceTurnMetrics;
    static Record full() {
        VoiceTurnMetrics m;
        m.turnID = "turn/1";
        m.sessionID = "session-1";
        m.lane = VoiceTurnMetrics::Lane::deep;
        m.escalationReason = "needs the screen";
        m.transcriptionMs = 120;
        m.modelFirstTokenMs = 340;
        m.modelTotalMs = 1200;
        m.synthesisMs = 80;
        m.endOfSpeechToFirstAudioMs = 900;
        m.escalationToDeepFirstAudioMs = 2100;
        m.usage = TokenUsage{1200, 300, 4500, 800, 60, 70};
        m.modelID = "model/x";
        m.estimatedUSD = 0.0125;
        m.unpricedAudioTokens = 9;
        m.synthesizedCharacters = 140;
        m.synthesizedAudioSeconds = 2.5;
        m.transcribedAudioSeconds = 1.25;
        m.outcome = VoiceTurnMetrics::Outcome::fellBack;
        return m;
    }
    static Record minimal() { return VoiceTurnMetrics{}; }
    static constexpr std::string_view kFullJson = R"({"endOfSpeechToFirstAudioMs":900,"escalationReason":"needs the screen","escalationToDeepFirstAudioMs":2100,"estimatedUSD":0.0125,"lane":"deep","modelFirstTokenMs":340,"modelID":"model\/x","modelTotalMs":1200,"outcome":"fell_back","sessionID":"session-1","synthesisMs":80,"synthesizedAudioSeconds":2.5,"synthesizedCharacters":140,"transcribedAudioSeconds":1.25,"transcriptionMs":120,"turnID":"turn\/1","unpricedAudioTokens":9,"usage":{"audioInput":60,"audioOutput":70,"cacheReadInput":4500,"cacheWriteInput":300,"output":800,"uncachedInput":1200}})";
    static constexpr std::string_view kMinimalJson = R"({"estimatedUSD":0,"lane":"realtime","outcome":"completed","sessionID":"","turnID":"","unpricedAudioTokens":0,"usage":{"audioInput":0,"audioOutput":0,"cacheReadInput":0,"cacheWriteInput":0,"output":0,"uncachedInput":0}})";
    static std::vector<KeyExpectation> keys() {
        return {req("turnID"),
                req("sessionID"),
                req("lane"),
                opt("escalationReason"),
                opt("transcriptionMs"),
                opt("modelFirstTokenMs"),
                opt("modelTotalMs"),
                opt("synthesisMs"),
                opt("endOfSpeechToFirstAudioMs"),
                opt("escalationToDeepFirstAudioMs"),
                req("usage"),
                opt("modelID"),
                req("estimatedUSD"),
                req("unpricedAudioTokens"),
                opt("synthesizedCharacters"),
                opt("synthesizedAudioSeconds"),
                opt("transcribedAudioSeconds"),
                req("outcome")};
    }
    static std::vector<RejectedValue> rejected() {
        json::Value usage = json::Value(TokenUsage{});
        usage["output"] = "800";
        return {
            {"lane", "legacyPipeline", Case::dataCorrupted, "lane",
             "Cannot initialize VoiceTurnMetrics.Lane from invalid String value legacyPipeline"},
            {"outcome", "fellBack", Case::dataCorrupted, "outcome",
             "Cannot initialize VoiceTurnMetrics.Outcome from invalid String value fellBack"},
            {"unpricedAudioTokens", 1.5, Case::dataCorrupted, "unpricedAudioTokens",
             "Parsed JSON number <1.5> does not fit in Int64."},
            {"transcriptionMs", json::parse("9223372036854775808"), Case::dataCorrupted, "transcriptionMs",
             kInt64TooLarge},
            {"synthesizedCharacters", true, Case::typeMismatch, "synthesizedCharacters",
             "Expected to decode Int64 but found a boolean instead."},
            {"usage", usage, Case::typeMismatch, "usage.output",
             "Expected to decode Int64 but found a string instead."},
        };
    }
};

struct VoiceEscalationRequestTraits {
    using Record = VoiceEscalationRequest;
    static Record full() {
        VoiceEscalationRequest r;
        r.query = "What is on screen/now?";
        r.conversationSummary = "talked about \"plans\"";
        r.needsScreenshot = true;
        r.reason = VoiceEscalationReason::screenUnderstanding;
        r.bridgePhrase = "Let me look.";
        r.language = "nb-NO";
        r.callID = "call_1";
        return r;
    }
    static Record minimal() { return VoiceEscalationRequest{}; }
    static constexpr std::string_view kFullJson = R"({"bridgePhrase":"Let me look.","callID":"call_1","conversationSummary":"talked about \"plans\"","language":"nb-NO","needsScreenshot":true,"query":"What is on screen\/now?","reason":"screen_understanding"})";
    static constexpr std::string_view kMinimalJson = R"({"bridgePhrase":"","callID":"","conversationSummary":"","language":"und","needsScreenshot":false,"query":"","reason":"uncertain"})";
    static std::vector<KeyExpectation> keys() {
        return {req("query"),        req("conversationSummary"), req("needsScreenshot"), req("reason"),
                req("bridgePhrase"), req("language"),            req("callID")};
    }
    static std::vector<RejectedValue> rejected() {
        return {
            {"reason", "screenUnderstanding", Case::dataCorrupted, "reason",
             "Cannot initialize VoiceEscalationReason from invalid String value screenUnderstanding"},
            {"needsScreenshot", 1, Case::typeMismatch, "needsScreenshot",
             "Expected to decode Bool but found a number instead."},
        };
    }
};

struct VoiceEscalationResultTraits {
    using Record = VoiceEscalationResult;
    static Record full() {
        return VoiceEscalationResult(VoiceEscalationResult::Status::timeout, "Took too long/try again", true,
                                     "deep/1", 1234);
    }
    static Record minimal() { return VoiceEscalationResult{}; }
    static constexpr std::string_view kFullJson = R"({"answer":"Took too long\/try again","deepTurnID":"deep\/1","groundedInScreenshot":true,"latencyMs":1234,"status":"timeout"})";
    static constexpr std::string_view kMinimalJson = R"({"answer":"","deepTurnID":"","groundedInScreenshot":false,"latencyMs":0,"status":"failed"})";
    static std::vector<KeyExpectation> keys() {
        return {req("status"), req("answer"), req("groundedInScreenshot"), req("deepTurnID"), req("latencyMs")};
    }
    static std::vector<RejectedValue> rejected() {
        return {
            {"status", "timedOut", Case::dataCorrupted, "status",
             "Cannot initialize VoiceEscalationResult.Status from invalid String value timedOut"},
            {"latencyMs", 2.5, Case::dataCorrupted, "latencyMs", "Parsed JSON number <2.5> does not fit in Int64."},
            {"latencyMs", json::parse("9223372036854775808"), Case::dataCorrupted, "latencyMs", kInt64TooLarge},
        };
    }
};

using VoiceRecordTraits =
    ::testing::Types<VoiceTurnMetricsTraits, VoiceEscalationRequestTraits, VoiceEscalationResultTraits>;

} // namespace
} // namespace vesk::kit

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Voice, RecordCoding, kit::VoiceRecordTraits);
} // namespace vesk::json::testing
