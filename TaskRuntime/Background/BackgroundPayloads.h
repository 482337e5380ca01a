#pragma once

// What a background job's deliverables are made from: its named data sets,
// the frozen JSON payload of each deliverable, and the content of a text
// deliverable. All three live inside the job record (`datasets`,
// `deliverablePayloads`) and are coded by their field lists: keys are the
// field names, optionals left out when absent, unknown keys ignored.

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

/// A named data set of a job that deliverables refer to.
struct BackgroundDatasetRecord {
    /// `<task UUID>-dataset-<slot UUID>` for a slot's data set.
    std::string id;
    std::string title;
    /// The content as canonical JSON text, once produced.
    std::optional<std::string> canonicalJSON;
    /// Ids of the sources the content was taken from.
    std::optional<std::vector<std::string>> sourceIDs;

    /// The data set of slot `slotID` of job `taskID`: its id is the task's
    /// upper-case UUID text, "-dataset-", then the slot's; the same pair
    /// gives the same id every time.
    static BackgroundDatasetRecord forSlot(const UUID& taskID, const UUID& slotID, std::string title,
                                           std::optional<std::string> canonicalJSON = std::nullopt,
                                           std::optional<std::vector<std::string>> sourceIDs = std::nullopt);

    bool operator==(const BackgroundDatasetRecord&) const = default;

    static constexpr auto fields();
};

/// The JSON content one deliverable is rendered from. Its digest becomes the
/// deliverable's `payloadSHA256`.
struct BackgroundDeliverablePayload {
    /// The id of the deliverable this payload belongs to.
    std::string id;
    /// The payload content, a JSON text, kept byte for byte.
    std::string json;

    /// SHA-256 of the UTF-8 bytes of `json` alone, 64 lower-case hex digits.
    std::string sha256() const;

    bool operator==(const BackgroundDeliverablePayload&) const = default;

    static constexpr auto fields();
};

/// The content of a text deliverable (a report or a note).
struct BackgroundTextPayload {
    std::string text;

    /// `{"text":"..."}`: compact, keys sorted, "/" written as "\/", other
    /// characters by the standard escapes (quotation mark, backslash and
    /// control characters), non-ASCII as UTF-8. The text of a text
    /// deliverable's frozen payload.
    std::string encoded() const;

    bool operator==(const BackgroundTextPayload&) const = default;

    static constexpr auto fields();
};

constexpr auto BackgroundDatasetRecord::fields() {
    using R = BackgroundDatasetRecord;
    return json::fieldList(json::field("id", &R::id), json::field("title", &R::title),
                           json::field("canonicalJSON", &R::canonicalJSON), json::field("sourceIDs", &R::sourceIDs));
}

constexpr auto BackgroundDeliverablePayload::fields() {
    using R = BackgroundDeliverablePayload;
    return json::fieldList(json::field("id", &R::id), json::field("json", &R::json));
}

constexpr auto BackgroundTextPayload::fields() {
    return json::fieldList(json::field("text", &BackgroundTextPayload::text));
}

void to_json(nlohmann::json& j, const BackgroundDatasetRecord& value);
void from_json(const nlohmann::json& j, BackgroundDatasetRecord& value);
void to_json(nlohmann::json& j, const BackgroundDeliverablePayload& value);
void from_json(const nlohmann::json& j, BackgroundDeliverablePayload& value);
void to_json(nlohmann::json& j, const BackgroundTextPayload& value);
void from_json(const nlohmann::json& j, BackgroundTextPayload& value);

} // namespace vesk::tasks
