#pragma once

#include "Base/Time/Date.h"
#include "VeskKit/Policies/Writing/WritingSurface.h"
#include "VeskKit/Records/Moment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::kit {

/// What was in front of the user when a request was made: the frontmost app
/// outside the assistant, its window, URL, selected and focused text, the
/// message field being written in and the message being replied to,
/// enriched with the most recent captured moments. A plain value that
/// travels with the request by copy (orchestrator, turn pipeline, context
/// assembly, tool selection, the outbound cloud-content gate); never stored
/// or sent as such.
///
/// It lives in the kit because the model layer's cloud-content gate filters
/// it and every layer above reads it.
struct NowSnapshot {
    /// The message the user is replying to.
    struct ReplySource {
        std::string text;
        std::optional<std::string> bundleID;
        std::optional<std::string> url;
        std::optional<Date> observedAt;

        bool operator==(const ReplySource&) const = default;
    };

    Date ts;
    /// When the screen content carried here (selection, focused text) was read.
    std::optional<Date> screenContentObservedAt;
    /// Revision of the visible-screen policy in force when that content was read.
    std::optional<std::uint64_t> screenPolicyRevision;
    std::optional<std::int32_t> processIdentifier;
    /// The app's activation counter at capture; a later check compares it to
    /// tell whether the foreground changed since.
    std::optional<std::uint64_t> activationGeneration;
    std::optional<std::string> appBundleId;
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    std::optional<std::string> url;
    std::optional<std::string> selection;
    std::optional<std::string> focusedText;
    /// At most 50 moments of the last 10 minutes, filled by the app after
    /// capture; empty when that read failed.
    std::vector<Moment> recentMoments;
    std::optional<WritingSurface> writingSurface;
    /// Never set by the constructor: a caller that knows one assigns it.
    std::optional<ReplySource> replySource;

    /// Every field but `replySource`, which starts absent.
    NowSnapshot(Date ts, std::optional<Date> screenContentObservedAt,
                std::optional<std::uint64_t> screenPolicyRevision, std::optional<std::int32_t> processIdentifier,
                std::optional<std::uint64_t> activationGeneration, std::optional<std::string> appBundleId,
                std::optional<std::string> appName, std::optional<std::string> windowTitle,
                std::optional<std::string> url, std::optional<std::string> selection,
                std::optional<std::string> focusedText, std::vector<Moment> recentMoments,
                std::optional<WritingSurface> writingSurface);

    /// The snapshot of a request without a usable foreground app: `ts` and
    /// nothing else.
    static NowSnapshot empty(Date ts);

    /// What a fresh read of the current screen must aim at: time, process,
    /// activation generation, app, window title and URL; no screen content,
    /// moments, writing surface or reply source.
    NowSnapshot currentScreenReadInvocation() const;

    bool operator==(const NowSnapshot&) const = default;
};

} // namespace vesk::kit
