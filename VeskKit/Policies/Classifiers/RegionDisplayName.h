#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The display name of a region (ISO 3166-1 alpha-2 code such as "NO") in the
/// given locale ("nb_NO", "en_US"), from ICU's locale data, or nothing when
/// the data has no name for it (ICU would otherwise echo the code back).
/// Thread-safe.
std::optional<std::string> regionDisplayName(std::string_view alpha2Code, std::string_view localeIdentifier);

} // namespace vesk::kit
