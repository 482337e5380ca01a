#include "TaskRuntime/Background/BackgroundArtifactStage.h"

#include "Base/Json/FieldCoding.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <utility>

namespace vesk::tasks {

bool BackgroundArtifactStageReceipt::fits(const BackgroundPreparedArtifact& artifact) const {
    return expectedByteCount == static_cast<std::int64_t>(artifact.data.size()) &&
           expectedSHA256 == artifact.sha256;
}

BackgroundPreparedArtifact::BackgroundPreparedArtifact(crypto::Bytes data, std::string fileName,
                                                       std::optional<std::string> directoryPath,
                                                       std::optional<std::string> directoryIdentity,
                                                       std::optional<BackgroundArtifactStageReceipt> stageReceipt,
                                                       bool reconcileOnly, std::optional<std::string> deliverableID)
    : data(std::move(data)),
      fileName(std::move(fileName)),
      sha256(sha256Hex(crypto::ByteView(this->data))),
      directoryPath(std::move(directoryPath)),
      directoryIdentity(std::move(directoryIdentity)),
      stageReceipt(std::move(stageReceipt)),
      reconcileOnly(reconcileOnly),
      deliverableID(std::move(deliverableID)) {}

void to_json(nlohmann::json& j, const BackgroundArtifactStageReceipt& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundArtifactStageReceipt& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks
