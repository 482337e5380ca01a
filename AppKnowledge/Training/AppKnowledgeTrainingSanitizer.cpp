#include "AppKnowledge/Training/AppKnowledgeTrainingSanitizer.h"

#include "AppKnowledge/Lint/AppKnowledgeLint.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

namespace vesk::appknowledge {

namespace {

const Regex& longDigitPattern() {
    static const Regex kPattern(R"(\d{7,})");
    return kPattern;
}

const Regex& uuidPattern() {
    static const Regex kPattern(R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F-]{27,}\b)");
    return kPattern;
}

const Regex& secretPattern() {
    static const Regex kPattern(R"((?i)\b(?:bearer|api[_ -]?key|access[_ -]?token)\s*[:=]\s*\S+)");
    return kPattern;
}

bool hasControlOrFormatCharacter(std::string_view label) {
    for (std::size_t i = 0; i < label.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(label, i);
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(decoded.scalar));
        if ((mask & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0) return true;
        i += decoded.length;
    }
    return false;
}

/// The label's white-space runs (line breaks included) made single spaces,
/// trimmed.
std::string normalizedLabel(std::string_view label) {
    std::string out;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < label.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(label, i);
        if (text::isWhitespaceOrNewline(decoded.scalar)) {
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace) out += ' ';
            pendingSpace = false;
            text::appendUTF8(out, decoded.scalar);
        }
        i += decoded.length;
    }
    return out;
}

} // namespace

const std::set<std::string, std::less<>>& AppKnowledgeTrainingSanitizer::allowedRoles() {
    static const std::set<std::string, std::less<>> kRoles = {
        "AXButton",      "AXCheckBox",  "AXComboBox",    "AXDisclosureTriangle", "AXLink",  "AXMenuBarItem",
        "AXMenuItem",    "AXPopUpButton", "AXRadioButton", "AXRow",              "AXSearchField", "AXSlider",
        "AXStepper",     "AXTab",       "AXTextArea",    "AXTextField",
    };
    return kRoles;
}

std::string AppKnowledgeTrainingSanitizer::targetKey(std::string_view role, std::string_view label) {
    return text::lowercased(role) + "|" + text::lowercased(label);
}

bool AppKnowledgeTrainingSanitizer::isSafeLabel(std::string_view label, const std::vector<std::string>& personalNames) {
    if (text::characterCount(label) > kMaximumLabelCharacters) return false;
    if (label.find('\n') != std::string_view::npos || label.find('\r') != std::string_view::npos) return false;
    if (hasControlOrFormatCharacter(label)) return false;
    if (longDigitPattern().search(label) || uuidPattern().search(label) || secretPattern().search(label)) return false;
    return AppKnowledgeLint::check(label, personalNames).isAllowed();
}

AppKnowledgeTrainingSanitizationResult
AppKnowledgeTrainingSanitizer::sanitize(const std::vector<AppKnowledgeTrainingAXTargetInput>& inputs,
                                        const std::vector<std::string>& personalNames) {
    AppKnowledgeTrainingSanitizationResult result;
    std::set<std::string> seen;
    auto drop = [&](AppKnowledgeTrainingDropReason reason) { result.summary.droppedCounts[reason] += 1; };
    for (const AppKnowledgeTrainingAXTargetInput& input : inputs) {
        if (result.targets.size() >= kMaximumTargetsPerCheckpoint) {
            drop(AppKnowledgeTrainingDropReason::overLimit);
            continue;
        }
        const std::string role = text::trimmingWhitespaceAndNewlines(input.role);
        if (!allowedRoles().contains(role)) {
            drop(AppKnowledgeTrainingDropReason::unsupportedRole);
            continue;
        }
        const std::string label = input.label ? normalizedLabel(*input.label) : std::string();
        if (label.empty()) {
            drop(AppKnowledgeTrainingDropReason::missingLabel);
            continue;
        }
        if (!isSafeLabel(label, personalNames)) {
            drop(AppKnowledgeTrainingDropReason::unsafeLabel);
            continue;
        }
        if (!seen.insert(targetKey(role, label)).second) {
            drop(AppKnowledgeTrainingDropReason::duplicate);
            continue;
        }
        result.targets.push_back({role, label, input.isEnabled});
    }
    result.summary.acceptedCount = static_cast<std::int64_t>(result.targets.size());
    return result;
}

std::optional<AppKnowledgeTrainingAXTarget>
AppKnowledgeTrainingSanitizer::sanitizeSingle(const AppKnowledgeTrainingAXTargetInput& input,
                                              const std::vector<std::string>& personalNames) {
    AppKnowledgeTrainingSanitizationResult result = sanitize({input}, personalNames);
    if (result.targets.empty()) return std::nullopt;
    return result.targets.front();
}

} // namespace vesk::appknowledge
