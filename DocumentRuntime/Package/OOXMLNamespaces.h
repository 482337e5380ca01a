#pragma once

// The ECMA-376 Transitional namespace URIs that the engine writes and checks.

#include <string_view>

namespace vesk::documents::OOXMLNamespaces {

inline constexpr std::string_view kWordprocessingML = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kDrawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kPresentationML = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kDrawingMLChart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kSpreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
/// The officeDocument relationships namespace: relationship-id attributes
/// (r:id) and, followed by "/" and a type word, the relationship types.
inline constexpr std::string_view kOfficeDocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
/// The namespace of relationships parts (_rels/*.rels).
inline constexpr std::string_view kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
/// The namespace of "[Content_Types].xml".
inline constexpr std::string_view kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";

} // namespace vesk::documents::OOXMLNamespaces
