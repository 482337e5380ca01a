#pragma once

// The Word writer: one frozen table and a title as a minimal
// WordprocessingML package of three parts, written from fixed templates.

#include "Base/Crypto/Bytes.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::documents::DocumentAuthor {

/// The package bytes. Needs at least one column (the engine's input check
/// guarantees it). Throws only what BoundedZIP::write throws.
crypto::Bytes docx(const SourceTable& table, std::string_view title);

/// One table row: every cell `width` twentieths of a point wide; the header
/// row repeats on each page and is bold on a grey fill.
std::string wordRow(const std::vector<std::string>& cells, int width, bool header);

/// The content-types part: the rels and xml defaults, the xlsx default when
/// `embeddedWorkbook`, then one override per (part name, content type) pair,
/// written unescaped in the order given.
crypto::Bytes contentTypes(const std::vector<std::pair<std::string, std::string>>& overrides, bool embeddedWorkbook);

} // namespace vesk::documents::DocumentAuthor
