#pragma once

#include "VeskKit/Records/AskFailure.h"

#include <exception>

namespace vesk::platform {
class HttpError;
}

namespace vesk::models {

/// The failure kind an error stands for, by the rules this layer can see, in
/// this order: cancellation -> `cancelled`; a ModelServiceFailure -> its own
/// kind; an OutboundCloudPolicyError -> `contextAssemblyFailed`,
/// `sourcePolicyBlocked` or `sourceChanged`; a JSON decoding error ->
/// `malformedResponse`; an HTTP transport error by its URL-system code; then
/// the words of the description; `unknown` when nothing fits. Never throws.
///
/// The ask turn classifies its own error types (tools, screen reads,
/// accepted requests, web access) first and hands every other error here;
/// those types are disjoint from the ones below, so the order of the rules
/// is kept.
kit::AskFailure classifyAskFailure(std::exception_ptr error, bool usesHostedProxy);
kit::AskFailure classifyAskFailure(const std::exception& error, bool usesHostedProxy);

/// The URL-system (NSURLError) code our HTTP transport error stands for:
/// cannot connect -1004, timed out -1001, secure connection -1200,
/// connection lost -1005, body too large -1103, invalid request -1000, any
/// other failure -1.
int urlErrorCode(const platform::HttpError& error);

} // namespace vesk::models
