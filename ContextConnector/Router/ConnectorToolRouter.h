#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Json/Value.h"
#include "Base/Time/Clock.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Guards/ConnectorGuards.h"
#include "ContextConnector/Records/ConnectorRecords.h"
#include "ContextConnector/Records/ConnectorTools.h"
#include "ContextConnector/Registry/ConnectorClientRegistry.h"
#include "ContextConnector/Router/ConnectorVisibilityPolicy.h"
#include "ContextConnector/Server/ConnectorToolRouting.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Store/MemoryStore.h"
#include "Retrieval/Hybrid/HybridRetriever.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"
#include "VeskKit/Services/Privacy/Redactor.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk::connector {

/// The one service through which paired outside AI clients read and write
/// the user's memory: the connector server's tool router. Every listing and
/// call is authorised (connector on, token, private mode, rate, lease),
/// checked against the client's grants, filtered through the visibility
/// policy for the user's cloud-content policy, redacted, fitted to a token
/// budget, re-checked after every wait and audited. Nothing fails towards
/// the server: every outcome is a result with a text for the calling AI.
///
/// Entries are blocking calls that run on the server's request threads,
/// several at once. The only mutable state, the daily write counts, sits
/// behind one lock that is never held while calling the store, the
/// registry or a hook; the runtime gate and the authorisation index are read
/// under their own short locks, one read at a time.
class ConnectorToolRouter final : public ConnectorToolRouting {
public:
    static constexpr int searchDefaultResults = 8;
    static constexpr int searchMaximumResults = 15;
    static constexpr std::size_t maximumNoteCharacters = 2000;
    static constexpr int writesPerClientPerUTCDay = 20;
    /// Least vector similarity at which a note counts as already present.
    static constexpr double noteDuplicateSimilarity = 0.86;
    /// Nearest fact cards a note is compared with; the nearest one the client
    /// may see decides.
    static constexpr int noteDuplicateCandidates = 16;

    using Hook = std::function<void()>;

    /// A refusal: the client when known, the audited reason and the text for
    /// the calling AI.
    struct Denial {
        std::optional<ConnectorClientRecord> client;
        ConnectorDenialReason reason = ConnectorDenialReason::badToken;
        std::string message;
        bool operator==(const Denial&) const = default;
    };

    /// An authorised caller: its record, the runtime gate's generation and
    /// its authorisation index entry when authorisation began. Grants are
    /// decided by `clientLease.grants`.
    struct Allowed {
        ConnectorClientRecord client;
        std::uint64_t lease = 0;
        ConnectorClientAuthorizationLease clientLease;
    };

    using Authorization = std::variant<Allowed, Denial>;

    /// What saving a note came to: exactly one of success (`cardId`),
    /// duplicate, budget exhausted or denial (whose message is `message`).
    struct SaveOutcome {
        std::string message;
        bool deduplicated = false;
        bool writeLimitReached = false;
        std::optional<Denial> denial;
        std::optional<std::string> cardId;
    };

    /// Builds the visibility policy over `store` and a retriever over `store`
    /// and `embedder` with its own query cache (60 s, 256 queries), a 400 ms
    /// semantic bound and no graph hops. `clock` gives start times, record
    /// identifiers and durations. Cannot fail.
    ConnectorToolRouter(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const memory::Embedder> embedder,
                        std::shared_ptr<ConnectorClientRegistry> registry,
                        std::shared_ptr<ConnectorPrivacyState> privacy,
                        std::shared_ptr<ConnectorRuntimeGate> runtimeGate,
                        std::shared_ptr<ConnectorRateLimiter> rateLimiter, kit::Redactor redactor = {},
                        Hook beforeNoteCommit = {}, Hook afterFinalAudit = {},
                        std::shared_ptr<kit::DeveloperDiagnostics> diagnostics = kit::DeveloperDiagnostics::shared(),
                        std::shared_ptr<const Clock> clock = SystemClock::shared());

    ConnectorToolListResult listTools(const std::optional<std::string>& authorizationHeader, Date now) override;
    ConnectorCallResult call(const std::string& name, const std::string& inputJSON,
                             const std::optional<std::string>& authorizationHeader, Date now) override;

    // ---- argument readers ---------------------------------------------------

    /// The top-level object of the text; ConnectorInputError invalid
    /// "arguments" for anything else.
    static json::Value parseObject(const std::string& inputJSON);
    /// The field's string, trimmed of white space and line breaks; missing
    /// when absent or not a string, invalid when empty after trimming or
    /// longer than the limit in characters.
    static std::string requiredString(const std::string& field, const json::Value& arguments,
                                      std::size_t maximumCharacters);
    /// As `requiredString`, but the limit applies to the value as sent and
    /// the value is returned as sent.
    static std::string requiredVerbatimString(const std::string& field, const json::Value& arguments,
                                              std::size_t maximumCharacters);
    /// The field's whole number within [minimum, maximum], `fallback` when
    /// the key is absent; invalid for anything else (a string, a Boolean,
    /// null, a fraction, out of range).
    static std::int64_t optionalInteger(const std::string& field, const json::Value& arguments,
                                        std::int64_t minimum, std::int64_t maximum,
                                        std::optional<std::int64_t> fallback);

    // ---- shared text functions ----------------------------------------------

    /// The closed range of Unix milliseconds from `now` less `daysBack`
    /// periods of 86,400 seconds to `now`.
    static memory::ClosedRange range(std::int64_t daysBack, Date now);
    /// The UTC day stamp "YYYY-MM-DD" of a date.
    static std::string utcDay(Date now);

    // ---- read tools (run by `call` after authorisation and validation) -------

    std::string profile(Date now, const kit::CloudContentPolicy& policy) const;
    std::string searchMemory(const std::string& query, std::optional<std::int64_t> daysBack, int maximumResults,
                             Date now, const kit::CloudContentPolicy& policy) const;
    std::string personOrProject(const std::string& name, Date now, const kit::CloudContentPolicy& policy,
                                bool mayRetry) const;
    std::string recentActivity(std::int64_t daysBack, Date now, const kit::CloudContentPolicy& policy) const;

    const ConnectorVisibilityPolicy& visibility() const { return visibility_; }

private:
    Authorization authorize(const std::optional<std::string>& authorizationHeader, Date now);

    ConnectorCallResult dispatch(const Allowed& caller, const std::string& name, ConnectorToolName tool,
                                 const std::string& inputJSON, Date now, Date started);
    ConnectorCallResult completeNoteSave(const Allowed& caller, const std::string& inputJSON, Date now,
                                         Date started);
    std::string runReadTool(ConnectorToolName tool, const json::Value& arguments, Date now,
                            const kit::CloudContentPolicy& policy, std::optional<std::string>& query) const;

    // Note saving and the daily write budget.
    SaveOutcome saveNote(const std::string& note, const ConnectorClientRecord& client, std::uint64_t lease,
                         const ConnectorClientAuthorizationLease& clientLease, Date now);
    bool hasVisibleDuplicate(const std::vector<float>& vector,
                             const ConnectorClientAuthorizationLease& clientLease) const;
    kit::Card noteCard(const std::string& note, const ConnectorClientRecord& client, Date now) const;
    std::optional<Denial> currentDenial(const ConnectorClientRecord& client, ConnectorGrant requiredGrant,
                                        std::uint64_t lease, const ConnectorClientAuthorizationLease& clientLease);
    bool reserveWrite(const std::string& clientId, Date now);
    void releaseWrite(const std::string& clientId, Date now);
    std::int64_t loadWriteCount(const std::string& settingKey) const;
    void settleWriteCount(const std::string& cacheKey, const std::string& settingKey, std::int64_t stored);

    // Completion.
    ConnectorCallResult finish(const std::string& text, bool isError, std::int64_t budget,
                               const ConnectorClientRecord& client, std::uint64_t lease,
                               const ConnectorClientAuthorizationLease& clientLease,
                               const std::optional<kit::CloudContentPolicy>& policySnapshot, const std::string& tool,
                               const std::optional<std::string>& query, const std::string& event, Date now,
                               Date started, const std::map<std::string, std::string>& additionalDetail);

    // Audit records and the developer trace.
    void auditAccess(const ConnectorClientRecord& client, const std::string& tool,
                     const std::optional<std::string>& query, const std::string& result,
                     const std::vector<std::string>& categories, const std::string& event, Date now, Date started,
                     const std::map<std::string, std::string>& additionalDetail);
    void auditNamedDenial(const std::optional<ConnectorClientRecord>& client, const std::string& reason,
                          const std::string& tool, Date now, Date started);
    void recordDiagnostic(const std::string& title, const std::string& detail, double duration) const;

    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const memory::Embedder> embedder_;
    std::shared_ptr<ConnectorClientRegistry> registry_;
    std::shared_ptr<ConnectorPrivacyState> privacy_;
    std::shared_ptr<ConnectorRuntimeGate> runtimeGate_;
    std::shared_ptr<ConnectorRateLimiter> rateLimiter_;
    kit::Redactor redactor_;
    ConnectorVisibilityPolicy visibility_;
    retrieval::HybridRetriever retriever_;
    Hook beforeNoteCommit_;
    Hook afterFinalAudit_;
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics_;
    std::shared_ptr<const Clock> clock_;

    struct WriteCounts {
        /// Loads in flight of a client's count for a UTC day, shared by the
        /// reservations that find no cached count.
        std::map<std::string, std::shared_future<std::int64_t>> writeCountLoads;
        /// Notes reserved per client and UTC day ("<client>:<day>").
        std::map<std::string, std::int64_t> writeCounts;
    };
    Guarded<WriteCounts> writeState_;
};

/// The refusal text of a reason the router produces.
std::string_view denialMessage(ConnectorDenialReason reason);

} // namespace vesk::connector
