#include "TaskRuntime/Background/BackgroundSourceSnapshot.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::tasks {

namespace {

using Coverage = BackgroundSourceSnapshot::Coverage;

constexpr std::pair<Coverage, std::string_view> kCoverageRaw[] = {
    {Coverage::visibleExcerpt, "visibleExcerpt"},
    {Coverage::truncatedVisibleExcerpt, "truncatedVisibleExcerpt"},
    {Coverage::unobserved, "unobserved"},
};
constexpr json::EnumTable<Coverage> kCoverageTable{"Coverage", kCoverageRaw};

} // namespace

std::string_view toString(Coverage coverage) { return kCoverageTable.toString(coverage); }

void to_json(nlohmann::json& j, const Coverage& value) { j = json::encodeEnum(value, kCoverageTable); }
void from_json(const nlohmann::json& j, Coverage& value) { value = json::decodeEnum(j, kCoverageTable); }

void to_json(nlohmann::json& j, const BackgroundSourceSnapshot& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, BackgroundSourceSnapshot& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks
