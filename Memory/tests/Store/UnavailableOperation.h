#pragma once

// The check that a store operation reports MemoryStoreError's
// operationUnavailable case, for the role defaults and the SQLite store.

#include "Memory/Store/MemoryStoreError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vesk::memory::testing {

/// An operation expected to be unavailable: its name as the error gives it,
/// and a call of it.
struct UnavailableOperation {
    const char* operation;
    std::function<void()> call;
};

/// Expects the call to fail with operationUnavailable, its code, the
/// operation's name and message.
inline void expectUnavailable(const UnavailableOperation& c) {
    try {
        c.call();
        ADD_FAILURE() << c.operation << " did not fail";
    } catch (const MemoryStoreError& e) {
        EXPECT_EQ(e.errorCase(), MemoryStoreError::Case::operationUnavailable) << c.operation;
        EXPECT_EQ(e.code(), "operation_unavailable") << c.operation;
        EXPECT_EQ(e.operation(), c.operation);
        EXPECT_EQ(std::string(e.what()), "The memory store cannot perform " + std::string(c.operation) + " yet.");
    }
}

} // namespace vesk::memory::testing
