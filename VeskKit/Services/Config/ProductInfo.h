#pragma once

#include <string_view>

namespace vesk::kit {

/// The product's names and the maker's bundle identifier prefix.
namespace ProductInfo {

/// The display name: main window, onboarding, acknowledgements, build label.
inline constexpr std::string_view kName = "Ask Tavren";
/// The short name used in settings texts.
inline constexpr std::string_view kShortName = "Tavren";
/// The maker's bundle identifier prefix. Capture never records the maker's
/// own apps: an identifier equal to it, or beginning with it and ".",
/// compared lower-cased.
inline constexpr std::string_view kBundleIdPrefix = "com.orvane";
/// The data root's name inside Application Support.
inline constexpr std::string_view kDataDirectoryName = "Orvane";

} // namespace ProductInfo

} // namespace vesk::kit
