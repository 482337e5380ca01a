// One tool call: authorisation, tool and grant, the policy snapshot, the
// arguments, the tool body and the way out through `finish`.

#include "ContextConnector/Router/ConnectorToolRouter.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"

#include <nlohmann/json.hpp>
#include <cmath>

namespace vesk::connector {

namespace {

constexpr std::size_t kAuditedNameCharacters = 80;
constexpr std::int64_t kInputErrorBudget = 128;
constexpr std::int64_t kFailureBudget = 256;
constexpr std::int64_t kNoteBudget = 256;
constexpr std::size_t kMaximumQueryCharacters = 2000;
constexpr std::size_t kMaximumNameCharacters = 200;
constexpr std::int64_t kMaximumSearchDays = 36'500;
constexpr std::int64_t kMaximumActivityDays = 14;
constexpr std::string_view kUnknownTool = "Unknown Tavren tool.";
constexpr std::string_view kAccessEvent = "connector_access";

std::int64_t budgetOf(ConnectorToolName tool) {
    switch (tool) {
    case ConnectorToolName::getProfile: return 2000;
    case ConnectorToolName::searchMemory: return 1800;
    case ConnectorToolName::getPersonOrProject: return 1200;
    case ConnectorToolName::getRecentActivity: return 1500;
    case ConnectorToolName::saveNote: break;
    }
    return kNoteBudget;
}

const json::Value* member(const json::Value& arguments, const std::string& field) {
    const auto found = arguments.find(field);
    return found == arguments.end() ? nullptr : &*found;
}

} // namespace

json::Value ConnectorToolRouter::parseObject(const std::string& inputJSON) {
    json::Value value;
    try {
        value = json::parse(inputJSON);
    } catch (const json::JsonError&) {
        throw ConnectorInputError::invalid("arguments");
    }
    if (!value.is_object()) throw ConnectorInputError::invalid("arguments");
    return value;
}

std::string ConnectorToolRouter::requiredString(const std::string& field, const json::Value& arguments,
                                                std::size_t maximumCharacters) {
    const json::Value* value = member(arguments, field);
    if (value == nullptr || !value->is_string()) throw ConnectorInputError::missing(field);
    std::string trimmed = text::trimmingWhitespaceAndNewlines(value->get_ref<const std::string&>());
    if (trimmed.empty() || text::characterCount(trimmed) > maximumCharacters) {
        throw ConnectorInputError::invalid(field);
    }
    return trimmed;
}

std::string ConnectorToolRouter::requiredVerbatimString(const std::string& field, const json::Value& arguments,
                                                        std::size_t maximumCharacters) {
    const json::Value* value = member(arguments, field);
    if (value == nullptr || !value->is_string()) throw ConnectorInputError::missing(field);
    const std::string& sent = value->get_ref<const std::string&>();
    if (text::trimmingWhitespaceAndNewlines(sent).empty() || text::characterCount(sent) > maximumCharacters) {
        throw ConnectorInputError::invalid(field);
    }
    return sent;
}

std::int64_t ConnectorToolRouter::optionalInteger(const std::string& field, const json::Value& arguments,
                                                  std::int64_t minimum, std::int64_t maximum,
                                                  std::optional<std::int64_t> fallback) {
    const json::Value* value = member(arguments, field);
    if (value == nullptr) {
        if (fallback) return *fallback;
        throw ConnectorInputError::missing(field);
    }
    std::optional<std::int64_t> whole;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(maximum)) whole = static_cast<std::int64_t>(number);
    } else if (value->is_number_integer()) {
        whole = value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && number >= static_cast<double>(minimum) &&
            number <= static_cast<double>(maximum)) {
            whole = static_cast<std::int64_t>(number);
        }
    }
    if (!whole || *whole < minimum || *whole > maximum) throw ConnectorInputError::invalid(field);
    return *whole;
}

ConnectorCallResult ConnectorToolRouter::call(const std::string& name, const std::string& inputJSON,
                                              const std::optional<std::string>& authorizationHeader, Date now) {
    const Date started = clock_->now();
    const std::string auditedName = text::prefix(name, kAuditedNameCharacters);

    Authorization authorization = authorize(authorizationHeader, now);
    if (const auto* denial = std::get_if<Denial>(&authorization)) {
        auditNamedDenial(denial->client, std::string(toString(denial->reason)), auditedName, now, started);
        return {denial->message, true};
    }
    const Allowed& caller = std::get<Allowed>(authorization);

    const std::optional<ConnectorToolName> tool = connectorToolNameFromString(name);
    if (!tool) {
        return finish(std::string(kUnknownTool), true, kInputErrorBudget, caller.client, caller.lease,
                      caller.clientLease, std::nullopt, auditedName, std::nullopt, std::string(kAccessEvent), now,
                      started, {});
    }
    return dispatch(caller, name, *tool, inputJSON, now, started);
}

ConnectorCallResult ConnectorToolRouter::dispatch(const Allowed& caller, const std::string& name,
                                                  ConnectorToolName tool, const std::string& inputJSON, Date now,
                                                  Date started) {
    if (!caller.clientLease.grants.contains(requiredGrant(tool))) {
        auditNamedDenial(caller.client, std::string(toString(ConnectorDenialReason::noGrant)), name, now, started);
        return {std::string(ConnectorMessages::noGrant), true};
    }
    if (tool == ConnectorToolName::saveNote) return completeNoteSave(caller, inputJSON, now, started);

    const std::optional<kit::CloudContentPolicy> snapshot = visibility_.current();
    if (!snapshot) {
        auditNamedDenial(caller.client, std::string(toString(ConnectorDenialReason::cloudPolicyUnavailable)), name,
                         now, started);
        return {std::string(ConnectorMessages::cloudPolicyUnavailable), true};
    }
    if (!runtimeGate_->isCurrent(caller.lease)) {
        auditNamedDenial(caller.client, std::string(toString(ConnectorDenialReason::connectorDisabled)), name, now,
                         started);
        return {std::string(ConnectorMessages::connectorDisabled), true};
    }
    if (registry_->authorizationIndex()->status(caller.clientLease) !=
        ConnectorClientAuthorizationLeaseStatus::current) {
        return {std::string(ConnectorMessages::badToken), true};
    }

    const auto answer = [&](const std::string& text, bool isError, std::int64_t budget,
                            const std::optional<std::string>& query) {
        return finish(text, isError, budget, caller.client, caller.lease, caller.clientLease, snapshot, name, query,
                      std::string(kAccessEvent), now, started, {});
    };
    try {
        std::optional<std::string> query;
        const std::string text = runReadTool(tool, parseObject(inputJSON), now, *snapshot, query);
        return answer(text, false, budgetOf(tool), query);
    } catch (const ConnectorInputError& error) {
        return answer(error.what(), true, kInputErrorBudget, std::nullopt);
    } catch (const std::exception&) {
        return answer(std::string(ConnectorMessages::internalError), true, kFailureBudget, std::nullopt);
    }
}

std::string ConnectorToolRouter::runReadTool(ConnectorToolName tool, const json::Value& arguments, Date now,
                                             const kit::CloudContentPolicy& policy,
                                             std::optional<std::string>& query) const {
    switch (tool) {
    case ConnectorToolName::getProfile: return profile(now, policy);
    case ConnectorToolName::searchMemory: {
        std::string text = requiredString("query", arguments, kMaximumQueryCharacters);
        const auto daysBack =
            arguments.contains("days_back")
                ? std::optional(optionalInteger("days_back", arguments, 1, kMaximumSearchDays, std::nullopt))
                : std::nullopt;
        const auto maximumResults = static_cast<int>(
            optionalInteger("max_results", arguments, 1, searchMaximumResults, searchDefaultResults));
        query = text;
        return searchMemory(text, daysBack, maximumResults, now, policy);
    }
    case ConnectorToolName::getPersonOrProject: {
        std::string name = requiredString("name", arguments, kMaximumNameCharacters);
        query = name;
        return personOrProject(name, now, policy, true);
    }
    case ConnectorToolName::getRecentActivity:
        return recentActivity(optionalInteger("days_back", arguments, 1, kMaximumActivityDays, 1), now, policy);
    case ConnectorToolName::saveNote: break;
    }
    throw ConnectorInputError::invalid("arguments");
}

ConnectorCallResult ConnectorToolRouter::completeNoteSave(const Allowed& caller, const std::string& inputJSON,
                                                          Date now, Date started) {
    const std::string tool(toString(ConnectorToolName::saveNote));
    const auto failure = [&](const std::string& text, std::int64_t budget) {
        return finish(text, true, budget, caller.client, caller.lease, caller.clientLease, std::nullopt, tool,
                      std::nullopt, std::string(kAccessEvent), now, started, {});
    };

    std::string note;
    SaveOutcome outcome;
    try {
        note = requiredVerbatimString("note", parseObject(inputJSON), maximumNoteCharacters);
        outcome = saveNote(note, caller.client, caller.lease, caller.clientLease, now);
    } catch (const ConnectorInputError& error) {
        return failure(error.what(), kInputErrorBudget);
    } catch (const std::exception&) {
        return failure(std::string(ConnectorMessages::internalError), kFailureBudget);
    }

    if (outcome.denial) {
        auditNamedDenial(outcome.denial->client, std::string(toString(outcome.denial->reason)), tool, now, started);
        return {outcome.denial->message, true};
    }
    if (outcome.writeLimitReached) {
        auditNamedDenial(caller.client, "write_limit", tool, now, started);
        return {std::string(ConnectorMessages::writeLimit), true};
    }

    ConnectorCallResult result =
        finish(outcome.message, false, kNoteBudget, caller.client, caller.lease, caller.clientLease, std::nullopt,
               tool, note, "connector_write", now, started,
               {{"deduplicated", outcome.deduplicated ? "true" : "false"}});
    if (outcome.cardId && (result.isError || !runtimeGate_->isCurrent(caller.lease))) {
        // The client never learnt of the note cleanly: take it back.
        try {
            store_->deleteCard(*outcome.cardId);
        } catch (const std::exception&) {
            // Best effort; the write still returns to the day's budget below.
        }
        releaseWrite(caller.client.id, now);
        if (!runtimeGate_->isCurrent(caller.lease)) return {std::string(ConnectorMessages::connectorDisabled), true};
    }
    return result;
}

} // namespace vesk::connector
