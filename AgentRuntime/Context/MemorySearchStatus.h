#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::agent {

/// How complete a memory search was, as the model is told in front of its
/// evidence. No status claims a complete result.
enum class MemorySearchStatus { notSearched, noMatch, partial, unavailable, withheld };

inline constexpr std::pair<MemorySearchStatus, std::string_view> kMemorySearchStatusRaw[] = {
    {MemorySearchStatus::notSearched, "not_searched"}, {MemorySearchStatus::noMatch, "no_match"},
    {MemorySearchStatus::partial, "partial"},          {MemorySearchStatus::unavailable, "unavailable"},
    {MemorySearchStatus::withheld, "withheld"},
};
constexpr std::string_view toString(MemorySearchStatus status) { return rawCode(kMemorySearchStatusRaw, status); }

/// The status of a search that ran: `partial` with evidence, else `withheld`
/// when the policy held some back, else `unavailable` when some became
/// invalid, else `noMatch`.
MemorySearchStatus searchedMemoryStatus(bool evidence, bool withheld, bool unavailable);

/// `<memory_search status="<raw value>"/>`, with nothing after it.
std::string modelStatus(MemorySearchStatus status);

} // namespace vesk::agent
