#include "tavren_document_worker/Worker/WorkerSandbox.h"

#include "Base/Crypto/Base64.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentRuntime/Workbook/NumberText.h"
#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's interface (GCC ships no header for it).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace vesk::documents::worker {

namespace {

struct Limit {
    int resource;
    rlim_t value;
};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reserves terabytes of shadow memory at start-up, so
// no address-space or data-size limit can be set under it. Its allocator's
// own count of live heap bytes carries the same budget instead (below).
constexpr Limit kLimits[] = {{RLIMIT_CPU, 45}, {RLIMIT_FSIZE, 0}, {RLIMIT_NPROC, 0}};
#else
constexpr Limit kLimits[] = {
    {RLIMIT_CPU, 45}, {RLIMIT_FSIZE, 0}, {RLIMIT_NPROC, 0}, {RLIMIT_AS, kMemoryLimitBytes}};
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr int kExitDataError = 65;
std::atomic<bool> heapBudgetArmed{false};

// Called by the sanitizer's allocator after every allocation. Past the
// budget nothing can be handed back to the caller from here, so the run
// ends as one that could not be handled (65) with nothing written.
void onAllocation(const volatile void*, std::size_t) {
    if (heapBudgetArmed.load(std::memory_order_relaxed) &&
        __sanitizer_get_current_allocated_bytes() > kMemoryLimitBytes) {
        ::_exit(kExitDataError);
    }
}
// The sanitizer installs hooks only in pairs.
void onRelease(const volatile void*) {}
#endif

} // namespace

void warmUp() {
    static_cast<void>(text::characterCount("a\u0301b"));
    static_cast<void>(text::normalized("a\u0301"));
    static_cast<void>(text::lowercased("A"));
    static_cast<void>(text::isBlank(" "));
    static_cast<void>(Regex("^a+$").matches("aa"));
    static_cast<void>(numbertext::decimalValue("1.5"));
    static_cast<void>(OOXML::hash(crypto::Bytes{1}));
    static_cast<void>(crypto::base64Decode(crypto::base64Encode(crypto::Bytes{1, 2})));
    static_cast<void>(decodeResponse(encodeMessage(DocumentWorkerResponse({}, {}, {}, {}, "x"))));
}

bool confine(bool installFilter) {
    for (const Limit& limit : kLimits) {
        const rlimit value{limit.value, limit.value};
        if (::setrlimit(limit.resource, &value) != 0) return false;
    }
#if defined(__SANITIZE_ADDRESS__)
    if (__sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) == 0) return false;
    heapBudgetArmed = true;
#endif
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (!installFilter) return true;

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return false;
    bool ok = true;
    const auto allow = [&](int call, unsigned count = 0, scmp_arg_cmp arg = {}) {
        if (!ok) return;
        ok = (count == 0 ? seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0)
                         : seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, arg)) == 0;
    };
    allow(SCMP_SYS(read), 1, SCMP_A0(SCMP_CMP_EQ, 0));
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds only: the undefined-behaviour checker probes whether
    // memory is readable by writing it into an anonymous pipe, and reports
    // on standard error. Neither reaches a file, socket or process; the
    // shipped build has neither allowance.
    allow(SCMP_SYS(write));
    allow(SCMP_SYS(pipe2));
    allow(SCMP_SYS(close));
#else
    allow(SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 1));
#endif
    for (int call : {SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
                     SCMP_SYS(mprotect), SCMP_SYS(futex), SCMP_SYS(exit), SCMP_SYS(exit_group),
                     SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(sigaltstack), SCMP_SYS(getpid),
                     SCMP_SYS(gettid), SCMP_SYS(clock_gettime), SCMP_SYS(getrandom)}) {
        allow(call);
    }
    // Read-only questions for the self-check.
    allow(SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_GET_SECCOMP));
    allow(SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_GET_NO_NEW_PRIVS));
    allow(SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_EQ, 0));
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

bool confinementVerified() {
    for (const Limit& limit : kLimits) {
        rlimit value{};
        if (::getrlimit(limit.resource, &value) != 0 || value.rlim_cur != limit.value || value.rlim_max != limit.value) {
            return false;
        }
    }
    if (::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return false;
    if (::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) != 2) return false;
    errno = 0;
    const long opened = ::syscall(SYS_openat, AT_FDCWD, "/", O_RDONLY | O_CLOEXEC);
    if (opened >= 0) {
        ::close(static_cast<int>(opened));
        return false;
    }
    return errno == EPERM;
}

} // namespace vesk::documents::worker
