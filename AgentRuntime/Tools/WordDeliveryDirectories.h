#pragma once

#include "Platform/Paths/Paths.h"

#include <filesystem>
#include <optional>

namespace vesk::agent {

/// The folders a requested Word report is delivered to. Both paths are
/// stored in standard form (lexically normal, no trailing separator).
struct WordDeliveryDirectories {
    std::filesystem::path desktop;
    std::filesystem::path downloads;

    WordDeliveryDirectories(std::filesystem::path desktop, std::filesystem::path downloads);

    /// The user's home folder's "Desktop" and "Downloads"; nothing when the
    /// home folder is unknown.
    static std::optional<WordDeliveryDirectories> currentUser(const platform::Paths& paths);

    bool operator==(const WordDeliveryDirectories&) const = default;
};

} // namespace vesk::agent
