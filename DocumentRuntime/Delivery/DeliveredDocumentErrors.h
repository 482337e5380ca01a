#pragma once

// The failures of checking a delivered document in the app the user opened
// it in. Only the vocabulary stands here so far (the ask turn's failure
// classifier reads it); the delivery checks that raise these errors come
// with the document tasks.

#include "Base/Core/Error.h"

#include <string_view>
#include <utility>

namespace vesk::documents {

/// The cases of DeliveredDocumentObservationFailure.
enum class DeliveredDocumentObservationFailureCase {
    documentNotSelected,
    observationUnavailable,
    sourceChanged,
    privacyDenied,
};
inline constexpr std::pair<DeliveredDocumentObservationFailureCase, std::string_view>
    kDeliveredDocumentObservationFailureCaseRaw[] = {
        {DeliveredDocumentObservationFailureCase::documentNotSelected, "documentNotSelected"},
        {DeliveredDocumentObservationFailureCase::observationUnavailable, "observationUnavailable"},
        {DeliveredDocumentObservationFailureCase::sourceChanged, "sourceChanged"},
        {DeliveredDocumentObservationFailureCase::privacyDenied, "privacyDenied"},
};
constexpr std::string_view toString(DeliveredDocumentObservationFailureCase errorCase) {
    return rawCode(kDeliveredDocumentObservationFailureCaseRaw, errorCase);
}

/// Reading the delivered document on screen failed.
class DeliveredDocumentObservationFailure : public CaseError<DeliveredDocumentObservationFailureCase> {
public:
    explicit DeliveredDocumentObservationFailure(Case errorCase);
};

/// The cases of DeliveredDocumentIdentityError.
enum class DeliveredDocumentIdentityErrorCase { automationDenied, unavailable };
inline constexpr std::pair<DeliveredDocumentIdentityErrorCase, std::string_view>
    kDeliveredDocumentIdentityErrorCaseRaw[] = {
        {DeliveredDocumentIdentityErrorCase::automationDenied, "automationDenied"},
        {DeliveredDocumentIdentityErrorCase::unavailable, "unavailable"},
};
constexpr std::string_view toString(DeliveredDocumentIdentityErrorCase errorCase) {
    return rawCode(kDeliveredDocumentIdentityErrorCaseRaw, errorCase);
}

/// Telling which document the app shows failed.
class DeliveredDocumentIdentityError : public CaseError<DeliveredDocumentIdentityErrorCase> {
public:
    explicit DeliveredDocumentIdentityError(Case errorCase);
};

} // namespace vesk::documents
