#pragma once

#include "Base/Identifiers/UUID.h"

#include <functional>
#include <memory>

namespace vesk::automation {

struct ActionOutcome;

/// A one-time capability that opens a file found by local file search,
/// carried by an `openLocalFile` request. Local file search makes it; the
/// approval policy only asks whether one is attached, and the actuator runs
/// `operation` and returns its outcome or error unchanged. Copies share the
/// operation. Two capabilities are equal when their nonces are equal.
struct FoundFileOpeningCapability {
    /// Opens the found file; callable from any thread; may throw.
    using Operation = std::function<ActionOutcome()>;

    UUID nonce = UUID::random();
    std::shared_ptr<const Operation> operation;

    FoundFileOpeningCapability() = default;
    explicit FoundFileOpeningCapability(Operation op)
        : operation(std::make_shared<const Operation>(std::move(op))) {}

    bool operator==(const FoundFileOpeningCapability& other) const noexcept { return nonce == other.nonce; }
};

} // namespace vesk::automation
