#pragma once

// The shared test helpers under the names the platform tests use, and the
// turn that tests of the real Secret Service take.

#include "Base/System/FileDescriptor.h"
#include "Base/System/System.h"
#include "Base/tests/TestSupport.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <filesystem>

namespace vesk::platform::testing {

using vesk::testing::readFile;
using vesk::testing::ScopedEnvironment;
using vesk::testing::TemporaryFolder;
using vesk::testing::writeFile;

/// Held by each test of the real Secret Service for its whole run. The test
/// processes share one keyring daemon, and one of them locks a collection
/// of its own, which makes the daemon answer other processes' searches
/// differently for that moment; so these tests take turns across processes
/// (an exclusive lock on one file), while every other test runs in parallel.
class SecretServiceTurn {
public:
    SecretServiceTurn()
        : lock_(system::open(std::filesystem::temp_directory_path() / "vesk-secret-service-tests.lock",
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (::flock(lock_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    FileDescriptor lock_; // closing it releases the lock
};

} // namespace vesk::platform::testing
