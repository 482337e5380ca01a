#pragma once

#include "Base/Json/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The metadata of a conversation message (`AgentMessage::meta`): the text of
/// one JSON object in which several parts of the system keep entries, each
/// under keys of its own (the cloud-content provenance, accepted-request
/// records, the turn's input origin, presentation artifacts ...).
///
/// Every writer serialises the whole object compactly with its keys sorted
/// (at every level) and keeps the entries of the others. Text that is absent,
/// not JSON or not a JSON object counts as an empty object, as it does for
/// every other reader and writer of record metadata.
struct MessageMetadata {
    MessageMetadata() = delete;

    /// The object the metadata holds (an empty object for absent, malformed
    /// or non-object text).
    static json::Value object(const std::optional<std::string>& meta);

    /// The entry under `key`, or nothing when the metadata holds none.
    static std::optional<json::Value> entry(const std::optional<std::string>& meta, std::string_view key);

    /// The metadata with `key` set to `value` and every other entry kept,
    /// serialised with sorted keys. Throws json::JsonError when `value` holds
    /// a number the writer refuses (NaN, infinity).
    static std::string settingEntry(const std::optional<std::string>& meta, std::string_view key,
                                    const json::Value& value);

    /// `object` as metadata text: compact, keys sorted at every level.
    static std::string text(const json::Value& object);
};

} // namespace vesk::kit
