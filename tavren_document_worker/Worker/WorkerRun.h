#pragma once

#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"

namespace vesk::documents::worker {

/// Performs one request with the document engine. Missing fields the
/// operation needs throw DocumentError before any engine call; engine
/// errors pass through.
DocumentWorkerResponse run(const DocumentWorkerRequest& request);

/// The whole process: confine, read the request, run it, write the answer.
/// Returns the exit status (0, 65 or 78). `installFilter` is false only in
/// the test twin, whose self-check must then fail.
int workerMain(bool installFilter);

} // namespace vesk::documents::worker
