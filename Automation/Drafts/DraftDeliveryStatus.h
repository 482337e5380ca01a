#pragma once

// How the delivery of a drafted reply into the field the user writes in
// ended. Only the status stands here so far (the presentation policy reads
// it); the draft delivery service comes with the direct actions.

#include <optional>
#include <string_view>

namespace vesk::automation {

enum class DraftDeliveryStatus {
    inserted,        ///< "inserted"
    uncertain,       ///< "uncertain"
    fallback,        ///< "fallback"
    pendingApproval, ///< "pendingApproval"
};

} // namespace vesk::automation
