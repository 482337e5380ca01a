// The texts a request gives of itself: its summary, its approval card and the
// sentence of a failed outcome. All are pure functions of the request; lengths
// count user-perceived characters.

#include "Automation/Actions/ActionRequest.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/URLComponents.h"

#include <algorithm>
#include <array>

namespace vesk::automation {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kOpenQuote = "\u201C";
constexpr std::string_view kCloseQuote = "\u201D";
constexpr std::string_view kMenuSeparator = " \u203A ";
constexpr std::string_view kPurposeDash = " \u2014 ";

std::string replacingLineFeeds(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

std::string quoted(std::string_view text) {
    return std::string(kOpenQuote) + std::string(text) + std::string(kCloseQuote);
}

std::string approvalTarget(const std::optional<UIElementTarget>& target) {
    if (!target) return "the current app";
    if (target->title) {
        const std::string title = text::trimmingWhitespaceAndNewlines(*target->title);
        if (!title.empty()) return quoted(ActionRequest::clip(title, 64));
    }
    if (target->role) {
        const std::string role = text::trimmingWhitespaceAndNewlines(*target->role);
        if (!role.empty()) return "the highlighted " + UIElementTarget::friendlyRole(role);
    }
    if (target->point) return "the highlighted control";
    return "the current app";
}

std::string menuPathForApproval(const std::optional<std::string>& path) {
    const std::string given = path.value_or("the requested item");
    std::string joined;
    std::size_t start = 0;
    while (start <= given.size()) {
        const std::size_t end = std::min(given.find('>', start), given.size());
        const std::string piece = text::trimmingWhitespaceAndNewlines(given.substr(start, end - start));
        if (!piece.empty()) {
            if (!joined.empty()) joined += kMenuSeparator;
            joined += piece;
        }
        start = end + 1;
    }
    return quoted(ActionRequest::clip(joined, 80));
}

std::string scrollDirectionForApproval(const std::optional<std::string>& text) {
    const std::string lowered = text::lowercased(orEmpty(text));
    for (std::string_view direction : {"up", "left", "right", "down"}) {
        if (lowered.find(direction) != std::string::npos) return std::string(direction);
    }
    return "the content";
}

std::string quotedPreview(std::string_view text, std::int64_t limit) {
    if (replacingLineFeeds(text).empty()) return "the requested text";
    return quoted(ActionRequest::clip(text, limit));
}

std::string readableAppName(const std::optional<std::string>& name) {
    if (!name) return "the requested app";
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(*name);
    if (trimmed.empty()) return "the requested app";
    if (trimmed.find('.') != std::string::npos && trimmed.find(' ') == std::string::npos) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (start <= trimmed.size()) {
            const std::size_t end = std::min(trimmed.find('.', start), trimmed.size());
            if (end > start) pieces.push_back(trimmed.substr(start, end - start));
            start = end + 1;
        }
        static constexpr std::array<std::string_view, 6> kGeneric = {"app", "apps", "client", "desktop", "mac",
                                                                     "macos"};
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
            const std::string lowered = text::lowercased(*it);
            if (std::find(kGeneric.begin(), kGeneric.end(), lowered) == kGeneric.end() &&
                text::characterCount(*it) > 2) {
                return *it;
            }
        }
    }
    return ActionRequest::clip(trimmed, 64);
}

std::string readableURL(const std::optional<std::string>& text) {
    if (text) {
        if (const auto components = kit::URLComponents::parse(*text)) {
            if (components->percentEncodedHost && !components->percentEncodedHost->empty()) {
                return text::lowercased(*components->percentEncodedHost);
            }
        }
    }
    return "the requested page";
}

/// Whether a reason names coordinates, accessibility names, bundle
/// identifiers or other technical words that do not belong on the card.
bool isTechnicalReason(std::string_view reason) {
    static const std::array<Regex, 5> kPatterns = {
        Regex(R"(-?\d+(?:\.\d+)?\s*,\s*-?\d+(?:\.\d+)?)", RegexOptions::caseInsensitive),
        Regex(R"(\b[xy]\s*[:=]\s*-?\d)", RegexOptions::caseInsensitive),
        Regex(R"(\bAX[A-Z][A-Za-z0-9_]*\b)", RegexOptions::caseInsensitive),
        Regex(R"(\b(?:com|org|net|io|dev)\.[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+\b)", RegexOptions::caseInsensitive),
        Regex(R"(\b(?:coordinate|coordinates|approx_point|bundle[_ ]?id|process[_ ]?id|pid)\b)",
              RegexOptions::caseInsensitive),
    };
    return std::any_of(kPatterns.begin(), kPatterns.end(), [&](const Regex& r) { return r.search(reason); });
}

std::optional<std::string> purposeOf(const std::optional<std::string>& reason) {
    if (!reason) return std::nullopt;
    std::string cleaned = text::trimmingWhitespaceAndNewlines(replacingLineFeeds(*reason));
    if (cleaned.empty() || isTechnicalReason(cleaned)) return std::nullopt;
    return cleaned;
}

std::string appendingPurpose(const std::optional<std::string>& purpose, const std::string& title) {
    if (!purpose) return title;
    std::string cleaned = text::trimmingWhitespaceAndNewlines(replacingLineFeeds(*purpose));
    const auto isMark = [](char c) { return c == '.' || c == '!' || c == '?'; };
    while (!cleaned.empty() && isMark(cleaned.front())) cleaned.erase(cleaned.begin());
    while (!cleaned.empty() && isMark(cleaned.back())) cleaned.pop_back();
    // A reason made only of marks leaves nothing to append.
    if (cleaned.empty()) return title;
    cleaned = ActionRequest::clip(cleaned, 84);
    const std::string loweredTitle = text::lowercased(title);
    const std::string loweredPurpose = text::lowercased(cleaned);
    if (loweredTitle.find(loweredPurpose) != std::string::npos ||
        loweredPurpose.find(loweredTitle) != std::string::npos) {
        return title;
    }
    return text::dropLast(title, 1) + std::string(kPurposeDash) + cleaned + ".";
}

std::optional<std::string> trimmedDetail(const std::optional<std::string>& source) {
    if (!source) return std::nullopt;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(*source);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string firstPresent(std::initializer_list<const std::optional<std::string>*> candidates,
                         std::string_view fallback) {
    for (const auto* candidate : candidates) {
        if (*candidate) return **candidate;
    }
    return std::string(fallback);
}

const std::optional<std::string>& targetField(const std::optional<UIElementTarget>& target,
                                              std::optional<std::string> UIElementTarget::*field) {
    static const std::optional<std::string> kNone;
    return target ? (*target).*field : kNone;
}

struct Card {
    std::string title;
    std::optional<std::string> detailSource;
};

Card ordinaryCard(const ActionRequest& request) {
    const std::string target = approvalTarget(request.target);
    const auto& targetTitle = targetField(request.target, &UIElementTarget::title);
    const bool secure = request.targetsSecureTextField();
    switch (request.kind) {
    case ActionKind::moveMouse: return {"Move the AI pointer to " + target + ".", std::nullopt};
    case ActionKind::click: return {"Click " + target + ".", request.approvalDetail};
    case ActionKind::doubleClick: return {"Double-click " + target + ".", request.approvalDetail};
    case ActionKind::clickMenu:
        return {"Choose " + menuPathForApproval(request.text ? request.text : targetTitle) + " from the menu.",
                std::nullopt};
    case ActionKind::scroll:
        return {"Scroll " + scrollDirectionForApproval(request.text) + " in " + target + ".", std::nullopt};
    case ActionKind::drag: return {"Drag " + target + " to the highlighted destination.", std::nullopt};
    case ActionKind::typeText: {
        if (request.textEdit) {
            const std::string find = secure ? std::string(kRedactedSecureText) : request.textEdit->find;
            const std::string replacement = secure ? std::string(kRedactedSecureText) : request.textEdit->replacement;
            return {"Replace the selected phrase in " + target + ".",
                    "Existing text:\n" + find + "\n\nReplacement:\n" + replacement};
        }
        if (secure) return {"Type " + std::string(kRedactedSecureText) + " in " + target + ".", std::nullopt};
        const std::string typed = orEmpty(request.text);
        std::optional<std::string> detail;
        if (text::characterCount(typed) > 72) detail = typed;
        return {"Type " + quotedPreview(typed, 72) + " in " + target + ".", detail};
    }
    case ActionKind::keyShortcut:
        return {"Press " + ActionRequest::clip(request.text.value_or("the requested shortcut"), 48) + " in " +
                    target + ".",
                request.approvalDetail};
    case ActionKind::wait: return {"Wait briefly for the app to update.", std::nullopt};
    case ActionKind::openApp: {
        const auto& bundle = targetField(request.target, &UIElementTarget::appBundleId);
        const std::optional<std::string> name =
            request.text ? request.text : targetTitle ? targetTitle : bundle;
        return {"Open " + readableAppName(name) + ".", std::nullopt};
    }
    case ActionKind::revealURL: return {"Open " + readableURL(request.text) + " in the browser.", request.text};
    case ActionKind::openLocalFile: return {"Show the requested local file.", std::nullopt};
    case ActionKind::playSpotify:
        return {"Play " + quotedPreview(request.text.value_or("the requested song"), 72) + " on Spotify.",
                std::nullopt};
    case ActionKind::applyFileChanges:
        return {"Apply the prepared changes to the selected folder.", request.approvalDetail};
    case ActionKind::runShell: return {"Run a local command on this Mac.", request.text};
    case ActionKind::runAppleScript: return {"Run an AppleScript on this Mac.", request.text};
    }
    return {"", std::nullopt};
}

} // namespace

std::string ActionRequest::clip(std::string_view text, std::int64_t limit) {
    const std::string flattened = replacingLineFeeds(text);
    const std::size_t bound = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    if (text::characterCount(flattened) <= bound) return flattened;
    return text::prefix(flattened, bound) + std::string(kEllipsis);
}

std::string ActionRequest::summary() const {
    if (localWritingTarget) return kind == ActionKind::click ? "Open requested reply" : "Insert requested draft";
    const auto described = [&](std::string_view without) {
        return target ? target->readableDescription() : std::string(without);
    };
    switch (kind) {
    case ActionKind::moveMouse: return "Move mouse to " + described("point");
    case ActionKind::click: return "Click " + described("element");
    case ActionKind::doubleClick: return "Double-click " + described("element");
    case ActionKind::clickMenu:
        return "Choose menu " + clip(firstPresent({&text, &targetField(target, &UIElementTarget::title)}, "?"), 80);
    case ActionKind::scroll: return "Scroll " + described("current window");
    case ActionKind::drag: return "Drag " + described("from point");
    case ActionKind::typeText:
        if (targetsSecureTextField()) return "Type: " + std::string(kRedactedSecureText);
        return "Type: " + clip(orEmpty(text), 120);
    case ActionKind::keyShortcut: return "Press " + text.value_or("?");
    case ActionKind::wait: return "Wait " + text.value_or("briefly");
    case ActionKind::openApp: return "Open " + text.value_or("app");
    case ActionKind::revealURL: return "Open URL " + clip(orEmpty(text), 80);
    case ActionKind::openLocalFile: return "Show the found local file";
    case ActionKind::playSpotify: return "Play on Spotify: " + clip(orEmpty(text), 100);
    case ActionKind::applyFileChanges: return "Apply prepared file changes";
    case ActionKind::runShell: return "Run command: " + clip(orEmpty(text), 200);
    case ActionKind::runAppleScript: return "Run AppleScript";
    }
    return {};
}

ActionApprovalPresentation ActionRequest::approvalPresentation() const {
    if (localDraftReplacement && localWritingTarget) {
        std::string recipients;
        for (const std::string& recipient : localWritingTarget->recipients) {
            if (!recipients.empty()) recipients += ", ";
            recipients += recipient;
        }
        return {"Replace the existing draft",
                "Recipient: " + recipients + "\n\nExisting draft:\n" + orEmpty(localWritingTarget->body) +
                    "\n\nNew draft:\n" + orEmpty(text) +
                    "\n\nThe signature and quoted history will be preserved. Nothing is sent."};
    }
    const Card card = ordinaryCard(*this);
    return {appendingPurpose(purposeOf(reason), card.title), trimmedDetail(card.detailSource)};
}

std::string ActionRequest::consumerFailureMessage() const {
    switch (kind) {
    case ActionKind::moveMouse: return "I couldn't move Pell's pointer to that control.";
    case ActionKind::click:
    case ActionKind::doubleClick:
    case ActionKind::clickMenu: return "I couldn't use that control.";
    case ActionKind::scroll: return "I couldn't scroll that area.";
    case ActionKind::drag: return "I couldn't move that item.";
    case ActionKind::typeText: return "I couldn't enter the text.";
    case ActionKind::keyShortcut: return "I couldn't use that shortcut.";
    case ActionKind::wait: return "I couldn't wait for the app to update.";
    case ActionKind::openApp: return "I couldn't open that app.";
    case ActionKind::revealURL: return "I couldn't open that page.";
    case ActionKind::openLocalFile: return "I couldn't show that file. Search again or reveal it in Finder.";
    case ActionKind::playSpotify: return "I couldn't start that song in Spotify.";
    case ActionKind::applyFileChanges:
        return "The prepared file changes could not be applied. Nothing else was changed.";
    case ActionKind::runShell: return "The local command didn't finish successfully.";
    case ActionKind::runAppleScript: return "The Mac automation didn't finish successfully.";
    }
    return {};
}

} // namespace vesk::automation
