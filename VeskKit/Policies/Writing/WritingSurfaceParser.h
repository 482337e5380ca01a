#pragma once

#include "Base/Time/Date.h"
#include "VeskKit/Policies/Writing/VisibleWritingObservation.h"
#include "VeskKit/Policies/Writing/WritingAXNode.h"
#include "VeskKit/Policies/Writing/WritingSurface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// Recognises the message a user is writing, or the one they are about to
/// reply to, in one window of a mail or messaging app, from the window's
/// accessibility elements. Pure functions without state; safe from any
/// thread. Bundle identifiers, roles and markers compare exactly; labels are
/// compared lower-cased.
class WritingSurfaceParser {
public:
    WritingSurfaceParser() = delete;

    /// The observation of one read of a window, or nothing when the window is
    /// no writing surface or the reading is ambiguous: no channel for the app
    /// and page; more than one sending-account address; more than one
    /// non-empty subject; more than one compose-body candidate; no
    /// recipients; or no compose field, no single Reply button and no sent
    /// message.
    ///
    /// `nodes` come in the order the reader visited them (breadth first from
    /// the window); every "first matching node" rule follows that order.
    /// `windowTitle` is empty when the window has none; `url` is the page
    /// address when the app is a browser. The surface's `focusedElementID`
    /// is left absent for the reader to fill in.
    static std::optional<VisibleWritingObservation> parse(std::int32_t processID, std::string_view bundleID,
                                                           std::string_view windowID, std::string_view windowTitle,
                                                           const std::optional<std::string>& url,
                                                           const std::vector<WritingAXNode>& nodes, Date now,
                                                           std::uint32_t hardwareKeyCount);

    /// `email` for the native mail app, the third-party desktop mail client and
    /// pages on the webmail hosts (the host compared exactly after
    /// lower-casing: no subdomains); `messages` for the native messages app
    /// (both of its identifiers); nothing otherwise, also for an address that
    /// does not parse or has no host.
    static std::optional<WritingSurface::Channel> channel(std::string_view bundleID,
                                                          const std::optional<std::string>& url);

    /// Every e-mail address and international phone number (a "+", a digit,
    /// at least nine characters, ending in a digit) in the text, matched
    /// case-insensitively, normalised with `normalizeHandle`, without
    /// duplicates, in ascending code-point order (phone handles first).
    static std::vector<std::string> addresses(std::string_view text);

    /// Trimmed and lower-cased; a handle starting with "+" keeps only the "+"
    /// and its numeric characters ("  +47 (22) 12-34 " -> "+47221234").
    static std::string normalizeHandle(std::string_view handle);

    /// Whether the app is one whose writing the assistant may learn from
    /// natively (the native mail and messages apps).
    static bool supportsNativeLearning(std::string_view bundleID);
};

} // namespace vesk::kit
