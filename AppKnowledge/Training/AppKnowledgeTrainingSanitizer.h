#pragma once

#include "AppKnowledge/Training/AppKnowledgeTrainingRecords.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::appknowledge {

/// Decides which observed accessibility elements may become stored targets
/// of a walkthrough checkpoint: elements of a fixed set of interactive roles
/// whose normalised label is short, one line, free of control and format
/// characters and of personal or secret-looking content; duplicates dropped,
/// at most 60 accepted. An element survives whole or is dropped (with its
/// reason counted); nothing is rewritten beyond trimming and white-space
/// normalisation. Pure functions; safe from any thread.
struct AppKnowledgeTrainingSanitizer {
    AppKnowledgeTrainingSanitizer() = delete;

    static constexpr std::size_t kMaximumTargetsPerCheckpoint = 60;
    static constexpr std::size_t kMaximumLabelCharacters = 100;

    /// The 16 roles that may become targets (compared exactly).
    static const std::set<std::string, std::less<>>& allowedRoles();

    /// The accepted targets in input order and the summary of what was
    /// dropped and why. Never fails.
    static AppKnowledgeTrainingSanitizationResult sanitize(const std::vector<AppKnowledgeTrainingAXTargetInput>& inputs,
                                                           const std::vector<std::string>& personalNames);
    /// The target `sanitize` accepts from the list of `input` alone.
    static std::optional<AppKnowledgeTrainingAXTarget> sanitizeSingle(const AppKnowledgeTrainingAXTargetInput& input,
                                                                      const std::vector<std::string>& personalNames);
    /// Whether a (normalised) label may be stored.
    static bool isSafeLabel(std::string_view label, const std::vector<std::string>& personalNames);

    /// The role lower-cased, "|", the label lower-cased: two targets with
    /// equal keys name the same control.
    static std::string targetKey(std::string_view role, std::string_view label);
};

} // namespace vesk::appknowledge
