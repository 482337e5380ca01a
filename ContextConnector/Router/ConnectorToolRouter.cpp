#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "ContextConnector/Router/ConnectorDigestRenderer.h"
#include "Retrieval/Hybrid/QueryEmbeddingCache.h"

#include <chrono>

namespace vesk::connector {

namespace {

constexpr double kQueryCacheSeconds = 60;
constexpr std::int64_t kQueryCacheCapacity = 256;
constexpr auto kSemanticTimeout = std::chrono::milliseconds(400);

} // namespace

std::string_view denialMessage(ConnectorDenialReason reason) {
    switch (reason) {
    case ConnectorDenialReason::privateMode: return ConnectorMessages::privateMode;
    case ConnectorDenialReason::noGrant: return ConnectorMessages::noGrant;
    case ConnectorDenialReason::rateLimited: return ConnectorMessages::rateLimited;
    case ConnectorDenialReason::connectorDisabled: return ConnectorMessages::connectorDisabled;
    case ConnectorDenialReason::cloudPolicyUnavailable: return ConnectorMessages::cloudPolicyUnavailable;
    case ConnectorDenialReason::cloudPolicyChanged: return ConnectorMessages::cloudPolicyChanged;
    case ConnectorDenialReason::badToken:
    case ConnectorDenialReason::browserOrigin:
    case ConnectorDenialReason::invalidHost:
    case ConnectorDenialReason::bodyTooLarge: break;
    }
    return ConnectorMessages::badToken;
}

ConnectorToolRouter::ConnectorToolRouter(std::shared_ptr<memory::MemoryStore> store,
                                         std::shared_ptr<const memory::Embedder> embedder,
                                         std::shared_ptr<ConnectorClientRegistry> registry,
                                         std::shared_ptr<ConnectorPrivacyState> privacy,
                                         std::shared_ptr<ConnectorRuntimeGate> runtimeGate,
                                         std::shared_ptr<ConnectorRateLimiter> rateLimiter, kit::Redactor redactor,
                                         Hook beforeNoteCommit, Hook afterFinalAudit,
                                         std::shared_ptr<kit::DeveloperDiagnostics> diagnostics,
                                         std::shared_ptr<const Clock> clock)
    : store_(std::move(store)),
      embedder_(std::move(embedder)),
      registry_(std::move(registry)),
      privacy_(std::move(privacy)),
      runtimeGate_(std::move(runtimeGate)),
      rateLimiter_(std::move(rateLimiter)),
      redactor_(std::move(redactor)),
      visibility_(store_),
      retriever_(store_, embedder_,
                 std::make_shared<retrieval::QueryEmbeddingCache>(kQueryCacheSeconds, kQueryCacheCapacity),
                 kSemanticTimeout, 0, clock),
      beforeNoteCommit_(std::move(beforeNoteCommit)),
      afterFinalAudit_(std::move(afterFinalAudit)),
      diagnostics_(std::move(diagnostics)),
      clock_(std::move(clock)) {}

ConnectorToolRouter::Authorization ConnectorToolRouter::authorize(const std::optional<std::string>& authorizationHeader,
                                                                  Date now) {
    const auto off = [](std::optional<ConnectorClientRecord> client) {
        return Denial{std::move(client), ConnectorDenialReason::connectorDisabled,
                      std::string(ConnectorMessages::connectorDisabled)};
    };
    const auto badToken = [] {
        return Denial{std::nullopt, ConnectorDenialReason::badToken, std::string(ConnectorMessages::badToken)};
    };

    const std::optional<std::uint64_t> lease = runtimeGate_->lease();
    if (!lease) return off(std::nullopt);

    std::optional<ConnectorResolvedClient> resolved;
    try {
        resolved = registry_->resolve(authorizationHeader);
    } catch (const std::exception&) {
        resolved.reset();
    }
    if (!resolved) return badToken();
    const ConnectorClientRecord& client = resolved->client;

    if (privacy_->isPrivateMode()) {
        return Denial{client, ConnectorDenialReason::privateMode, std::string(ConnectorMessages::privateMode)};
    }
    if (!rateLimiter_->consume(client.id, now, ConnectorRateLimiter::callsPerMinute)) {
        return Denial{client, ConnectorDenialReason::rateLimited, std::string(ConnectorMessages::rateLimited)};
    }
    if (!runtimeGate_->isCurrent(*lease)) return off(client);
    try {
        registry_->markSeen(client.id, now);
    } catch (const std::exception&) {
        // The last-seen time is informational; the request goes on.
    }
    if (!runtimeGate_->isCurrent(*lease)) return off(client);
    if (registry_->authorizationIndex()->status(resolved->authorizationLease) !=
        ConnectorClientAuthorizationLeaseStatus::current) {
        return badToken();
    }
    return Allowed{client, *lease, resolved->authorizationLease};
}

ConnectorToolListResult ConnectorToolRouter::listTools(const std::optional<std::string>& authorizationHeader,
                                                       Date now) {
    const Date started = clock_->now();
    const auto refused = [](std::string_view text) {
        return ConnectorToolListResult{{}, ConnectorCallResult{std::string(text), true}};
    };
    const std::string tool = "tools/list";

    Authorization authorization = authorize(authorizationHeader, now);
    if (const auto* denial = std::get_if<Denial>(&authorization)) {
        auditNamedDenial(denial->client, std::string(toString(denial->reason)), tool, now, started);
        return refused(denial->message);
    }
    const Allowed& caller = std::get<Allowed>(authorization);

    std::vector<ConnectorToolDefinition> kept;
    for (const auto& definition : ConnectorToolDefinition::all()) {
        if (caller.clientLease.grants.contains(requiredGrant(definition.name))) kept.push_back(definition);
    }
    try {
        auditAccess(caller.client, tool, std::nullopt, "listed " + std::to_string(kept.size()) + " tools", {},
                    "connector_access", now, started, {});
    } catch (const std::exception&) {
        return refused(ConnectorMessages::internalError);
    }
    if (afterFinalAudit_) afterFinalAudit_();
    if (!runtimeGate_->isCurrent(caller.lease)) {
        auditNamedDenial(caller.client, std::string(toString(ConnectorDenialReason::connectorDisabled)), tool, now,
                         started);
        return refused(ConnectorMessages::connectorDisabled);
    }
    if (registry_->authorizationIndex()->status(caller.clientLease) !=
        ConnectorClientAuthorizationLeaseStatus::current) {
        return refused(ConnectorMessages::badToken);
    }
    return {std::move(kept), std::nullopt};
}

memory::ClosedRange ConnectorToolRouter::range(std::int64_t daysBack, Date now) {
    const Date start = now.addingTimeInterval(-static_cast<double>(daysBack) * 86'400.0);
    return {start.unixMillis(), now.unixMillis()};
}

std::string ConnectorToolRouter::utcDay(Date now) { return ConnectorDigestRenderer::day(now); }

} // namespace vesk::connector
