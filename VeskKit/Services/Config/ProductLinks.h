#pragma once

#include <string>
#include <string_view>

namespace vesk::kit {

/// The product's web pages and support address. The addresses are settings
/// of the build; this build ships reserved placeholder names (".invalid"
/// never resolves) until real ones are configured here.
namespace ProductLinks {

/// The website's root address; the pages below extend it with their paths.
inline constexpr std::string_view kWebsite = "https://tavren.invalid";
inline constexpr std::string_view kTerms = "https://tavren.invalid/terms";
inline constexpr std::string_view kPrivacy = "https://tavren.invalid/privacy";
inline constexpr std::string_view kHelp = "https://tavren.invalid/help";
inline constexpr std::string_view kSupportEmail = "support@tavren.invalid";

/// A mail URL to the support address with the subject "Ask Tavren support"
/// and a body of two line breaks, "---", then "Ask Tavren <version>
/// (<build>)" and the running system's line (`systemVersionLine()`), each on
/// its own line. Subject and body are percent-encoded.
std::string supportMailto(std::string_view version, std::string_view build);

/// As above with the system line given.
std::string supportMailto(std::string_view version, std::string_view build, std::string_view systemLine);

/// The running operating system and its version: "<PRETTY_NAME of
/// os-release>, Linux <kernel release>", or "Linux <kernel release>" when the
/// distribution does not name itself.
std::string systemVersionLine();

/// The same from the text of an os-release file (empty when there is none)
/// and a kernel release (empty when unknown, leaving "Linux" alone).
std::string systemVersionLine(std::string_view osRelease, std::string_view kernelRelease);

} // namespace ProductLinks

} // namespace vesk::kit
