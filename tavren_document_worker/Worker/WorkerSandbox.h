#pragma once

#include <cstdint>

namespace vesk::documents::worker {

/// The most memory one run may take: the address-space limit of the
/// worker, and in address-sanitizer builds (where the sanitizer's shadow
/// memory rules out such a limit) the most live heap its allocator may hold.
/// Sized from the largest legal request: a 40 MiB message whose workbook
/// expands to 64 MiB of parts, each parsed into a tree of at most 200,000
/// elements; such runs peak well below it (see bench/worker_memory_bench).
inline constexpr std::uint64_t kMemoryLimitBytes = std::uint64_t{1} << 30;

/// Loads what the engine would otherwise load lazily (ICU data, the POSIX
/// number locale, digests, Base64, JSON, regular expressions) while files
/// can still be opened.
void warmUp();

/// Sets the resource limits (CPU 45 s, file size 0, processes 0, address
/// space kMemoryLimitBytes, soft and hard alike; in address-sanitizer builds
/// the heap budget instead of the address space), then no new privileges, then, when `installFilter`, a seccomp
/// filter that allows only reading standard input, writing standard output,
/// memory management, futexes and exiting; every other call fails with
/// EPERM (so no file, socket, clone, fork or exec). Returns false when any
/// step fails.
bool confine(bool installFilter);

/// Asks the kernel whether the confinement is in force: the three limits,
/// no-new-privileges, a seccomp filter, and an open call refused.
bool confinementVerified();

} // namespace vesk::documents::worker
