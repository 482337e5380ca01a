#pragma once

// Operations shared by every reader and writer of Office Open XML packages.
//
// Writing side: XML escaping, part bytes with the XML declaration, and
// relationships parts. Reading side: the one XML parser (`xml`), resolution
// of relationship targets to part names, SHA-256 hashing, and the package
// check that every package from outside passes before any format-specific
// reader sees it.

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/XML/XMLEvents.h"
#include "DocumentRuntime/XML/XMLNode.h"

#include <functional>

#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents::OOXML {

using Bytes = crypto::Bytes;
using ByteView = crypto::ByteView;

/// One relationship to write. `type` is the last segment of an
/// officeDocument relationship type ("officeDocument", "worksheet",
/// "styles"); the writer puts the officeDocument relationships namespace and
/// "/" in front of it.
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
};

/// The XML declaration every generated part starts with.
inline constexpr std::string_view kXMLDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

/// Text made safe for element content and for attribute values in either
/// quote: scalars XML 1.0 does not allow are dropped (everything below
/// U+0020 but tab, line feed and carriage return, U+FFFE and U+FFFF;
/// malformed UTF-8 reads as U+FFFD), then & < > " ' become entity references. Not
/// idempotent: an existing "&amp;" is escaped again.
std::string escaped(std::string_view text);

/// The bytes of a part: the XML declaration directly followed by `xml`.
Bytes data(std::string_view xml);

/// A complete relationships part, written without whitespace between
/// elements, relationships in the order given.
Bytes relationships(const std::vector<Relationship>& relationships);

/// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string hash(ByteView bytes);

/// Runs the bounded parse of one XML part and hands its events to
/// `handler`, under the same bounds and with the same refusals as `xml`.
/// Throws DocumentError; on a throw the handler's events are to be
/// discarded.
void parse(ByteView bytes, XMLEventHandler& handler);
void parse(std::string_view text, XMLEventHandler& handler);

/// Parses one XML part into its root element. UTF-8 only, at most 16 MiB,
/// no document type or entity declarations, at most 200,000 elements, 64
/// levels of nesting and 64 attributes on one element, exactly one root.
/// Throws DocumentError.
XMLNode xml(ByteView bytes);
XMLNode xml(std::string_view text);

/// The part name that a relationship's `Target` designates, given the name
/// of the relationships part that holds it ("../media/a.png" from
/// "word/_rels/document.xml.rels" is "media/a.png"). Throws
/// DocumentError::unsafeContent ("relationship URI", "relationship
/// traversal", "relationship path") or invalidArchive ("relationship
/// location").
std::string resolve(std::string_view target, std::string_view relationshipPart);

/// Reads and checks a whole package: a bounded ZIP archive holding
/// "[Content_Types].xml" and "_rels/.rels", only XML parts (plus the one
/// embedded chart workbook of a table presentation when
/// `allowChartWorkbook`, or the numbered ones of a research presentation
/// when `allowResearchChartWorkbooks`), no macros, ActiveX, embedded
/// objects, external links, data connections, query tables, pivot caches or
/// tables, or custom UI, and only internal, unambiguous relationships whose
/// targets exist. Returns the parts unchanged. Throws DocumentError or
/// CancellationError.
///
/// Relationship types and the content of embedded workbooks are not
/// examined; callers that need either check them.
BoundedZIP::Parts package(ByteView archive, bool allowChartWorkbook = false,
                          bool allowResearchChartWorkbooks = false);

/// For an XML part the package check is about to parse (its name and
/// bytes), a handler that also receives that parse's events, or nullptr. The handler sees the part
/// only when its parse succeeds and should keep nothing of a part whose
/// parse fails.
using PartReaders = std::function<XMLEventHandler*(std::string_view partName, ByteView content)>;

/// The package check, letting a reader take what it needs of each XML part
/// from the check's own parse, so no part is parsed twice.
BoundedZIP::Parts package(ByteView archive, bool allowChartWorkbook, bool allowResearchChartWorkbooks,
                          const PartReaders& readers);

} // namespace vesk::documents::OOXML
