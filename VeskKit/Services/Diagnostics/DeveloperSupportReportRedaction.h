#pragma once

#include <string>
#include <string_view>

namespace vesk::kit {

/// The one text sanitiser for prose bound for the developer task timeline or
/// the support report: private-key blocks, the outbound redactor's masks,
/// inline image and audio data and generic credentials are replaced by
/// markers in mathematical angle brackets ("⟨SECRET:REDACTED⟩"); everything
/// else stays readable. Text with nothing to remove comes back unchanged.
///
/// The steps, in order:
///  1. PEM private-key blocks (to the nearest end marker, or to the end of the
///     text without one) become "⟨PRIVATE KEY:REDACTED⟩";
///  2. the outbound redactor's masks;
///  3. base64 data URLs of image and audio types become "⟨MEDIA:OMITTED⟩";
///  4. generic credentials: bearer credentials of 8 or more characters,
///     assignments to credential names (name, separator and the value up to
///     white space or a comma), credential query parameters (the value only);
///  5. what step 4 misses: the credential after an "Authorization" header's
///     Basic scheme (step 4 stops the value at the space after "Basic"),
///     and the values of quoted JSON keys naming a password, secret or token
///     ("password": "x").
///
/// A pure function; never fails. Expressions are compiled on every call: it
/// runs once per report row, not on a hot path.
struct DeveloperSupportReportRedaction {
    DeveloperSupportReportRedaction() = delete;

    static constexpr std::string_view kSecretMarker = "⟨SECRET:REDACTED⟩";
    static constexpr std::string_view kPrivateKeyMarker = "⟨PRIVATE KEY:REDACTED⟩";
    static constexpr std::string_view kMediaMarker = "⟨MEDIA:OMITTED⟩";

    static std::string redactedDiagnosticText(std::string_view text);
};

} // namespace vesk::kit
