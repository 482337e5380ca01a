// The worker's own limits, checked in a child process of the test so that
// they bind nothing else.

#include "tavren_document_worker/Worker/WorkerSandbox.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <new>

namespace vesk::documents::worker {
namespace {

constexpr int kRefused = 3;

// Where allocations escape to, so the compiler keeps them.
char* volatile allocated = nullptr;

void allocate(std::size_t bytes) {
    allocated = new char[bytes];
    allocated[0] = 1;
    delete[] allocated;
}

/// Runs `body` in a child that has confined itself (without the system-call
/// filter) and returns its exit status.
template <class F>
int inConfinedChild(F body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!confine(false)) ::_exit(78);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WorkerSandbox, MemoryBeyondTheLimitIsRefused) {
    // A hostile document once made the worker take gigabytes. Past the
    // limit an allocation fails (a std::bad_alloc, which the worker answers
    // as the memory limit); in address-sanitizer builds, where no
    // address-space limit can be set, the heap budget ends the run with 65.
    const int status = inConfinedChild([] {
        try {
            allocate(kMemoryLimitBytes);
            return 0;
        } catch (const std::bad_alloc&) {
            return kRefused;
        }
    });
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(status, 65);
#else
    EXPECT_EQ(status, kRefused);
#endif
    // Well under the limit, memory is there as usual.
    EXPECT_EQ(inConfinedChild([] {
        allocate(kMemoryLimitBytes / 8);
        return 0;
    }),
              0);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(WorkerSandbox, TheAddressSpaceLimitIsSetSoftAndHard) {
    EXPECT_EQ(inConfinedChild([] {
        rlimit value{};
        if (::getrlimit(RLIMIT_AS, &value) != 0) return 1;
        return value.rlim_cur == kMemoryLimitBytes && value.rlim_max == kMemoryLimitBytes ? 0 : 2;
    }),
              0);
}
#endif

} // namespace
} // namespace vesk::documents::worker
