#pragma once

#include "AppKnowledge/Playbook/AppKnowledgeFile.h"
#include "Base/Core/Error.h"

#include <string_view>
#include <utility>

namespace vesk::appknowledge {

/// Why a knowledge file does not parse.
enum class AppKnowledgeParseErrorCase { missingFrontmatter, missingBundleIds };

inline constexpr std::pair<AppKnowledgeParseErrorCase, std::string_view> kAppKnowledgeParseErrorCaseRaw[] = {
    {AppKnowledgeParseErrorCase::missingFrontmatter, "missing_frontmatter"},
    {AppKnowledgeParseErrorCase::missingBundleIds, "missing_bundle_ids"},
};

constexpr std::string_view toString(AppKnowledgeParseErrorCase errorCase) {
    return rawCode(kAppKnowledgeParseErrorCaseRaw, errorCase);
}

/// A knowledge file without its front matter block, or whose front matter
/// names neither an application nor a website. `what()` is the case's name
/// ("missingFrontmatter"), which is what the store logs.
class AppKnowledgeParseError : public CaseError<AppKnowledgeParseErrorCase> {
public:
    explicit AppKnowledgeParseError(Case errorCase);
};

/// The lenient reader of knowledge files (and of personal-skill documents,
/// which share the format). It takes the keys it knows from the front
/// matter, ignores everything else, and fails only on a missing front matter
/// block or one naming no application and no website.
///
/// Lines are split at line feeds only: a carriage return stays part of its
/// line, so a file with CRLF line ends has no front matter.
struct AppKnowledgeParser {
    AppKnowledgeParser() = delete;
    using ParseError = AppKnowledgeParseError;

    /// Parses the whole file text. Any bytes are accepted as input (this is
    /// outside input: shipped packs, files on disk); ill-formed UTF-8 is read
    /// as it comes. Throws AppKnowledgeParseError and nothing else.
    static AppKnowledgeFile parse(std::string_view text);
};

} // namespace vesk::appknowledge
