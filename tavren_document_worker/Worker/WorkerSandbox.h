#pragma once

namespace vesk::documents::worker {

/// Loads what the engine would otherwise load lazily (ICU data, the POSIX
/// number locale, digests, Base64, JSON, regular expressions) while files
/// can still be opened.
void warmUp();

/// Sets the resource limits (CPU 45 s, file size 0, processes 0, soft and
/// hard alike), then no new privileges, then, when `installFilter`, a seccomp
/// filter that allows only reading standard input, writing standard output,
/// memory management, futexes and exiting; every other call fails with
/// EPERM (so no file, socket, clone, fork or exec). Returns false when any
/// step fails.
bool confine(bool installFilter);

/// Asks the kernel whether the confinement is in force: the three limits,
/// no-new-privileges, a seccomp filter, and an open call refused.
bool confinementVerified();

} // namespace vesk::documents::worker
