#pragma once

#include "Base/Time/Date.h"

#include <string>

namespace vesk::agent {

/// Dates as the user's locale shows them, in the user's time zone (ICU's
/// default locale and zone).
struct LocaleDateText {
    /// The shortened time style, no date ("14:05").
    static std::string shortTime(Date date);
    /// The abbreviated date style, no time ("18 Dec 2026").
    static std::string abbreviatedDate(Date date);
    /// The abbreviated date style with the shortened time style.
    static std::string abbreviatedDateShortTime(Date date);
};

} // namespace vesk::agent
