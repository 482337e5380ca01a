#include "AgentRuntime/Ask/SystemNoteMetadata.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "Perception/Observation/ComputerUseFailureCode.h"
#include "VeskKit/Records/CloudContentProvenance.h"

namespace vesk::agent {

namespace {

constexpr std::size_t kSessionIDCharacters = 100;
constexpr std::size_t kStatusCharacters = 40;
constexpr std::string_view kSessionMarker = "session_id:";

bool isOutcomeKind(std::string_view kind) {
    return kind == kComputerUseOutcomeKind || kind == kScreenGuidanceOutcomeKind ||
           kind == kBackgroundTaskOutcomeKind || kind == kDocumentTaskOutcomeKind;
}

} // namespace

std::optional<std::string> systemNoteMetadata(std::string_view kind, std::string_view sessionId,
                                              std::string_view status, const std::optional<std::string>& requestID,
                                              std::optional<kit::AcceptedAskRequestOutcome> requestOutcome,
                                              const std::optional<std::string>& failureCode) {
    json::Value note = json::Value::object();
    note["kind"] = std::string(kind);
    note["session_id"] = text::prefix(sessionId, kSessionIDCharacters);
    note["status"] = text::prefix(status, kStatusCharacters);
    note["local_only"] = true;
    if (kind == kBackgroundTaskOutcomeKind || kind == kDocumentTaskOutcomeKind) note["task_id"] = std::string(sessionId);
    if (requestID) note["request_id"] = *requestID;
    if (requestOutcome) note["request_outcome"] = std::string(kit::toString(*requestOutcome));
    if (auto kept = perception::ComputerUseFailureCode::retained(failureCode)) note["failure_code"] = *kept;
    std::string text;
    try {
        text = json::write(note, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    if (!text::isValidUTF8(text)) return std::nullopt;
    return kit::CloudContentProvenance({}, {}, false).embedded(text);
}

std::optional<std::string> systemNoteSessionID(const std::optional<std::string>& metadata) {
    if (!metadata) return std::nullopt;
    try {
        const json::Value object = json::parse(*metadata);
        if (!object.is_object()) return std::nullopt;
        const auto kind = object.find("kind");
        if (kind == object.end() || !kind->is_string() || !isOutcomeKind(kind->get_ref<const std::string&>())) {
            return std::nullopt;
        }
        const auto session = object.find("session_id");
        if (session == object.end() || !session->is_string()) return std::nullopt;
        return session->get<std::string>();
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<std::string> computerUseSessionID(std::string_view text) {
    const std::size_t marker = text.find(kSessionMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    const std::size_t from = marker + kSessionMarker.size();
    std::size_t end = from;
    while (end < text.size()) {
        const auto [scalar, length] = text::decodeScalar(text, end);
        if (scalar == ',' || scalar == ')' || text::isWhitespaceOrNewline(scalar)) break;
        end += length;
    }
    const std::string run = text::trimmingWhitespaceAndNewlines(text.substr(from, end - from));
    if (run.empty()) return std::nullopt;
    return text::prefix(run, kSessionIDCharacters);
}

} // namespace vesk::agent
