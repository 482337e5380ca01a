#include "AppKnowledge/Lookup/AppKnowledgeLookup.h"

#include "AppKnowledge/Lookup/AppKnowledgeRanking.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::appknowledge {

namespace {

struct Layer {
    std::string_view label;
    const std::optional<AppKnowledgeFile>& file;
    std::int64_t queryLimit;
};

/// The answer being built within its byte budget.
class Output {
public:
    explicit Output(std::int64_t budget) : budget_(static_cast<std::size_t>(budget)), text_(AppKnowledgeLookup::kAdvisoryLine) {}

    /// Appends "\n\n" + `entry` when the result stays within the budget.
    bool append(std::string_view entry) {
        if (text_.size() + 2 + entry.size() > budget_) return false;
        text_ += "\n\n";
        text_ += entry;
        return true;
    }
    std::string take() { return std::move(text_); }

private:
    std::size_t budget_;
    std::string text_;
};

std::string entry(std::string_view label, const AppKnowledgeSection& section, bool fullDetail) {
    return std::string(label) + "\n" + (fullDetail ? section.rendered() : section.plannerRendered());
}

bool isQuarantined(const AppKnowledgeSection& section, const std::set<std::string>& quarantined) {
    return quarantined.count(text::lowercased(section.name)) > 0;
}

std::vector<AppKnowledgeSection> withoutQuarantined(const AppKnowledgeFile& file, const std::set<std::string>& quarantined) {
    std::vector<AppKnowledgeSection> kept;
    for (const AppKnowledgeSection& section : file.sections) {
        if (!isQuarantined(section, quarantined)) kept.push_back(section);
    }
    return kept;
}

} // namespace

std::string AppKnowledgeLookup::render(const std::optional<AppKnowledgeFile>& atlas,
                                       const std::optional<AppKnowledgeFile>& playbook,
                                       const std::optional<std::string>& section,
                                       const std::optional<std::string>& query, bool fullDetail,
                                       const std::set<std::string>& quarantined, std::int64_t maximumBytes) {
    if (maximumBytes < kMinimumBytes) return {};
    if (!atlas && !playbook) return std::string(kNoFiles);
    Output output(std::min(maximumBytes, fullDetail ? kFullDetailBytes : kSummaryBytes));
    const std::array<Layer, 2> layers = {Layer{kAtlasLabel, atlas, 2}, Layer{kPlaybookLabel, playbook, 1}};

    if (section) {
        for (const Layer& layer : layers) {
            if (!layer.file) continue;
            const std::optional<AppKnowledgeSection> found = layer.file->section(*section);
            if (!found) continue;
            if (isQuarantined(*found, quarantined)) return std::string(kSectionQuarantined);
            if (!output.append(entry(layer.label, *found, fullDetail))) return std::string(kSectionTooLarge);
            return output.take();
        }
        return std::string(kSectionNotFound);
    }

    if (query) {
        bool appended = false;
        for (const Layer& layer : layers) {
            if (!layer.file) continue;
            for (const AppKnowledgeSection& ranked :
                 bestKnowledgeSections(withoutQuarantined(*layer.file, quarantined), *query, layer.queryLimit)) {
                appended = output.append(entry(layer.label, ranked, fullDetail)) || appended;
            }
        }
        return appended ? output.take() : std::string(kQueryFoundNothing);
    }

    for (const Layer& layer : layers) {
        if (!layer.file) continue;
        output.append(std::string(layer.label) + " \u2014 " + text::prefix(layer.file->appName, 100));
        for (const AppKnowledgeSection& item : layer.file->sections) {
            if (isQuarantined(item, quarantined)) continue;
            if (!output.append("\u2022 " + item.name)) return output.take();
        }
    }
    return output.take();
}

bool AppKnowledgePrompt::append(const std::optional<std::string>& part) {
    if (!part || part->empty()) return false;
    std::int64_t room = characterBudget;
    if (!parts.empty()) room = characterBudget - static_cast<std::int64_t>(text::characterCount(text())) - 2;
    if (room < static_cast<std::int64_t>(text::characterCount(*part))) return false;
    parts.push_back(*part);
    return true;
}

std::string AppKnowledgePrompt::text() const {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += "\n\n";
        joined += parts[i];
    }
    return joined;
}

} // namespace vesk::appknowledge
