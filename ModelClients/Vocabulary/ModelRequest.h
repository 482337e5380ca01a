#pragma once

#include "ModelClients/Vocabulary/ChatMessage.h"
#include "ModelClients/Vocabulary/ModelReasoningEffort.h"
#include "VeskKit/Services/Metering/CloudModelOption.h"
#include "VeskKit/Services/Metering/UsageLane.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::models {

/// The structured input of a memory-distillation request. Encoded (never
/// decoded) as {"version":1,"activity_log":…,"known_about_user":…} in that
/// key order.
struct MemoryDistillationInput {
    int version = 1;
    std::string activityLog;
    std::string knownAboutUser;

    MemoryDistillationInput(std::string activityLog, std::string knownAboutUser);

    /// The JSON body, keys in field order, compact.
    std::string encoded() const;

    bool operator==(const MemoryDistillationInput&) const = default;
};

/// Everything one model call is made of. A caller builds it, usually taking
/// model and effort from the router, and hands it to a `ModelClient`. Every
/// field may be changed after construction.
struct ModelRequest {
    /// The number of context blocks a client sends as separately cached
    /// blocks (the first three non-empty ones).
    static constexpr std::size_t kMaximumCachedContextBlocks = 3;

    /// Called by the hosted fallback right before it re-sends the request
    /// through the alternate provider: false when the switch happens at once
    /// (the primary route is cooling down), true after a primary failure.
    /// Throwing stops the fallback; the stream then ends with that error.
    using AuthorizeHostedFallback = std::function<void(bool afterFailure)>;

    std::string model;
    std::string system;
    bool cacheSystemPrefix = false;
    std::vector<std::string> cachedContextBlocks;
    std::vector<ChatMessage> messages;
    std::vector<ToolDefinition> tools;
    int maxTokens = 0;
    std::optional<double> temperature;
    ModelReasoningEffort reasoningEffort = ModelReasoningEffort::none;
    kit::UsageLane usageLane = kit::UsageLane::unknown;
    std::optional<std::string> billingQuestionID;
    bool startsBillingQuestion = false;
    /// Fresh for every request: a time-ordered identifier made at
    /// construction.
    std::string billingDispatchID;
    std::optional<MemoryDistillationInput> memoryDistillationInput;
    std::optional<kit::CloudModelProvider> providerOverride;
    AuthorizeHostedFallback authorizeHostedFallback;

    /// `billingQuestionID` defaults to the question bound in
    /// `BillingQuestionContext` (which may be absent); `billingDispatchID` is
    /// a new UUIDv7 of now; `authorizeHostedFallback` starts absent. Note the
    /// argument order: `providerOverride` before `memoryDistillationInput`.
    ModelRequest(std::string model, std::string system, bool cacheSystemPrefix,
                 std::vector<std::string> cachedContextBlocks, std::vector<ChatMessage> messages,
                 std::vector<ToolDefinition> tools, int maxTokens, std::optional<double> temperature,
                 ModelReasoningEffort reasoningEffort, kit::UsageLane usageLane,
                 std::optional<std::string> billingQuestionID = std::nullopt, bool startsBillingQuestion = false,
                 std::optional<kit::CloudModelProvider> providerOverride = std::nullopt,
                 std::optional<MemoryDistillationInput> memoryDistillationInput = std::nullopt);

    /// The system prompt and every non-empty context block (all of them,
    /// not only the cached ones), joined by blank lines; the system prompt
    /// counts even when empty.
    std::string flattenedSystem() const;
};

} // namespace vesk::models
