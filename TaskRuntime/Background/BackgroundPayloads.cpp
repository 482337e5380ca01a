#include "TaskRuntime/Background/BackgroundPayloads.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "TaskRuntime/Digests/TaskDigests.h"

namespace vesk::tasks {

BackgroundDatasetRecord BackgroundDatasetRecord::forSlot(const UUID& taskID, const UUID& slotID, std::string title,
                                                         std::optional<std::string> canonicalJSON,
                                                         std::optional<std::vector<std::string>> sourceIDs) {
    return {taskID.uuidString() + "-dataset-" + slotID.uuidString(), std::move(title), std::move(canonicalJSON),
            std::move(sourceIDs)};
}

std::string BackgroundDeliverablePayload::sha256() const { return sha256Hex(json); }

std::string BackgroundTextPayload::encoded() const {
    return json::write(json::Value(*this), json::WriteOptions::canonical());
}

void to_json(nlohmann::json& j, const BackgroundDatasetRecord& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundDatasetRecord& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const BackgroundDeliverablePayload& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundDeliverablePayload& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const BackgroundTextPayload& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundTextPayload& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks
