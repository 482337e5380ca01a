#include "VeskKit/Policies/Presentation/PresentationArtifact.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/TextEquality.h"
#include "VeskKit/Policies/Presentation/DeclarativeVisualValidator.h"
#include "VeskKit/Policies/TaskAuthority/ToolArgumentIssue.h"
#include "VeskKit/Records/MessageMetadata.h"

#include <algorithm>
#include <set>

namespace vesk::kit {

namespace {

constexpr std::size_t kMaximumIdCharacters = 128;
constexpr std::int64_t kEnvelopeVersion = 1;

std::size_t payloadBytes(const std::vector<PresentationArtifact>& list) {
    std::size_t total = 0;
    for (const auto& a : list) total += a.payloadJSON.size();
    return total;
}

/// The kind the validator gives the payload, or nothing when it rejects it.
std::optional<PresentationArtifactKind> validatedKind(std::string_view payload) {
    try {
        return DeclarativeVisualValidator::validate(payload);
    } catch (const ToolArgumentIssue&) {
        return std::nullopt;
    }
}

} // namespace

bool PresentationArtifact::isValid(Date at) const { return !expiresAt.has_value() || *expiresAt > at; }

bool PresentationArtifact::operator==(const PresentationArtifact& other) const {
    return text::textEqual(id, other.id) && kind == other.kind && text::textEqual(payloadJSON, other.payloadJSON) &&
           createdAt == other.createdAt && expiresAt == other.expiresAt;
}

void to_json(nlohmann::json& j, const PresentationArtifact& artifact) { json::encodeFields(j, artifact); }

void from_json(const nlohmann::json& j, PresentationArtifact& artifact) { json::decodeFields(j, artifact); }

std::vector<PresentationArtifact> PresentationArtifactMetadata::boundedArtifacts(
    const std::vector<PresentationArtifact>& list, Date now) {
    std::vector<PresentationArtifact> kept;
    // Ids in NFC, so canonically equivalent spellings count as one id.
    std::set<std::string, std::less<>> seenIds;
    std::size_t bytes = 0;
    const std::size_t considered = std::min(list.size(), kMaximumArtifacts);
    for (std::size_t i = 0; i < considered; ++i) {
        const PresentationArtifact& artifact = list[i];
        if (!artifact.isValid(now)) continue;
        if (artifact.id.empty() || text::characterCount(artifact.id) > kMaximumIdCharacters) continue;
        if (validatedKind(artifact.payloadJSON) != artifact.kind) continue;
        // An id counts as taken once it got this far, even when the byte
        // limit then drops its artifact.
        if (!seenIds.insert(text::normalized(artifact.id)).second) continue;
        if (bytes + artifact.payloadJSON.size() > kMaximumTotalPayloadBytes) continue;
        bytes += artifact.payloadJSON.size();
        kept.push_back(artifact);
    }
    return kept;
}

std::optional<std::string> PresentationArtifactMetadata::embedded(const std::vector<PresentationArtifact>& artifacts,
                                                                  const std::optional<std::string>& meta,
                                                                  const Clock& clock) {
    const std::vector<PresentationArtifact> bounded = boundedArtifacts(artifacts, clock.now());
    if (bounded.empty()) return meta;
    try {
        json::Value envelope = json::Value::object();
        envelope["version"] = kEnvelopeVersion;
        envelope["artifacts"] = bounded;
        return MessageMetadata::settingEntry(meta, kMetadataKey, envelope);
    } catch (const json::JsonError&) {
        // A date the writer refuses (not a number): keep what was stored.
        return meta;
    }
}

std::optional<std::string> PresentationArtifactMetadata::embedded(const std::vector<PresentationArtifact>& artifacts,
                                                                  const std::optional<std::string>& meta) {
    return embedded(artifacts, meta, *SystemClock::shared());
}

std::vector<PresentationArtifact> PresentationArtifactMetadata::artifacts(const std::optional<std::string>& meta,
                                                                          Date now) {
    if (!meta || meta->size() > kMaximumMetadataBytes) return {};
    std::vector<PresentationArtifact> stored;
    try {
        const json::Value object = json::parse(*meta);
        if (!object.is_object()) return {};
        const json::Value* envelope = json::find(object, kMetadataKey);
        if (envelope == nullptr || !(envelope->is_array() || envelope->is_object())) return {};
        json::expectObject(*envelope);
        const auto version = json::requireInt64(*envelope, "version");
        stored = json::requireList<PresentationArtifact>(*envelope, "artifacts");
        if (version != kEnvelopeVersion) return {};
    } catch (const json::JsonError&) {
        return {};
    }
    // A list longer than allowed was not written by us: read none of it
    // rather than its first four.
    if (stored.size() > kMaximumArtifacts) return {};
    return boundedArtifacts(stored, now);
}

std::vector<PresentationArtifact> PresentationArtifactMetadata::upserting(const PresentationArtifact& artifact,
                                                                          const std::vector<PresentationArtifact>& list,
                                                                          Date now) {
    std::vector<PresentationArtifact> existing = boundedArtifacts(list, now);
    if (boundedArtifacts({artifact}, now).size() != 1) return existing;
    std::vector<PresentationArtifact> result = existing;
    auto same = std::find_if(result.begin(), result.end(),
                             [&](const PresentationArtifact& a) { return text::textEqual(a.id, artifact.id); });
    if (same != result.end()) {
        *same = artifact;
    } else if (result.size() >= kMaximumArtifacts) {
        return existing;
    } else {
        result.push_back(artifact);
    }
    return payloadBytes(result) <= kMaximumTotalPayloadBytes ? result : existing;
}

std::optional<std::vector<std::string>> PresentationArtifactMetadata::upsertingPayload(
    const std::string& payload, const std::vector<std::string>& payloads) {
    if (!validatedKind(payload)) return std::nullopt;
    const std::optional<std::string> canonical = canonicalPayload(payload);
    if (!canonical) return std::nullopt;
    for (const std::string& existing : payloads) {
        if (canonicalPayload(existing) == canonical) return payloads;
    }
    if (payloads.size() >= kMaximumArtifacts) return payloads;
    std::size_t bytes = payload.size();
    for (const std::string& existing : payloads) bytes += existing.size();
    if (bytes > kMaximumTotalPayloadBytes) return payloads;
    std::vector<std::string> result = payloads;
    result.push_back(payload);
    return result;
}

std::optional<std::string> PresentationArtifactMetadata::canonicalPayload(std::string_view payload) {
    if (payload.size() > kMaximumComparedPayloadBytes) return std::nullopt;
    try {
        const json::Value value = json::parse(payload);
        if (!value.is_object() && !value.is_array()) return std::nullopt;
        return json::write(value, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace vesk::kit
