// tavren-document-worker: confines itself, answers one request, exits.

#include "tavren_document_worker/Worker/WorkerRun.h"

// Under AddressSanitizer the leak check would start a tracer thread at exit,
// which the confinement forbids; the worker owns nothing after it exits.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main() { return vesk::documents::worker::workerMain(true); }
