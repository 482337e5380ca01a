#pragma once

// The language of the user-facing texts of a turn. Only the two languages
// stand here so far; telling them apart in a text comes with the turn
// policies.

namespace vesk::agent {

enum class GuidanceLanguage { english, norwegian };

} // namespace vesk::agent
