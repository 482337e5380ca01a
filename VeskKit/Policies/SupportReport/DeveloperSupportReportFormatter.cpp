#include "VeskKit/Policies/SupportReport/DeveloperSupportReportFormatter.h"

#include "VeskKit/Policies/SupportReport/SupportReportLines.h"

#include "Base/Text/Unicode.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperSupportReportRedaction.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vesk::kit {

namespace {

using Formatter = DeveloperSupportReportFormatter;
using Group = Formatter::ReportGroup;
using Input = DeveloperSupportReportInput;

constexpr std::string_view kDash = " — ";
constexpr std::string_view kTruncationMarker = "\n\n[Report truncated at 256 KB]";

/// A clipped field and whether it was clipped.
std::string clip(std::string_view text, std::size_t bytes, bool& clipped) {
    if (text.size() > bytes) clipped = true;
    return Formatter::clippedUTF8(text, bytes);
}

std::string boundedPrefix(std::string_view text, std::size_t maximumBytes, std::string_view marker) {
    if (text.size() <= maximumBytes) return std::string(text);
    std::size_t keep = maximumBytes > marker.size() ? maximumBytes - marker.size() : 0;
    while (keep > 0 && !text::isValidUTF8(text.substr(0, keep))) --keep;
    return std::string(text.substr(0, keep)) + std::string(marker);
}

/// Finder-style order: letter case ignored, runs of digits by value.
bool localizedStandardLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            auto na = a.substr(i, ei - i);
            auto nb = b.substr(j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        const int la = std::tolower(ca);
        const int lb = std::tolower(cb);
        if (la != lb) return la < lb;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::string_view surfaceCode(const std::optional<ResponsePresentationSurface>& surface) {
    if (!surface) return "unknown";
    switch (*surface) {
    case ResponsePresentationSurface::spatialGuide: return "spatial_guide";
    case ResponsePresentationSurface::voiceOnly: return "voice_only";
    case ResponsePresentationSurface::visualOverlay: return "visual_overlay";
    case ResponsePresentationSurface::compactOverlay: return "compact_overlay";
    case ResponsePresentationSurface::readingCanvas: return "reading_canvas";
    case ResponsePresentationSurface::approval: return "approval";
    }
    return "unknown";
}

// ---- rows --------------------------------------------------------------------

Group hiddenOutcomeGroup(const Input::HiddenOutcome& outcome) {
    Group group;
    group.text = "- " + clip(outcome.kind(), 256, group.clipped) + ": " + clip(outcome.status(), 128, group.clipped);
    if (outcome.detail() && !outcome.detail()->empty()) {
        group.text += std::string(kDash) + clip(*outcome.detail(), 3200, group.clipped);
    } else if (outcome.contentOmitted()) {
        group.text += std::string(kDash) + "[unclassified outcome content omitted]";
    }
    if (outcome.execution()) group.text += std::string(kDash) + outcome.execution()->detail();
    return group;
}

Group traceGroup(const DeveloperTraceEvent& trace) {
    Group group;
    group.text = "- " + Formatter::timestamp(trace.ts()) + " [" + std::string(toString(trace.stage())) + "] " +
                 clip(trace.title(), 512, group.clipped);
    if (trace.detail() && !trace.detail()->empty()) {
        group.text += std::string(kDash) + clip(*trace.detail(), 2400, group.clipped);
    }
    if (!trace.metrics().empty()) {
        group.text += "\n  metrics: ";
        std::size_t written = 0;
        for (const auto& [key, value] : trace.metrics()) {
            if (key.size() >= 65) group.clipped = true;
            if (written == 32) {
                group.clipped = true;
                break;
            }
            if (written > 0) group.text += ", ";
            group.text += Formatter::clippedUTF8(key, 64) + "=" + DeveloperTaskSpan::decimalText(value);
            ++written;
        }
    }
    return group;
}

Group auditGroup(const AuditLogEntry& entry) {
    Group group;
    group.text = "- " + Formatter::timestamp(entry.ts) + " " + clip(entry.event, 512, group.clipped);
    if (entry.model && !entry.model->empty()) group.text += " model=" + clip(*entry.model, 512, group.clipped);
    if (!entry.dataCategories.empty()) {
        auto categories = entry.dataCategories;
        std::stable_sort(categories.begin(), categories.end());
        if (categories.size() > 16) {
            group.clipped = true;
            categories.resize(16);
        }
        group.text += " categories=";
        for (std::size_t i = 0; i < categories.size(); ++i) {
            if (i > 0) group.text += ",";
            group.text += clip(categories[i], 256, group.clipped);
        }
    }
    if (entry.detail && !entry.detail->empty()) {
        group.text += std::string(kDash) + clip(*entry.detail, 3200, group.clipped);
    }
    return group;
}

std::string conversationSection(const std::vector<Input::ConversationEntry>& conversation, std::size_t budget) {
    if (conversation.empty()) return {};
    const std::size_t quarter = budget / 4;
    std::vector<Group> groups;
    for (std::size_t i = conversation.size(); i-- > 0;) {
        const auto& entry = conversation[i];
        Group group;
        std::string body;
        if (entry.contentScope() == Input::ContentScope::metadataOnly) {
            body = "[generated content omitted; status metadata only]";
        } else {
            body = Formatter::redactedDiagnosticText(clip(entry.text(), 24000, group.clipped));
        }
        body = clip(body, quarter, group.clipped);
        std::vector<std::string> lines;
        lines.push_back(std::to_string(i + 1) + ". " + std::string(toString(entry.role)) + ": " + body);
        if (entry.requestID()) {
            lines.push_back("   request_id: " + *entry.requestID());
        } else {
            lines.push_back("   acceptance: unavailable (no accepted request ID; dispatch is not inferred)");
        }
        if (entry.outcome) {
            lines.push_back("   outcome: " + std::string(toString(*entry.outcome)));
        } else if (entry.hasError()) {
            lines.push_back("   outcome: failed (legacy error marker; terminal receipt unavailable)");
        }
        if (entry.hasError()) lines.push_back("   error metadata: " + entry.error().value_or("unavailable"));
        if (entry.omittedVisualCount() > 0) {
            lines.push_back("   visual payloads omitted: " + std::to_string(entry.omittedVisualCount()));
        }
        group.text = supportreport::joined(lines);
        groups.push_back(std::move(group));
    }
    return Formatter::section("Conversation", groups, budget, "older conversation entries", true);
}

std::string captureSection(const std::vector<DeveloperCaptureAttempt>& attempts) {
    std::vector<std::string> lines{"", "[Pre-transcription capture attempts]",
                                   "Content-free microphone attempts; no accepted text or prior question is inferred."};
    if (attempts.empty()) {
        lines.push_back("Capture-attempt receipts unavailable in this process.");
        return supportreport::joined(lines);
    }
    std::vector<DeveloperCaptureAttempt> kept = attempts;
    if (kept.size() >= 7) {
        lines.push_back(std::to_string(kept.size() - 6) + " older capture attempts omitted.");
        kept.erase(kept.begin(), kept.end() - 6);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.startedAt < b.startedAt; });
    for (const auto& attempt : kept) {
        std::string line = "- " + Formatter::timestamp(attempt.startedAt);
        line += " attempt=" + DeveloperDiagnosticMetadata::token(attempt.id, 128).value_or("unavailable");
        line += " generation=" + std::to_string(attempt.generation);
        line += " outcome=" + std::string(toString(attempt.outcome));
        if (attempt.finishedAt) line += " finished=" + Formatter::timestamp(*attempt.finishedAt);
        if (auto code = DeveloperDiagnosticMetadata::token(attempt.errorCode, 128)) line += " error_code=" + *code;
        line += std::string(" retry=") + (attempt.isRetry ? "1" : "0");
        if (attempt.httpStatus && *attempt.httpStatus >= 100 && *attempt.httpStatus <= 599) {
            line += " http_status=" + std::to_string(*attempt.httpStatus);
        }
        if (attempt.networkCode) line += " network_code=" + std::to_string(*attempt.networkCode);
        lines.push_back(std::move(line));
    }
    return supportreport::joined(lines);
}

std::string metadataSection(const Input::Metadata& metadata) {
    std::vector<std::pair<std::string, std::string>> entries(metadata.begin(), metadata.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return localizedStandardLess(a.first, b.first); });
    std::vector<Group> groups;
    for (const auto& [key, value] : entries) {
        Group group;
        group.text = clip(key, 128, group.clipped) + ": " + clip(value, 1024, group.clipped);
        groups.push_back(std::move(group));
    }
    return Formatter::section("Metadata", groups, 4096, "metadata fields", false);
}

} // namespace

std::string Formatter::redactedDiagnosticText(std::string_view text) {
    return DeveloperSupportReportRedaction::redactedDiagnosticText(text);
}

std::string Formatter::clippedUTF8(std::string_view text, std::size_t maximumBytes) {
    return boundedPrefix(text, maximumBytes, "…");
}

std::string Formatter::boundedUTF8(std::string_view text, std::size_t maximumBytes) {
    return boundedPrefix(text, maximumBytes, kTruncationMarker);
}

std::string Formatter::timestamp(std::int64_t unixMillis) {
    const std::int64_t seconds = unixMillis >= 0 ? unixMillis / 1000 : -((-unixMillis + 999) / 1000);
    const std::int64_t millis = unixMillis - seconds * 1000;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return buffer;
}

std::string Formatter::section(std::string_view title, const std::vector<ReportGroup>& groups, std::size_t budget,
                               std::string_view omittedDescription, bool oldestFirst, std::size_t maximumGroups) {
    const std::size_t taken = std::min(groups.size(), maximumGroups);
    const std::size_t perGroup = std::min<std::size_t>(budget > 1024 ? budget - 1024 : 0, 60000);
    const std::size_t limit = budget > 512 ? budget - 512 : 0;
    std::vector<std::string> kept;
    std::size_t total = 0;
    bool clipped = false;
    for (std::size_t i = 0; i < taken; ++i) {
        const std::string sanitised = redactedDiagnosticText(groups[i].text);
        std::string text = clippedUTF8(sanitised, perGroup);
        const std::size_t cost = text.size() + 1;
        if (total + cost > limit) break;
        if (groups[i].clipped || sanitised.size() > perGroup) clipped = true;
        kept.push_back(std::move(text));
        total += cost;
    }
    if (oldestFirst) std::reverse(kept.begin(), kept.end());
    std::vector<std::string> lines{"", "[" + std::string(title) + "]"};
    if (groups.size() > kept.size()) {
        lines.push_back(std::to_string(groups.size() - kept.size()) + " " + std::string(omittedDescription) +
                        " omitted to fit the report limits.");
    }
    if (clipped) {
        lines.push_back("Oversized fields were clipped within this section; the report may be smaller than 256 KB.");
    }
    lines.insert(lines.end(), kept.begin(), kept.end());
    return supportreport::joined(lines);
}

std::string Formatter::format(const DeveloperSupportReportInput& input) const {
    std::vector<std::string> parts;
    const std::string header[] = {
        "Ask Tavren developer support report",
        "Generated: " + timestamp(input.generatedAt),
        "App: " + clippedUTF8(input.appVersion, 128) + " (" + clippedUTF8(input.buildNumber, 128) + ")",
        "macOS: " + clippedUTF8(input.operatingSystem, 256),
        "Thread: " + (input.threadID ? clippedUTF8(*input.threadID, 128) : std::string("none")),
        "Presentation: " + std::string(surfaceCode(input.presentationSurface)),
        "Privacy: generated answers, visual payloads, ambient context, prompt/body previews, media and credentials "
        "are excluded.",
        "Scope: accepted input, observable stages and explicitly classified public plans/effects; no hidden model "
        "reasoning.",
    };
    for (const auto& line : header) parts.push_back(redactedDiagnosticText(line));

    if (!input.additionalMetadata().empty()) parts.push_back(metadataSection(input.additionalMetadata()));
    if (!input.conversation.empty()) parts.push_back(conversationSection(input.conversation, 24576));
    parts.push_back(taskChainSection(input.taskTimeline()));
    parts.push_back(captureSection(input.captureAttempts));
    if (!input.hiddenOutcomes.empty()) {
        std::vector<Group> groups;
        for (auto it = input.hiddenOutcomes.rbegin(); it != input.hiddenOutcomes.rend(); ++it) {
            groups.push_back(hiddenOutcomeGroup(*it));
        }
        parts.push_back(section("Hidden outcomes", groups, 8192, "older outcomes", true, 50));
    }
    if (!input.developerTraces().empty()) {
        std::vector<Group> groups;
        for (const auto& trace : input.developerTraces()) groups.push_back(traceGroup(trace));
        parts.push_back(
            section("Uncorrelated process metadata", groups, 4096, "uncorrelated process events", false, 24));
    }
    if (!input.developerTraces().empty() || !input.auditEntries().empty()) {
        parts.push_back(
            "Process/audit reserve is explicitly uncorrelated; timestamps do not establish task ownership.");
    }
    if (!input.auditEntries().empty()) {
        std::vector<Group> groups;
        for (const auto& entry : input.auditEntries()) groups.push_back(auditGroup(entry));
        parts.push_back(section("Uncorrelated audit metadata", groups, 2048, "uncorrelated audit rows", false, 16));
    }
    return boundedUTF8(supportreport::joined(parts), maximumByteCount);
}

} // namespace vesk::kit
