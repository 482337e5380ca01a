#include "TaskRuntime/Authority/GeneralTaskStepProposal.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "TaskRuntime/Digests/TaskDigests.h"

namespace vesk::tasks {

void to_json(nlohmann::json& j, const GeneralTaskStepProposal::CanonicalRecord& value) {
    json::encodeFields(j, value);
}

GeneralTaskStepProposal::CanonicalRecord GeneralTaskStepProposal::canonicalRecord() const {
    // A std::set of UUIDs iterates in byte order, which is the order of
    // their upper-case texts.
    return {taskID,
            runID,
            stepID,
            effectID,
            capabilityID,
            capabilityVersion,
            operation,
            {resourceIDs.begin(), resourceIDs.end()},
            {sourceIDs.begin(), sourceIDs.end()},
            sink,
            payloadSHA256,
            previewSHA256,
            estimatedCostUnits};
}

std::string GeneralTaskStepProposal::canonicalData() const { return canonicalJSON(json::Value(canonicalRecord())); }

std::string GeneralTaskStepProposal::canonicalSHA256() const { return sha256Hex(canonicalData()); }

} // namespace vesk::tasks
