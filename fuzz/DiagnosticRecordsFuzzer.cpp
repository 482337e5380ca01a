// Feeds arbitrary bytes to the readers of stored diagnostics: the client
// diagnostics queue file and the feature-request archive. Each must answer
// with records or a JsonError, and what it read must write and read back to
// the same records. The support-report sanitiser must take any text.

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "VeskKit/Policies/FeatureRequests/FeatureRequestController.h"
#include "VeskKit/Services/Diagnostics/ClientDiagnosticEvent.h"
#include "VeskKit/Services/Diagnostics/DeveloperSupportReportRedaction.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // The queue file's reader: the strict decoder answers a file of
        // another shape with a JsonError (the queue then starts empty).
        using Events = std::vector<kit::ClientDiagnosticEvent>;
        const auto events = json::decode<Events>(json::parse(text));
        const auto written = json::write(nlohmann::json(events), json::WriteOptions::canonical());
        if (json::decode<Events>(json::parse(written)) != events) std::abort();
    } catch (const json::JsonError&) {
    }
    try {
        const auto archive = kit::FeatureRequestController::Archive::decoded(text);
        if (kit::FeatureRequestController::Archive::decoded(archive.encoded()) != archive) std::abort();
    } catch (const json::JsonError&) {
    }
    (void)kit::DeveloperSupportReportRedaction::redactedDiagnosticText(text);
    return 0;
}
