#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::documents {

/// The cases of DocumentError.
enum class DocumentErrorCase {
    /// A package or part whose structure is broken or inconsistent.
    invalidArchive,
    /// A well-formed feature the engine does not handle.
    unsupported,
    /// A size, count or ratio above a fixed limit.
    resourceLimit,
    /// Active content or content reaching outside the package.
    unsafeContent,
    /// A selection, plan or request that cannot be served.
    invalidSelection,
    /// A formula cell without an acceptable saved result; the detail is the
    /// cell's address.
    formulaValueUnavailable,
    /// A generated package that fails its checks, or a validation request
    /// lacking what the checks need.
    validationFailed,
};

/// The raw code of each case is its name.
inline constexpr std::pair<DocumentErrorCase, std::string_view> kDocumentErrorCaseRaw[] = {
    {DocumentErrorCase::invalidArchive, "invalidArchive"},
    {DocumentErrorCase::unsupported, "unsupported"},
    {DocumentErrorCase::resourceLimit, "resourceLimit"},
    {DocumentErrorCase::unsafeContent, "unsafeContent"},
    {DocumentErrorCase::invalidSelection, "invalidSelection"},
    {DocumentErrorCase::formulaValueUnavailable, "formulaValueUnavailable"},
    {DocumentErrorCase::validationFailed, "validationFailed"},
};

/// The case name ("invalidArchive", ...).
constexpr std::string_view toString(DocumentErrorCase errorCase) { return rawCode(kDocumentErrorCaseRaw, errorCase); }

/// The document engine's one failure type: a case and a short English detail
/// naming what was refused. `what()` and `errorDescription()` give the
/// user-facing message built from both.
///
/// Details are the engine's own fixed texts (or a cell address); the
/// message tables live only here.
class DocumentError : public vesk::CaseError<DocumentErrorCase> {
public:
    DocumentError(Case errorCase, std::string detail);

    static DocumentError invalidArchive(std::string detail) { return {Case::invalidArchive, std::move(detail)}; }
    static DocumentError unsupported(std::string detail) { return {Case::unsupported, std::move(detail)}; }
    static DocumentError resourceLimit(std::string detail) { return {Case::resourceLimit, std::move(detail)}; }
    static DocumentError unsafeContent(std::string detail) { return {Case::unsafeContent, std::move(detail)}; }
    static DocumentError invalidSelection(std::string detail) { return {Case::invalidSelection, std::move(detail)}; }
    static DocumentError formulaValueUnavailable(std::string address) {
        return {Case::formulaValueUnavailable, std::move(address)};
    }
    static DocumentError validationFailed(std::string detail) { return {Case::validationFailed, std::move(detail)}; }

    const std::string& detail() const noexcept { return detail_; }

    /// The message: the case's fixed text and the detail, as it is (not
    /// trimmed, escaped or cut). Never empty.
    const std::string& errorDescription() const noexcept { return description_; }

    /// Same case and equal details (canonical equivalence).
    friend bool operator==(const DocumentError& a, const DocumentError& b);

private:
    std::string detail_;
    std::string description_;
};

} // namespace vesk::documents
