#pragma once

#include "Base/Time/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::appknowledge {

/// The internet date-time text of `date` in UTC with whole seconds and the
/// zone designator Z ("2025-03-01T09:30:00Z"); a fraction of a second is
/// dropped (the time is rounded down to its second).
std::string iso8601(Date date);

/// The date that `text` names in exactly the form `iso8601` writes; nothing
/// for any other form (a bare date, a fraction, an offset, out-of-range
/// fields).
std::optional<Date> parseIso8601(std::string_view text);

} // namespace vesk::appknowledge
