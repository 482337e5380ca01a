#include "VeskKit/Records/TaskState.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk::kit {

namespace {

constexpr std::pair<TaskStatus, std::string_view> kTaskStatusRaw[] = {
    {TaskStatus::open, "open"},
    {TaskStatus::completed, "completed"},
};
constexpr json::EnumTable<TaskStatus> kTaskStatusTable{kTaskStatusCoder.typeName, kTaskStatusRaw};

std::optional<TaskState> decoded(const std::optional<std::string>& metadata) {
    if (!metadata) return std::nullopt;
    try {
        return json::decode<TaskState>(json::parse(*metadata));
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

bool isLetterMarkOrNumber(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

std::string_view toString(TaskStatus status) { return kTaskStatusTable.toString(status); }
std::optional<TaskStatus> taskStatusFromString(std::string_view raw) { return kTaskStatusTable.fromString(raw); }

void to_json(nlohmann::json& j, TaskStatus status) { j = json::encodeEnum(status, kTaskStatusTable); }
void from_json(const nlohmann::json& j, TaskStatus& status) { status = json::decodeEnum(j, kTaskStatusTable); }

void to_json(nlohmann::json& j, const TaskState& state) { json::encodeFields(j, state); }
void to_json(nlohmann::ordered_json& j, const TaskState& state) { json::encodeFields(j, state); }
void from_json(const nlohmann::json& j, TaskState& state) { json::decodeFields(j, state); }

TaskState TaskState::decode(const std::optional<std::string>& metadata) {
    return decoded(metadata).value_or(openDefault());
}

bool TaskState::isManagedMetadata(const std::optional<std::string>& metadata) {
    return decoded(metadata).has_value();
}

std::optional<std::string> TaskState::encodedMetadata() const {
    try {
        nlohmann::json j;
        to_json(j, *this);
        return json::write(j);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

TaskState taskState(const Card& card) { return TaskState::decode(card.meta); }

void applyTaskState(Card& card, const TaskState& state) {
    const std::optional<CloudContentProvenance> provenance = CloudContentProvenance::recorded(card.meta);
    card.meta = state.encodedMetadata();
    if (provenance) card.meta = provenance->embedded(card.meta);
}

namespace TaskTitleKey {

std::string normalize(std::string_view title) { return normalize(title, icu::Locale::getDefault().getName()); }

std::string normalize(std::string_view title, std::string_view locale) {
    const std::string folded = text::folding(
        title, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive, locale);
    std::string replaced;
    replaced.reserve(folded.size());
    for (std::size_t i = 0; i < folded.size();) {
        const text::DecodedScalar d = text::decodeScalar(folded, i);
        if (isLetterMarkOrNumber(d.scalar)) {
            replaced.append(folded, i, d.length);
        } else {
            replaced.push_back(' ');
        }
        i += d.length;
    }
    const std::string lowered = text::lowercased(replaced);

    std::vector<std::string_view> words;
    std::string_view rest = lowered;
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        words.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    std::vector<std::string_view> kept;
    std::copy_if(words.begin(), words.end(), std::back_inserter(kept), [](std::string_view word) {
        return std::find(kConnectiveWords.begin(), kConnectiveWords.end(), word) == kConnectiveWords.end();
    });
    const std::vector<std::string_view>& chosen = kept.empty() ? words : kept;

    std::string key;
    for (std::string_view word : chosen) {
        if (!key.empty()) key.push_back(' ');
        key.append(word);
    }
    return key;
}

} // namespace TaskTitleKey

} // namespace vesk::kit
