// Test twin of the worker that sets its limits but never installs the
// seccomp filter: its own self-check must refuse to go on.

#include "tavren_document_worker/Worker/WorkerRun.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main() { return vesk::documents::worker::workerMain(false); }
