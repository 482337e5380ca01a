#include "Base/Core/Error.h"
#include "DocumentRuntime/DocumentError.h"
#include "tavren_document_worker/Worker/WorkerRun.h"
#include "tavren_document_worker/Worker/WorkerSandbox.h"

#include <cerrno>
#include <new>
#include <unistd.h>
#include <vector>

namespace vesk::documents::worker {

namespace {

constexpr int kExitDataError = 65;
constexpr int kExitConfigurationError = 78;
constexpr std::size_t kChunkBytes = 65'536;

std::string describe(const std::exception& error) {
    if (const auto* document = dynamic_cast<const DocumentError*>(&error)) return document->errorDescription();
    return error.what();
}

} // namespace

int workerMain(bool installFilter) {
    warmUp();
    if (!confine(installFilter) || !confinementVerified()) return kExitConfigurationError;

    std::string input;
    std::vector<char> chunk(kChunkBytes);
    for (;;) {
        const ssize_t n = ::read(0, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kExitDataError;
        if (n == 0) break;
        if (input.size() + static_cast<std::size_t>(n) > DocumentWorkerWire::maximumMessageBytes) return kExitDataError;
        input.append(chunk.data(), static_cast<std::size_t>(n));
    }

    DocumentWorkerRequest request;
    try {
        request = decodeRequest(input);
    } catch (...) {
        return kExitDataError;
    }
    input.clear();
    input.shrink_to_fit();

    std::string output;
    try {
        DocumentWorkerResponse response;
        try {
            response = run(request);
        } catch (const std::bad_alloc&) {
            // The address-space limit: everything the run held is released
            // by now, and the answer names the limit like any other.
            response = DocumentWorkerResponse({}, {}, {}, {},
                                              cutErrorText(DocumentError::resourceLimit("memory").errorDescription()));
        } catch (const std::exception& error) {
            response = DocumentWorkerResponse({}, {}, {}, {}, cutErrorText(describe(error)));
        }
        output = encodeMessage(response);
    } catch (...) {
        return kExitDataError;
    }
    if (output.size() > DocumentWorkerWire::maximumMessageBytes) return kExitDataError;

    std::size_t written = 0;
    while (written < output.size()) {
        const ssize_t n = ::write(1, output.data() + written, output.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return kExitDataError;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace vesk::documents::worker
