#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"
#include "VeskKit/Policies/Presentation/PresentationArtifactKind.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// A declarative visual that accompanies an answer: the visual's JSON
/// description (as DeclarativeVisualValidator accepts it), what it draws,
/// when it was made and when it lapses. The record checks nothing when built;
/// PresentationArtifactMetadata applies the limits.
struct PresentationArtifact {
    using Kind = PresentationArtifactKind;

    /// 1 to 128 user-perceived characters, or the artifact is dropped.
    std::string id;
    Kind kind = Kind::chart;
    /// JSON text of an object with "kind" and "spec".
    std::string payloadJSON;
    Date createdAt;
    /// Absent: never expires.
    std::optional<Date> expiresAt;

    /// True when there is no expiry or it is later than `at`.
    bool isValid(Date at) const;

    /// Every field equal; texts compare as the same Unicode text
    /// (canonically equivalent spellings are equal).
    bool operator==(const PresentationArtifact& other) const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto PresentationArtifact::fields() {
    using R = PresentationArtifact;
    return json::fieldList(json::field("id", &R::id), json::field("kind", &R::kind),
                           json::field("payloadJSON", &R::payloadJSON),
                           json::field("createdAt", &R::createdAt, json::ReferenceSecondsCoder{}),
                           json::field("expiresAt", &R::expiresAt, json::ReferenceSecondsCoder{}));
}

/// JSON: "id", "kind" (raw value), "payloadJSON" (the visual's JSON as one
/// string), "createdAt" (seconds since 2001-01-01T00:00:00Z) required;
/// "expiresAt" in the same unit, left out when absent. An unknown kind, a
/// missing field or a wrong type fails decoding.
void to_json(nlohmann::json& j, const PresentationArtifact& artifact);
void from_json(const nlohmann::json& j, PresentationArtifact& artifact);

/// Bounds, merges, stores and reads lists of artifacts. Every operation is
/// pure (apart from the clock `embedded` reads) and never throws: bad input
/// gives an empty list, the unchanged list or metadata, or nothing.
///
/// Every list that is stored or read passes the bounding rules at the current
/// time: of the first 4 artifacts (later ones are never considered), an
/// artifact is skipped when it has expired, its id is empty or longer than 128
/// characters, the validator rejects its payload or names another kind than
/// the artifact's, an earlier artifact with the same id got that far, or its
/// payload would take the accepted payload bytes over 98,304. A skipped
/// artifact does not end the scan.
///
/// In message metadata the list is stored under "presentation_artifacts" as
/// {"artifacts": [...], "version": 1}; the other entries of the metadata stay,
/// and the whole object is written compactly with sorted keys.
class PresentationArtifactMetadata {
public:
    PresentationArtifactMetadata() = delete;

    static constexpr std::size_t kMaximumArtifacts = 4;
    /// Counted as UTF-8 bytes of the payload texts.
    static constexpr std::size_t kMaximumTotalPayloadBytes = 98304;
    /// Longer metadata text is not read at all.
    static constexpr std::size_t kMaximumMetadataBytes = 606208;
    /// Longer payloads have no canonical form and never count as equal.
    static constexpr std::size_t kMaximumComparedPayloadBytes = 32768;
    static constexpr std::string_view kMetadataKey = "presentation_artifacts";

    /// The metadata with the bounded list (at `clock.now()`) stored under
    /// "presentation_artifacts". Metadata that is absent, not JSON or not an
    /// object starts as an empty object. When no artifact survives, or the
    /// list cannot be written (a date that is not a number), the metadata
    /// comes back unchanged, an earlier entry included.
    static std::optional<std::string> embedded(const std::vector<PresentationArtifact>& artifacts,
                                               const std::optional<std::string>& meta, const Clock& clock);
    /// As above with the system clock.
    static std::optional<std::string> embedded(const std::vector<PresentationArtifact>& artifacts,
                                               const std::optional<std::string>& meta);

    /// The stored artifacts that still pass the bounding rules at `now`. Empty
    /// when the metadata is absent, over kMaximumMetadataBytes, not a JSON
    /// object, holds no readable envelope (one bad artifact spoils all), has a
    /// version other than 1 or stores more than 4 artifacts.
    static std::vector<PresentationArtifact> artifacts(const std::optional<std::string>& meta, Date now);

    /// The bounded list with `artifact` replacing the one with its id in
    /// place, or appended when its id is new and fewer than 4 remain. The
    /// bounded list without it when the artifact itself does not pass the
    /// rules, when 4 others are there, or when it would take the payload
    /// bytes over the limit.
    static std::vector<PresentationArtifact> upserting(const PresentationArtifact& artifact,
                                                       const std::vector<PresentationArtifact>& list,
                                                       Date now);

    /// The payload list with `payload` appended. The list unchanged when an
    /// equal payload is there already (equal up to key order and white
    /// space), when it holds 4 or more, or when the bytes would exceed the
    /// limit. Nothing when the validator rejects the payload or it has no
    /// canonical form.
    static std::optional<std::vector<std::string>> upsertingPayload(const std::string& payload,
                                                                    const std::vector<std::string>& payloads);

private:
    static std::vector<PresentationArtifact> boundedArtifacts(const std::vector<PresentationArtifact>& list,
                                                              Date now);
    static std::optional<std::string> canonicalPayload(std::string_view payload);
};

} // namespace vesk::kit
