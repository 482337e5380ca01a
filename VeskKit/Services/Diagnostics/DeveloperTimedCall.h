#pragma once

#include "Base/Concurrency/Cancellation.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <functional>
#include <utility>

namespace vesk::kit {

/// Runs `work` as a span of `operation` for the bound trace identifier: the
/// span ends `returned` when it returns, `cancelled` when it throws a
/// CancellationError and `failed` for any other error, always before the
/// result or the error is passed on unchanged. The timed context assembler
/// of the ask turn is `developerTimedCall(context, [&] { return
/// base.assemble(...); })`.
template <class F>
decltype(auto) developerTimedCall(DeveloperTaskSpanOperation operation, F&& work,
                                  const DeveloperTaskTraceEnvironment& environment =
                                      DeveloperTaskTraceEnvironment::shared()) {
    const auto span = DeveloperTaskTrace::beginSpan(operation, std::nullopt, std::nullopt, environment);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            std::invoke(work);
            if (span) span->finish(DeveloperTaskSpanOutcome::returned);
        } else {
            auto result = std::invoke(work);
            if (span) span->finish(DeveloperTaskSpanOutcome::returned);
            return result;
        }
    } catch (const CancellationError&) {
        if (span) span->finish(DeveloperTaskSpanOutcome::cancelled);
        throw;
    } catch (...) {
        if (span) span->finish(DeveloperTaskSpanOutcome::failed);
        throw;
    }
}

} // namespace vesk::kit
