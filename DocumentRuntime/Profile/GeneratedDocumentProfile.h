#pragma once

// The closed vocabulary of every Office document the engine writes: the
// element names its own writers use and the namespace bindings they
// declare. Each generated package is checked against it before it is handed
// over, so nothing executable, external or simply unexpected reaches a
// delivered file even if a writer changes or is fed unusual content.

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/XML/XMLNode.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vesk::documents::GeneratedDocumentProfile {

/// The profile's name as validation records carry it.
inline constexpr std::string_view kIdentifier = "tavren-ooxml-profile-1";

/// The allowed qualified element names (prefix included, case-sensitive).
const std::unordered_set<std::string>& allowedElements();

/// The allowed prefixed namespace declarations: attribute name ("xmlns:w")
/// to the one URI it may carry.
const std::map<std::string, std::string, std::less<>>& namespaces();

/// Checks every XML part (name ending in ".xml" or ".rels") of a package;
/// other parts, such as an embedded chart workbook, are skipped. Parse
/// failures of OOXML::xml pass through; the first part that breaks the
/// profile throws DocumentError::validationFailed.
void validate(const BoundedZIP::Parts& parts);

/// Checks `node` and its subtree, parent before children: every element
/// name allowed ("unexpected executable or unsupported document element"),
/// every "xmlns:" declaration one of `namespaces()` with its exact URI
/// ("unexpected document namespace"), and a default namespace only
/// SpreadsheetML, package relationships or content types ("unexpected
/// default namespace"), and the nesting the writers use ("unexpected
/// document element nesting"): an element that carries text (local name
/// t, v, f or formatCode) holds no element, and a table (local name tbl)
/// never lies inside another table. Readers of a checked tree may then
/// gather each text once: no text is reachable from two cells or points.
void check(const XMLNode& node);

} // namespace vesk::documents::GeneratedDocumentProfile
