#pragma once

// The public web research a background job may do, and its account: the
// frozen permission (which search texts may be sent, which page addresses
// read, bound to the originating request and to the snapshot that showed the
// topic) and one receipt per search or page read, written before the request
// leaves and completed once when its response is recorded. Both live inside
// the job record (`publicResearchScope`, `publicResearchReceipts`).
//
// JSON: keys are the field names; optionals left out when absent and read
// as absent when missing; every other key required (no fallbacks); UUIDs
// upper-case; dates as seconds since 2001.

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/Background/BackgroundSourceSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::tasks {

struct BackgroundPublicResearchReceipt;

/// The frozen permission of one job's public research; made once, when the
/// runner freezes the job's sources, and never changed. The initialiser
/// checks nothing: its invariants are the producer's duty.
struct BackgroundPublicResearchScope {
    /// One search text a search may name.
    struct Query {
        /// "q1", "q2", ... in the order of the topic's query list.
        std::string id;
        std::string text;

        bool operator==(const Query&) const = default;
        static constexpr auto fields();
    };

    /// The coverage-gap text of a scope that permits no public request.
    static constexpr std::string_view kUnresolvedTopicGap =
        "The visible-source analysis is saved. Public comparisons need a nonsensitive topic, such as electricity "
        "consumption, temperature or population. No private names or figures were sent in a search.";
    /// The coverage-gap text of a scope without accepted public evidence.
    static constexpr std::string_view kNoAcceptedEvidenceGap =
        "The visible-source analysis is saved, but the requested public comparison has no accepted public "
        "evidence yet.";

    std::int64_t version = 1;
    /// The request's public clause, redacted; at most 3000 UTF-8 bytes.
    std::string literalPublicClause;
    /// SHA-256 of the originating request's UTF-8 bytes; equals the job's
    /// `publicResearchAuthoritySHA256`.
    std::string originatingRequestSHA256;
    std::int64_t derivationRuleVersion = 1;
    /// "electricity-consumption", "mean-temperature" or "population".
    std::optional<std::string> topicID;
    /// The source snapshot whose text showed the topic.
    std::optional<UUID> topicEvidenceSnapshotID;
    /// SHA-256 of that snapshot's text; present exactly with the id.
    std::optional<std::string> topicEvidenceSHA256;
    /// The only search texts that may be sent: the topic's fixed list.
    std::vector<Query> queries;
    /// Page addresses the request names literally; at most 4.
    std::vector<std::string> literalSourceURLs;

    /// A scope of version 1 and derivation rule 1 with the given values.
    static BackgroundPublicResearchScope make(std::string literalPublicClause, std::string originatingRequestSHA256,
                                              std::optional<std::string> topicID,
                                              std::optional<UUID> topicEvidenceSnapshotID,
                                              std::optional<std::string> topicEvidenceSHA256,
                                              std::vector<Query> queries, std::vector<std::string> literalSourceURLs);

    /// The scope permits no public request: no queries and no addresses.
    bool unresolvedTopic() const { return queries.empty() && literalSourceURLs.empty(); }

    /// Why the public part of the request is not covered, or nothing when a
    /// received page read yielded at least one public address. An unresolved
    /// topic always has its gap, whatever the receipts; search receipts never
    /// close a gap.
    std::optional<std::string> coverageGap(const std::vector<BackgroundPublicResearchReceipt>& receipts) const;

    /// Whether the topic evidence is bound to the job's snapshots: without an
    /// evidence id there is no evidence digest either; with one, a snapshot
    /// of that id exists, was observed (coverage not `unobserved`) and its
    /// text hashes to `topicEvidenceSHA256`.
    bool bindsTopicEvidence(const std::vector<BackgroundSourceSnapshot>& snapshots) const;

    bool operator==(const BackgroundPublicResearchScope&) const = default;
    static constexpr auto fields();
};

/// One public search or page read of a job. The first five fields, and
/// `cloudPolicySHA256` and `reservedCharacters` once stored, never change;
/// `receivedAt`, `status`, `resultURLs` and `coverage` change once, when the
/// response is recorded, and a received receipt never changes again.
struct BackgroundPublicResearchReceipt {
    enum class Kind { search, page };
    enum class Status { dispatched, received };

    UUID id;
    Kind kind = Kind::search;
    /// A search's scope query id; absent for a page read.
    std::optional<std::string> queryID;
    /// A page read's address; absent for a search.
    std::optional<std::string> requestedURL;
    /// When the receipt was written, before the request left.
    Date dispatchedAt;
    std::optional<Date> receivedAt;
    Status status = Status::dispatched;
    /// Canonical public addresses the response yielded: distinct, sorted, at
    /// most 6.
    std::vector<std::string> resultURLs;
    /// "public-search-snippets", "public-page-excerpt" or
    /// "truncated-public-page".
    std::optional<std::string> coverage;
    /// SHA-256 of the job's `cloudPolicyJSON` at dispatch.
    std::optional<std::string> cloudPolicySHA256;
    /// A page read's reserved characters, 1 to 9000.
    std::optional<std::int64_t> reservedCharacters;

    /// A dispatched receipt: no results, nothing received, no policy digest
    /// and no reservation yet (the dispatcher sets those two before storing).
    static BackgroundPublicResearchReceipt dispatched(const UUID& id, Kind kind, std::optional<std::string> queryID,
                                                      std::optional<std::string> requestedURL, Date dispatchedAt);

    bool operator==(const BackgroundPublicResearchReceipt&) const = default;
    static constexpr auto fields();
};

std::string_view toString(BackgroundPublicResearchReceipt::Kind kind);
std::string_view toString(BackgroundPublicResearchReceipt::Status status);
void to_json(nlohmann::json& j, const BackgroundPublicResearchReceipt::Kind& value);
void from_json(const nlohmann::json& j, BackgroundPublicResearchReceipt::Kind& value);
void to_json(nlohmann::json& j, const BackgroundPublicResearchReceipt::Status& value);
void from_json(const nlohmann::json& j, BackgroundPublicResearchReceipt::Status& value);

constexpr auto BackgroundPublicResearchScope::Query::fields() {
    using R = BackgroundPublicResearchScope::Query;
    return json::fieldList(json::field("id", &R::id), json::field("text", &R::text));
}

constexpr auto BackgroundPublicResearchScope::fields() {
    using R = BackgroundPublicResearchScope;
    return json::fieldList(json::field("version", &R::version),
                           json::field("literalPublicClause", &R::literalPublicClause),
                           json::field("originatingRequestSHA256", &R::originatingRequestSHA256),
                           json::field("derivationRuleVersion", &R::derivationRuleVersion),
                           json::field("topicID", &R::topicID),
                           json::field("topicEvidenceSnapshotID", &R::topicEvidenceSnapshotID),
                           json::field("topicEvidenceSHA256", &R::topicEvidenceSHA256),
                           json::field("queries", &R::queries), json::field("literalSourceURLs", &R::literalSourceURLs));
}

constexpr auto BackgroundPublicResearchReceipt::fields() {
    using R = BackgroundPublicResearchReceipt;
    return json::fieldList(json::field("id", &R::id), json::field("kind", &R::kind),
                           json::field("queryID", &R::queryID), json::field("requestedURL", &R::requestedURL),
                           json::field("dispatchedAt", &R::dispatchedAt, json::ReferenceSecondsCoder{}),
                           json::field("receivedAt", &R::receivedAt, json::ReferenceSecondsCoder{}),
                           json::field("status", &R::status), json::field("resultURLs", &R::resultURLs),
                           json::field("coverage", &R::coverage),
                           json::field("cloudPolicySHA256", &R::cloudPolicySHA256),
                           json::field("reservedCharacters", &R::reservedCharacters));
}

void to_json(nlohmann::json& j, const BackgroundPublicResearchScope::Query& value);
void from_json(const nlohmann::json& j, BackgroundPublicResearchScope::Query& value);
void to_json(nlohmann::json& j, const BackgroundPublicResearchScope& value);
void from_json(const nlohmann::json& j, BackgroundPublicResearchScope& value);
void to_json(nlohmann::json& j, const BackgroundPublicResearchReceipt& value);
void from_json(const nlohmann::json& j, BackgroundPublicResearchReceipt& value);

} // namespace vesk::tasks
