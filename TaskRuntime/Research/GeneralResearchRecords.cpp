#include "TaskRuntime/Research/GeneralResearchRecords.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/TextEquality.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <algorithm>
#include <functional>

namespace vesk::tasks {

namespace {

using Phase = GeneralResearchPagePhase;

constexpr std::pair<Phase, std::string_view> kPhaseRaw[] = {
    {Phase::reserved, "reserved"},
    {Phase::available, "available"},
    {Phase::unavailable, "unavailable"},
};
constexpr json::EnumTable<Phase> kPhaseTable{"GeneralResearchPagePhase", kPhaseRaw};

} // namespace

bool GeneralResearchCell::operator==(const GeneralResearchCell& other) const {
    return text::textEqual(subject, other.subject) && text::textEqual(criterion, other.criterion);
}

std::vector<GeneralResearchCell> sortedCells(const GeneralResearchCellSet& cells) {
    std::vector<std::pair<std::pair<std::string, std::string>, const GeneralResearchCell*>> keyed;
    keyed.reserve(cells.size());
    for (const auto& cell : cells) {
        keyed.push_back({{text::normalized(cell.subject), text::normalized(cell.criterion)}, &cell});
    }
    // UTF-8 byte order is the order of scalar values.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GeneralResearchCell> out;
    out.reserve(keyed.size());
    for (const auto& [key, cell] : keyed) out.push_back(*cell);
    return out;
}

json::Value CellsByURLCoder::toJson(const GeneralResearchCellsByURL& value) const {
    json::Value out = json::Value::object();
    for (const auto& [url, cells] : value) out[url] = cells;
    return out;
}

GeneralResearchCellsByURL CellsByURLCoder::fromJson(const json::Value& value) const {
    GeneralResearchCellsByURL out;
    for (const auto& [url, cells] : json::expectObject(value).items()) {
        out[url] = json::scoped(url, [&] { return json::decodeList<GeneralResearchCell>(cells); });
    }
    return out;
}

GeneralResearchCellSet GeneralResearchBrief::cells() const {
    GeneralResearchCellSet out;
    for (const auto& subject : subjects) {
        for (const auto& criterion : criteria) out.insert({subject, criterion});
    }
    return out;
}

GeneralResearchSource GeneralResearchSource::make(UUID id, UUID taskID, UUID stepID, std::string requestedURL,
                                                  std::string finalURL, std::string title, std::string excerpt,
                                                  Date fetchedAt, std::vector<GeneralResearchCell> candidateCells) {
    std::string digest = sha256Hex(excerpt);
    return {id,
            taskID,
            stepID,
            std::move(requestedURL),
            std::move(finalURL),
            std::move(title),
            std::move(excerpt),
            std::move(digest),
            fetchedAt,
            std::move(candidateCells)};
}

bool GeneralResearchSource::hasIntactExcerpt() const { return sha256Hex(excerpt) == excerptSHA256; }

bool GeneralResearchSource::operator==(const GeneralResearchSource& other) const {
    return id == other.id && taskID == other.taskID && stepID == other.stepID &&
           text::textEqual(requestedURL, other.requestedURL) && text::textEqual(finalURL, other.finalURL) &&
           text::textEqual(title, other.title) && text::textEqual(excerpt, other.excerpt) &&
           text::textEqual(excerptSHA256, other.excerptSHA256) && fetchedAt == other.fetchedAt &&
           candidateCells == other.candidateCells;
}

std::string_view toString(GeneralResearchPagePhase phase) { return kPhaseTable.toString(phase); }

std::optional<GeneralResearchPagePhase> researchPagePhaseFromString(std::string_view text) {
    return kPhaseTable.fromString(text);
}

GeneralResearchCellSet GeneralResearchProgress::missingCandidateCells() const {
    GeneralResearchCellSet out;
    for (const auto& cell : brief.cells()) {
        if (!candidateCoveredCells.contains(cell)) out.insert(cell);
    }
    return out;
}

void to_json(nlohmann::json& j, const GeneralResearchCell& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralResearchCell& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const GeneralResearchOriginScope& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralResearchOriginScope& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const GeneralResearchBrief& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralResearchBrief& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const GeneralResearchSource& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, GeneralResearchSource& value) { json::decodeFields(j, value); }

} // namespace vesk::tasks

std::size_t std::hash<vesk::tasks::GeneralResearchCell>::operator()(
    const vesk::tasks::GeneralResearchCell& cell) const {
    const std::size_t subject = std::hash<std::string>{}(vesk::text::normalized(cell.subject));
    const std::size_t criterion = std::hash<std::string>{}(vesk::text::normalized(cell.criterion));
    return subject * 31 + criterion;
}
