#include "DocumentRuntime/Delivery/DeliveredDocumentErrors.h"

#include <string>

namespace vesk::documents {

namespace {

std::string observationMessage(DeliveredDocumentObservationFailureCase errorCase) {
    switch (errorCase) {
    case DeliveredDocumentObservationFailureCase::documentNotSelected:
        return "The delivered document is not the selected document.";
    case DeliveredDocumentObservationFailureCase::observationUnavailable:
        return "The delivered document could not be observed.";
    case DeliveredDocumentObservationFailureCase::sourceChanged:
        return "The delivered document changed while it was checked.";
    case DeliveredDocumentObservationFailureCase::privacyDenied:
        return "Privacy settings do not allow checking the delivered document.";
    }
    return "The delivered document could not be observed.";
}

} // namespace

DeliveredDocumentObservationFailure::DeliveredDocumentObservationFailure(Case errorCase)
    : CaseError(errorCase, observationMessage(errorCase)) {}

DeliveredDocumentIdentityError::DeliveredDocumentIdentityError(Case errorCase)
    : CaseError(errorCase, errorCase == Case::automationDenied
                               ? "Permission to ask the app which document it shows was denied."
                               : "The app could not say which document it shows.") {}

} // namespace vesk::documents
