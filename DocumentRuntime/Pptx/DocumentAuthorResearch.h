#pragma once

// The research presentation deck: one slide per presentation slide, laid
// out by the research slide layouts, editable native charts bound to
// embedded workbooks for slides that chart a dataset, and each slide's
// sources written into the slide's name. It reuses the master, layout,
// theme, presentation part and content types of the table deck. Every
// function is pure.

#include "Base/Crypto/Bytes.h"
#include "DocumentRuntime/Research/ResearchPresentation.h"
#include "DocumentRuntime/Research/ResearchSourceScope.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vesk::documents::DocumentAuthor {

/// The package bytes of a research deck. The renderer version selects the
/// design and the chart binding: 1 legacy slides, 2 styled slides, 3 charts
/// of the one dataset by `chartIndex`, 4 charts of the canonical datasets
/// by `chartReference`. Throws DocumentError: unsupported for another
/// version or a deck form the version does not take, validationFailed for a
/// chart slide without its binding or a slide over its layout limits, and
/// the errors of the bindings, calculations, chart workbooks and ZIP write.
crypto::Bytes pptx(const ResearchPresentation& presentation, int rendererVersion,
                   const std::optional<ResearchSourceScope>& sourceScope);

/// The styled text slide of versions 2 to 4: the cover at index 0, a
/// content slide with bulleted points otherwise.
std::string researchSlide(const ResearchPresentation::Slide& slide, std::size_t index,
                          const ResearchPresentation& presentation);

/// The styled chart slide: heading, one insight and the chart frame bound
/// as "rId2".
std::string researchChartSlide(const ResearchPresentation::Slide& slide, std::size_t index,
                               const ResearchPresentation& presentation);

/// The plain white slide of version 1.
std::string legacyResearchSlide(const ResearchPresentation::Slide& slide, std::size_t index,
                                const ResearchPresentation& presentation);

} // namespace vesk::documents::DocumentAuthor
