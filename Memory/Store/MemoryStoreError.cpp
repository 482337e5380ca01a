#include "Memory/Store/MemoryStoreError.h"

#include <utility>

namespace vesk::memory {

namespace {

constexpr std::pair<MemoryStoreErrorCase, std::string_view> kMemoryStoreErrorRaw[] = {
    {MemoryStoreErrorCase::operationUnavailable, "operation_unavailable"},
};

} // namespace

std::string_view toString(MemoryStoreErrorCase errorCase) { return rawCode(kMemoryStoreErrorRaw, errorCase); }

MemoryStoreError MemoryStoreError::operationUnavailable(const std::string& operation) {
    return MemoryStoreError(Case::operationUnavailable, operation,
                            "The memory store cannot perform " + operation + " yet.");
}

MemoryStoreError::MemoryStoreError(Case errorCase, std::string operation, const std::string& message)
    : CaseError(errorCase, message), operation_(std::move(operation)) {}

} // namespace vesk::memory
