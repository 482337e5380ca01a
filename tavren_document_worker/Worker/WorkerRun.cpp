#include "tavren_document_worker/Worker/WorkerRun.h"

#include "DocumentRuntime/DocumentError.h"
#include "DocumentRuntime/Engine/DocumentEngine.h"

namespace vesk::documents::worker {

DocumentWorkerResponse run(const DocumentWorkerRequest& request) {
    using Operation = DocumentWorkerRequest::Operation;
    DocumentWorkerResponse response;
    switch (request.operation) {
    case Operation::inspect:
        response.inspection = DocumentEngine::inspectXLSX(request.data, request.sourceName);
        break;
    case Operation::extract:
        if (!request.selection) throw DocumentError::invalidSelection("Choose a table.");
        response.table = DocumentEngine::extractTable(request.data, request.sourceName, *request.selection);
        break;
    case Operation::create: {
        if (!request.selection || !request.format || !request.title) {
            throw DocumentError::invalidSelection("The document plan is incomplete.");
        }
        SourceTable table = DocumentEngine::extractTable(request.data, request.sourceName, *request.selection);
        GeneratedDocument document = *request.format == DocumentFormat::pptx
                                         ? DocumentEngine::createPPTX(table, *request.title, request.chart)
                                         : DocumentEngine::createDOCX(table, *request.title);
        response.table = std::move(table);
        response.document = std::move(document);
        break;
    }
    case Operation::validate:
        if (!request.format) throw DocumentError::validationFailed("Missing document format.");
        response.validation =
            DocumentEngine::validate(request.data, *request.format, request.expectedTable, request.chart);
        break;
    }
    return response;
}

} // namespace vesk::documents::worker
