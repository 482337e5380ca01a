#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"

#include "Base/Json/Enum.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

#include <cmath>
#include <iterator>
#include <utility>

namespace vesk::kit {

namespace {

using URLRelation = DeveloperDiagnosticMetadata::URLRelation;

constexpr std::pair<URLRelation, std::string_view> kURLRelationRaw[] = {
    {URLRelation::exact, "exact"},
    {URLRelation::equivalent, "equivalent"},
    {URLRelation::unavailable, "unavailable"},
    {URLRelation::sameOriginChanged, "same_origin_changed"},
    {URLRelation::crossOrigin, "cross_origin"},
};
constexpr json::EnumTable<URLRelation> kURLRelationTable{"URLRelation", kURLRelationRaw};

constexpr std::string_view kURLRelationKey = "url_relation";

// The vocabularies. Lookups are exact and case-sensitive.
constexpr std::string_view kEventTitles[] = {
    "Accepted request cancelled", "Accepted request done", "Accepted request ended before delivery",
    "Accepted request failed", "Accepted typed request", "Accepted voice request",
    "Action phase timing", "Active guide follow-up", "Answer continuation started",
    "Ask blank success blocked", "Ask context assembled",
    "Ask ended with an unresolved tool failure", "Ask expanded into bounded work",
    "Ask failure presented", "Ask failure suppressed after computer use handoff",
    "Ask failure suppressed after guidance handoff", "Ask foreground identity",
    "Ask handed off to task owner", "Ask model hop completed", "Ask model hop started",
    "Ask model promoted after tool use", "Ask model request started", "Ask model turn completed",
    "Ask overlay settled", "Ask preparation started", "Ask produced no answer",
    "Ask prompt redacted", "Ask response delivered", "Ask returned a partial result",
    "Ask saved-result answer delivered", "Ask submission accepted", "Ask thread history selected",
    "Ask transport cancelled", "Ask turn cancelled", "Ask turn failed", "Ask visible observation",
    "Ask work limit returned partial result", "Background handoff conversation deferred",
    "Background plan handed to app", "Background worker unavailable", "Compound goal state",
    "Compound partial result preserved", "Computer Use attempt returned",
    "Computer Use controller started", "Computer Use ownership handed off",
    "Computer-use navigation boundary", "Computer-use planner timing",
    "Computer-use prompt redacted", "Computer-use session", "Computer-use step outcome",
    "Connector discovery unavailable", "Consolidation pass", "Context assembled",
    "Context Connector could not start", "Context Connector started", "Context Connector stopped",
    "Context retrieval started", "Controller outcome could not be saved",
    "Daily-summary prompt redacted", "Deep lane failed", "Deep lane handed off to Screen Guidance",
    "Deep voice lane completed", "Deep voice model failed", "Developer walkthrough checkpoint",
    "Direct action blocked", "Direct action finished", "Direct action result",
    "Direct action started", "Display facts unavailable — synthetic geometry used",
    "Distillation batch completed", "Distillation batch started", "Distillation prompt redacted",
    "Document plan handed to app", "Embedding unavailable", "Entity ambiguous — not linked",
    "Execution attempt ended", "Execution attempt resolved", "Execution attempt started",
    "Execution lane selected", "Execution recovery selected", "Failure opened readable recovery",
    "Fast voice exchange retained", "Goal capabilities selected", "Guidance audio started",
    "Guidance click event observed", "Guidance click missed the ring",
    "Guidance click monitors installed", "Guidance click wait timed out",
    "Guidance continued with Next", "Guidance cue committed — Ask handoff",
    "Guidance cue panels configured", "Guidance ignored any_meaningful_change on a click step",
    "Guidance narration invalidated", "Guidance post-click read", "Guidance ring hit received",
    "Guidance ring removed", "Guidance target invalidated during reacquisition",
    "Guidance waiting for explicit continuation or reacquisition", "Hybrid retrieval",
    "Immediate acknowledgement", "Immediate acknowledgement requested", "Independent timer failed",
    "Independent timer started", "Independent timer verified",
    "Initial context retrieval unavailable", "Knowledge-import chunk redacted", "Lane selected",
    "Local controller handoff selected", "Local outcome could not be saved",
    "Local request receipt could not be saved", "Marked-capture distillation completed",
    "Marked-capture distillation started", "Model request", "Model request measured",
    "Model request started", "Model response", "Model response returned", "Model usage",
    "Native action phase", "Navigation remains unconfirmed", "Navigation verified",
    "Observation accepted", "Observation deduplicated", "Observation dropped",
    "OpenAI web response", "Pending batches deferred", "Personal evidence coverage",
    "Profile-import prompt redacted", "Proposal prompt redacted",
    "Public product lookup correction requested", "Realtime voice failed; preserving request",
    "Request contract selected", "Request failed", "Request outcome could not be saved",
    "Request outcome selected", "Saved result receipt returned", "Screen acquisition",
    "Screen guidance observation blocked", "Screen guidance prepare failed",
    "Screen-guidance local spreadsheet chart plan", "Screen-guidance plan decode failed",
    "Screen-guidance planner decode exhausted — Ask handoff", "Screen-guidance prompt redacted",
    "Semantic retrieval unavailable", "Speech recognition result", "Stop requested",
    "Stopped accepted request", "Surface display resolved", "Task outcome reconciled",
    "Task timing", "Thinking prefix changed", "Tool cancelled", "Tool result", "Tool started",
    "Turn lane classified", "Two-lane voice event", "Two-lane voice phase", "Two-lane voice reply",
    "Two-lane voice turn cancelled", "Visible sources acquired", "Vision guidance grounding failed",
    "Vision guidance prompt redacted", "Vision guidance screenshot blocked",
    "Vision guidance screenshot incomplete", "Vision guidance screenshot unavailable",
    "Visual Answer disclosure changed", "Visual generation correction requested",
    "Voice acceptance could not be saved", "Voice answer prepared", "Voice cancelled",
    "Voice capture stopped", "Voice contextual answer fast start", "Voice direct action fast start",
    "Voice end ignored", "Voice event", "Voice finalizing", "Voice full pipeline fast start",
    "Voice guidance fast start", "Voice guidance outcome was not saved", "Voice handoff suppressed",
    "Voice hold too short", "Voice listening started", "Voice Mac task outcome was not saved",
    "Voice notice card presented", "Voice notice flashed at notch",
    "Voice receipt playback started", "Voice receipt selected", "Voice receipt settled",
    "Voice surface rejected stale display geometry", "Voice transcript ready",
    "Voice turn abandoned", "Voice turn event", "Voice turn phase",
    "Voice visual kept without speech", "Voice visual presented", "Voice visual rejected",
    "Voice YouTube action fast start", "Voice-first fell back to text", "Voice-first turn ended",
    "Work-limit partial answer preserved",
};
static_assert(std::size(kEventTitles) == 200);

constexpr std::string_view kFields[] = {
    "action_id", "activation", "actual_app", "approval", "approval_pending", "attempt",
    "attempt_id", "audio", "binding_reason", "bound_app", "budget", "bytes", "capability",
    "categories", "characters", "chars", "checkpoints", "chunk", "chunks", "code", "collapse",
    "completed", "computer_use_preparation", "controller_id", "controller_started",
    "correlation_id", "deadline_seconds", "decision", "decode_attempt", "diagnostic_schema",
    "discarded_without_send", "durable_task_receipt", "effect_state", "elapsed_ms", "engine",
    "error", "error_code", "event", "expected_app", "failure", "failure_class", "final",
    "finalizing", "first_output_ms", "first_token", "generation", "generation_began", "goal_id",
    "goal_index", "goal_state", "handoff", "hard", "hits", "hop", "http_status", "image",
    "input_origin", "input_tokens", "intent", "kind", "lane", "level", "locale", "max_tool_rounds",
    "memory_budget", "memory_chars", "method", "modality", "model", "mutation_committed",
    "network_code", "no_tools_reason", "observation_id", "operation", "origin", "outcome",
    "output_tokens", "passes", "persisted_pending", "phase", "playback_verified",
    "preparation_model_calls", "prepared", "profile_budget", "profile_chars", "proof_kind",
    "provider", "provider_code", "query_class", "reason", "reasoning", "receipt_category",
    "receipt_template", "recognition_confidence", "recognition_language",
    "recognition_language_source", "recovery", "request_id", "resource_id", "response_chars",
    "route", "rule", "scope", "screen_read", "searches", "semantic_unavailable", "sequence",
    "session", "session_id", "session_started", "soft", "source", "source_id", "source_ids",
    "sources", "spoke", "state", "status", "step", "step_id", "stop", "stop_reason", "stt",
    "sufficiency", "suppression_reason", "synthesis_only", "target_source", "task_completed",
    "task_effect_completion_claimed", "task_id", "terminal", "thread_id", "tool", "tool_calls",
    "tool_rounds", "tools", "tools_offered", "transition", "type", "url_relation", "valid_spec",
    "vision", "work_profile", "work_seconds",
};
static_assert(std::size(kFields) == 144);

constexpr std::string_view kMetricFields[] = {
    "active_work_deadline_seconds", "answer_characters", "assembly_ms", "attempt", "ax_elements",
    "ax_trusted", "backing_scale", "batches", "bubble_ignores_mouse", "budget_rejected_pending",
    "cache_read_tokens", "cache_write_tokens", "candidates", "cards_written", "category_count",
    "cg_event", "characters", "characters_so_far", "chunk", "chunks", "composer_declined",
    "connected_displays", "considered", "cue_to_audio_ms", "cursor_ignores_mouse", "cutout_width",
    "deadline_seconds", "decode_attempt", "depth", "display_id", "distance_points",
    "dropped_blocks", "duration_ms", "elapsed_ms", "eligible_tool_definitions",
    "embedding_cache_hits", "embedding_cache_misses", "empty_fallback", "entity_candidates",
    "extended_from_start", "first_useful_output_available", "first_useful_output_ms",
    "focus_ignores_mouse", "fts_candidates", "fused_candidates", "generation", "global",
    "has_pixel_size", "has_pixels", "has_screen_frame", "held_seconds", "historical_threads",
    "history_budget_tokens", "history_messages", "hit", "hits", "hop", "image_kb", "image_offered",
    "images", "initial_deadline_seconds", "input_characters", "input_monitoring", "input_tokens",
    "invalidated_sources", "latency_ms", "local", "low_confidence", "max_steps", "max_tool_rounds",
    "memory_budget", "memory_characters", "message_count", "moments", "now_characters",
    "observation_ms", "omitted_profile", "output_characters", "output_limited",
    "output_token_ceiling", "output_tokens", "pack_budget_rejected", "pack_selected",
    "pending_batch", "prior_steps", "profile_budget", "profile_characters", "proposed_height",
    "proposed_width", "provider_prefill_available", "regenerated", "rejected_changed_sources",
    "rejected_ungrounded", "release_to_ack_playback_ms", "release_to_capture_stopped_ms",
    "release_to_receipt_selection_ms", "repair_attempt", "repair_attempts", "repair_escalated",
    "reported_cache_read_tokens", "reported_cache_read_tokens_available",
    "reported_cache_write_tokens", "reported_cache_write_tokens_available", "reported_input_tokens",
    "reported_input_tokens_available", "reported_output_tokens", "reported_output_tokens_available",
    "reported_uncached_tokens", "reported_uncached_tokens_available", "request_bytes",
    "resolved_height", "resolved_width", "response_characters", "rolled_up_cards", "scope_rejected",
    "screen_height", "screen_width", "selected", "selected_pending", "selected_profile", "sequence",
    "serialization_ms", "shape_ignores_mouse", "snapshot_age_ms", "sources", "step", "steps_total",
    "stream_terminal", "synthesis_only", "target_height_points", "target_width_points",
    "targeted_queries", "text_characters", "tool_calls", "tool_definitions", "tool_hops_used",
    "tool_rounds_started", "top_score", "trail_moments", "transcript_characters", "turn_index",
    "ui_element_count", "validation_drops", "vector_candidates", "visible_top", "vision_calls",
    "visual_count",
};
static_assert(std::size(kMetricFields) == 147);

constexpr std::string_view kAuditEventNames[] = {
    "action_navigation_verified", "app_state_read", "ask_empty_answer", "ask_work_limit_partial",
    "cloud_call", "cloud_distill", "cloud_distill_failed", "cloud_distill_policy_denied",
    "computer_use_navigation_boundary", "connector_client_paired", "connector_client_revoked",
    "connector_denied", "currency_rate_lookup", "daily_summary_compose",
    "daily_summary_policy_denied", "delete_range", "distill_budget_fallback",
    "distill_local_fallback", "dossier_synthesis", "dwim_policy_denied", "dwim_propose",
    "dwim_skipped_budget", "evidence_selection_relay_attempt", "export",
    "knowledge_import_analysis", "knowledge_import_analysis_local", "knowledge_import_completed",
    "knowledge_import_reconciliation", "personal_skill_update", "profile_seed_structuring",
    "profile_seed_structuring_failed", "tool_exec", "turn_routing_relay_attempt",
    "voice_receipt_relay_attempt", "weather_lookup", "web_page_read", "web_search",
};
static_assert(std::size(kAuditEventNames) == 37);

template <std::size_t N>
std::unordered_set<std::string_view> makeSet(const std::string_view (&entries)[N]) {
    return std::unordered_set<std::string_view>(std::begin(entries), std::end(entries));
}

/// A letter, mark or number of any script, or one of the five punctuation
/// characters a token may hold. Ill-formed UTF-8 decodes as U+FFFD, which
/// is none of these.
bool isTokenScalar(char32_t scalar) {
    switch (scalar) {
    case U'_': case U'-': case U'.': case U',': case U':': return true;
    default: break;
    }
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool startsWithBearer(std::string_view value) {
    // Only the ASCII letters B, E, A and R lower-case to these letters, so a
    // byte-wise comparison equals comparing the value's full lower-case form.
    constexpr std::string_view kBearer = "bearer";
    if (value.size() < kBearer.size()) return false;
    for (std::size_t i = 0; i < kBearer.size(); ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kBearer[i]) return false;
    }
    return true;
}

/// Steps 4 to 6 of the token rule: the characters and the credential
/// prefixes, without the length limits.
bool passesTokenShape(std::string_view value) {
    for (std::size_t offset = 0; offset < value.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(value, offset);
        if (!isTokenScalar(decoded.scalar)) return false;
        offset += decoded.length;
    }
    if (value.starts_with(DeveloperDiagnosticMetadata::kSecretKeyPrefix)) return false;
    return !startsWithBearer(value);
}

/// The plain decimal text of a JSON number or boolean, or nothing for a
/// value that is neither or not finite.
std::optional<std::string> plainNumber(const json::Value& value) {
    switch (value.type()) {
    case json::Value::value_t::boolean: return value.get<bool>() ? "1" : "0";
    case json::Value::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case json::Value::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case json::Value::value_t::number_float: {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return json::formatDouble(d);
    }
    default: return std::nullopt;
    }
}

/// The pairs of a detail that is a JSON object, or nothing when the detail
/// is not one (then it is read as key=value text).
std::optional<std::map<std::string, std::string>> jsonPairs(std::string_view detail) {
    // Only an object is read: spare the parser (and its exception) the
    // key=value lines that make up nearly every detail.
    const auto first = detail.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || detail[first] != '{') return std::nullopt;
    json::Value parsed;
    try {
        parsed = json::parse(detail);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    if (!parsed.is_object()) return std::nullopt;
    const auto& allowed = DeveloperDiagnosticMetadata::fields();
    std::map<std::string, std::string> pairs;
    for (auto member = parsed.cbegin(); member != parsed.cend(); ++member) {
        const std::string& key = member.key();
        const json::Value& value = member.value();
        if (!allowed.contains(key)) continue;
        if (value.is_string()) {
            if (auto kept = DeveloperDiagnosticMetadata::token(value.get_ref<const std::string&>(),
                                                               DeveloperDiagnosticMetadata::kMaximumValueBytes)) {
                pairs[key] = std::move(*kept);
            }
        } else if (auto number = plainNumber(value)) {
            pairs[key] = std::move(*number);
        }
    }
    return pairs;
}

/// The allowed pairs of a whitespace-separated key=value text.
std::map<std::string, std::string> textPairs(std::string_view detail) {
    const auto& allowed = DeveloperDiagnosticMetadata::fields();
    std::map<std::string, std::string> pairs;
    auto take = [&](std::string_view piece) {
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = piece.substr(0, equals);
        if (!allowed.contains(key)) return;
        if (auto value = DeveloperDiagnosticMetadata::token(piece.substr(equals + 1),
                                                            DeveloperDiagnosticMetadata::kMaximumValueBytes)) {
            pairs[std::string(key)] = std::move(*value);
        }
    };
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < detail.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(detail, offset);
        if (text::isWhitespaceOrNewline(decoded.scalar)) {
            if (offset > start) take(detail.substr(start, offset - start));
            start = offset + decoded.length;
        }
        offset += decoded.length;
    }
    if (detail.size() > start) take(detail.substr(start));
    return pairs;
}

} // namespace

std::string_view toString(URLRelation relation) { return kURLRelationTable.toString(relation); }

std::optional<URLRelation> urlRelationFromString(std::string_view raw) {
    return kURLRelationTable.fromString(raw);
}

const std::unordered_set<std::string_view>& DeveloperDiagnosticMetadata::eventTitles() {
    static const auto set = makeSet(kEventTitles);
    return set;
}

const std::unordered_set<std::string_view>& DeveloperDiagnosticMetadata::fields() {
    static const auto set = makeSet(kFields);
    return set;
}

const std::unordered_set<std::string_view>& DeveloperDiagnosticMetadata::metricFields() {
    static const auto set = makeSet(kMetricFields);
    return set;
}

const std::unordered_set<std::string_view>& DeveloperDiagnosticMetadata::auditEventNames() {
    static const auto set = makeSet(kAuditEventNames);
    return set;
}

std::optional<std::string> DeveloperDiagnosticMetadata::token(std::optional<std::string_view> value,
                                                              std::size_t maximumBytes) {
    if (!value || value->empty() || value->size() > maximumBytes) return std::nullopt;
    if (!passesTokenShape(*value)) return std::nullopt;
    return std::string(*value);
}

std::string DeveloperDiagnosticMetadata::title(std::string_view title, std::string_view fallback) {
    if (eventTitles().contains(title)) return std::string(title);
    for (std::string_view prefix : kTargetTitlePrefixes) {
        if (!title.starts_with(prefix)) continue;
        const std::string_view target = title.substr(prefix.size());
        if (!target.empty() && target.size() <= kMaximumTargetBytes && passesTokenShape(target) &&
            target.find('.') != std::string_view::npos && target.find_first_of(",:") == std::string_view::npos) {
            return std::string(title);
        }
    }
    return std::string(fallback);
}

std::optional<std::string> DeveloperDiagnosticMetadata::detail(std::optional<std::string_view> detail) {
    if (!detail || detail->size() > kMaximumDetailBytes) return std::nullopt;
    std::map<std::string, std::string> pairs;
    if (auto fromJSON = jsonPairs(*detail)) {
        pairs = std::move(*fromJSON);
    } else {
        pairs = textPairs(*detail);
    }
    if (const auto relation = pairs.find(std::string(kURLRelationKey));
        relation != pairs.end() && !urlRelationFromString(relation->second)) {
        pairs.erase(relation);
    }
    if (pairs.empty()) return std::nullopt;
    std::string out;
    std::size_t count = 0;
    for (const auto& [key, value] : pairs) {
        if (count == kMaximumEntries) break;
        if (count > 0) out += ' ';
        out += key;
        out += '=';
        out += value;
        ++count;
    }
    return out;
}

DeveloperDiagnosticMetadata::Metrics DeveloperDiagnosticMetadata::metrics(const Metrics& metrics) {
    const auto& allowed = metricFields();
    Metrics kept;
    for (const auto& [key, value] : metrics) {
        if (kept.size() == kMaximumEntries) break;
        if (std::isfinite(value) && allowed.contains(key)) kept.emplace(key, value);
    }
    return kept;
}

std::string DeveloperDiagnosticMetadata::auditEventName(std::string_view name) {
    if (auditEventNames().contains(name)) return std::string(name);
    return std::string(kUnknownAuditEventName);
}

} // namespace vesk::kit
