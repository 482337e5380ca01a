#pragma once

// Small pieces the research writers and verifiers share: element search in
// a parsed part, text of part bytes, inline-string cells and the exact
// comparison of part maps.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/XML/XMLNode.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents::researchpackage {

/// Every element below `node` (itself excluded) whose local name is `name`,
/// depth first in document order.
std::vector<const XMLNode*> descendants(const XMLNode& node, std::string_view name);

/// The bytes as text, ill-formed UTF-8 read as U+FFFD.
std::string text(crypto::ByteView bytes);

/// An inline-string cell: `<c r="A1"[ s="1"] t="inlineStr"><is><t
/// xml:space="preserve">…</t></is></c>`, the text cleaned and escaped.
/// `style` is left out when negative.
std::string inlineStringCell(std::string_view address, std::string_view value, int style = -1);

/// The part names of a map, in order.
std::set<std::string> names(const BoundedZIP::Parts& parts);

} // namespace vesk::documents::researchpackage
