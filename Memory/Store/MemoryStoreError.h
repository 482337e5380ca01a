#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>

namespace vesk::memory {

/// The cases of `MemoryStoreError`; raw codes in `toString`.
enum class MemoryStoreErrorCase {
    /// The store cannot perform the operation: an interface default for an
    /// operation the implementation leaves out, or one whose implementation
    /// has not landed in this build. Nothing was read or written.
    operationUnavailable,
};

/// The raw code of the case ("operation_unavailable").
std::string_view toString(MemoryStoreErrorCase errorCase);

/// A failure of the memory store itself rather than of the database under it
/// or of an operation's own rules (those keep their own error types).
class MemoryStoreError : public CaseError<MemoryStoreErrorCase> {
public:
    /// `operationUnavailable` for `operation`, with the message "The memory
    /// store cannot perform <operation> yet."
    static MemoryStoreError operationUnavailable(const std::string& operation);

    /// The operation that failed, as named by the thrower.
    const std::string& operation() const noexcept { return operation_; }

private:
    MemoryStoreError(Case errorCase, std::string operation, const std::string& message);

    std::string operation_;
};

} // namespace vesk::memory
