#include "Automation/Policy/ActionClassifier.h"

#include "Base/Json/Enum.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/URLComponents.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace vesk::automation {

namespace {

using Decision = ActionClassifier::Decision;

constexpr std::pair<Decision, std::string_view> kDecisionRaw[] = {
    {Decision::allow, "allow"},
    {Decision::ask, "ask"},
    {Decision::deny, "deny"},
};
constexpr json::EnumTable<Decision> kDecisionTable{"ActionClassifier.Decision", kDecisionRaw};

constexpr std::size_t kLongEditCharacters = 1200;

std::string fold(std::string_view text) {
    return text::folding(text, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive,
                         "en_US_POSIX");
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool isPointerOrKeyboard(ActionKind kind) {
    switch (kind) {
    case ActionKind::moveMouse:
    case ActionKind::click:
    case ActionKind::doubleClick:
    case ActionKind::clickMenu:
    case ActionKind::scroll:
    case ActionKind::drag:
    case ActionKind::typeText:
    case ActionKind::keyShortcut: return true;
    default: return false;
    }
}

bool hasNonBlankText(const ActionRequest& request) {
    return request.text && !text::trimmingWhitespaceAndNewlines(*request.text).empty();
}

/// A web address the user may open without being asked: http or https, a
/// host, no user name and no password.
bool isPlainWebAddress(const std::optional<std::string>& text) {
    if (!text) return false;
    const auto components = kit::URLComponents::parse(*text);
    if (!components || !components->scheme) return false;
    const std::string scheme = text::lowercased(*components->scheme);
    if (scheme != "https" && scheme != "http") return false;
    if (!components->percentEncodedHost || components->percentEncodedHost->empty()) return false;
    return !components->percentEncodedUser && !components->percentEncodedPassword;
}

const Regex& calendarNotificationPattern() {
    static const Regex pattern(
        R"(\b(shared calendar|notify|send invitations|delt kalender|varsle|invitasjoner)\b|)"
        R"(\b(invitees|attendees|participants|deltakere)\s*[:=]\s*\S+)");
    return pattern;
}

const Regex& consequentialWordsPattern() {
    static const Regex pattern(
        R"(\b(send|submit|publish|buy|purchase|pay|checkout|place order|book now|confirm booking|delete|erase|)"
        R"(trash|empty trash|remove account|remove files|share|invite|upload|overwrite|replace all|discard changes|)"
        R"(reset branch|commit|push|merge|factory reset|change password|disable security|grant access|)"
        R"(send melding|lever inn|publiser|kjop|betal|bestill|slett|papirkurv|fjern konto|fjern filer|del med|)"
        R"(inviter|last opp|overskriv|erstatt alle|forkast endringer|endre passord)\b)");
    return pattern;
}

const std::vector<Regex>& shellDenyPatterns() {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> list;
        for (std::string_view source : {
                 R"(\brm\s+(-[a-zA-Z]*\s+)*(-rf|-fr|-r\s+-f|-f\s+-r)\b)",
                 R"(\brm\b[^|;&]*\s/(\s|$))",
                 R"(\b(rm|rmdir|unlink|trash)\b)",
                 R"(\bsudo\b)",
                 R"(\b(mkfs|diskutil\s+(erase\w*|reformat)|newfs)\b)",
                 R"(\bdd\b[^|;&]*\bof=/dev/)",
                 R"(:\(\)\s*\{.*\}\s*;\s*:)",
                 R"(\b(shutdown|reboot|halt)\b)",
                 R"(>\s*/dev/(disk|rdisk))",
                 R"(\bkillall\b\s+(-9\s+)?(finder|windowserver|loginwindow)\b)",
                 R"(\bcsrutil\s+disable\b)",
                 R"(\bspctl\s+--master-disable\b)",
                 R"(curl[^|;&]*\|\s*(sudo\s+)?(sh|bash|zsh)\b)",
                 R"(\bnvram\b)",
                 R"(\bfdesetup\b)",
             }) {
            list.emplace_back(source);
        }
        return list;
    }();
    return patterns;
}

constexpr std::array<std::string_view, 30> kAllowedCommands = {
    "ls",          "pwd",        "cat",        "head",       "tail",         "wc",       "echo",
    "date",        "whoami",     "which",      "git status", "git log",      "git diff", "git branch",
    "git show",    "grep",       "rg",         "find",       "tree",         "df",       "du",
    "ps",          "top -l 1",   "uname",      "swift build", "swift test",  "npm test", "npm run lint",
    "cargo build", "cargo test",
};

/// The shell operators that chain, substitute or redirect commands. A line
/// break separates commands just as ";" does, so it counts as one.
bool hasShellOperator(std::string_view command) {
    return command.find_first_of("|;&`><\n\r") != std::string_view::npos || contains(command, "$(");
}

std::string confirmationText(const ActionRequest& request, const std::optional<std::string>& observedContext) {
    std::vector<std::string> parts;
    if (request.kind == ActionKind::revealURL) {
        if (request.text) parts.push_back(*request.text);
    } else {
        if (request.target && request.target->title) parts.push_back(*request.target->title);
        if (request.reason && !request.textEdit) parts.push_back(*request.reason);
        if (observedContext) parts.push_back(*observedContext);
        if (request.kind == ActionKind::clickMenu && request.text) parts.push_back(*request.text);
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += parts[i];
    }
    return fold(joined);
}

bool isCalendarSaveThatNotifies(const ActionRequest& request, const std::string& confirmation) {
    const std::string bundle =
        request.target && request.target->appBundleId ? text::lowercased(*request.target->appBundleId) : "";
    const bool calendarContext = contains(bundle, "calendar") || bundle == "com.apple.ical" ||
                                 contains(confirmation, "calendar") || contains(confirmation, "kalender");
    if (!calendarContext) return false;

    static constexpr std::array<std::string_view, 6> kSaveWords = {"save", "done", "create", "lagre", "ferdig",
                                                                   "opprett"};
    const auto words = split(fold(request.target && request.target->title ? *request.target->title : ""), ' ');
    bool isSave = std::any_of(words.begin(), words.end(), [](const std::string& word) {
        return std::find(kSaveWords.begin(), kSaveWords.end(), word) != kSaveWords.end();
    });
    if (!isSave && request.kind == ActionKind::keyShortcut) {
        std::string chord = text::lowercased(request.text.value_or(""));
        chord.erase(std::remove(chord.begin(), chord.end(), ' '), chord.end());
        isSave = chord == "cmd+s" || chord == "command+s" || chord == "return" || chord == "enter";
    }
    return isSave && calendarNotificationPattern().search(confirmation);
}

bool isRiskyChord(const ActionRequest& request) {
    std::string chord = fold(request.text.value_or(""));
    chord = replacingAll(chord, "command", "cmd");
    chord = replacingAll(chord, "control", "ctrl");
    chord = replacingAll(chord, "\u2318", "cmd+");
    chord = replacingAll(chord, "\u232B", "delete");
    chord = replacingAll(chord, "\u21A9", "return");
    chord = replacingAll(chord, " ", "+");
    const auto pieces = split(chord, '+');
    const std::set<std::string> tokens(pieces.begin(), pieces.end());
    const auto has = [&](std::string_view token) { return tokens.contains(std::string(token)); };

    if (has("delete") || has("backspace") || has("forwarddelete")) {
        const std::string role = request.target && request.target->role ? *request.target->role : "";
        const bool textRole = role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox";
        if (!textRole || has("cmd") || has("ctrl") || has("shift")) return true;
    }
    return (has("cmd") || has("ctrl")) && (has("enter") || has("return"));
}

} // namespace

std::string_view toString(Decision value) { return kDecisionTable.toString(value); }
std::optional<Decision> actionDecisionFromString(std::string_view raw) { return kDecisionTable.fromString(raw); }

bool ActionClassifier::canExecuteImmediately(const ActionRequest& request) {
    if (isPointerOrKeyboard(request.kind)) return request.authorization == ActionAuthorization::userRequestedTask;
    switch (request.kind) {
    case ActionKind::wait: return true;
    case ActionKind::openApp:
    case ActionKind::playSpotify: return hasNonBlankText(request);
    case ActionKind::revealURL: return isPlainWebAddress(request.text);
    case ActionKind::openLocalFile:
        return request.localFoundFile.has_value() && request.authorization == ActionAuthorization::userRequestedTask;
    default: return false;
    }
}

bool ActionClassifier::requiresConfirmation(const ActionRequest& request,
                                            const std::optional<std::string>& observedContext) {
    switch (request.kind) {
    case ActionKind::moveMouse:
    case ActionKind::scroll:
    case ActionKind::wait:
    case ActionKind::openApp:
    case ActionKind::playSpotify: return false;
    default: break;
    }
    if (request.textEdit && std::max(text::characterCount(request.textEdit->find),
                                     text::characterCount(request.textEdit->replacement)) > kLongEditCharacters) {
        return true;
    }
    const std::string confirmation = confirmationText(request, observedContext);
    if (isCalendarSaveThatNotifies(request, confirmation)) return true;
    if (consequentialWordsPattern().search(confirmation)) return true;
    if (request.target && request.target->role == kSecureTextFieldRole) return true;

    switch (request.kind) {
    case ActionKind::click:
    case ActionKind::doubleClick:
    case ActionKind::clickMenu:
    case ActionKind::typeText:
    case ActionKind::keyShortcut: {
        const std::string bundle =
            request.target && request.target->appBundleId ? text::lowercased(*request.target->appBundleId) : "";
        if (bundle == "com.apple.terminal" || bundle == "com.googlecode.iterm2" || bundle == "dev.warp.warp-stable") {
            return true;
        }
        break;
    }
    default: break;
    }
    return request.kind == ActionKind::keyShortcut && isRiskyChord(request);
}

Decision ActionClassifier::classifyShell(std::string_view command) const {
    const std::string lowered = text::lowercased(text::trimmingWhitespaceAndNewlines(command));
    for (const Regex& pattern : shellDenyPatterns()) {
        if (pattern.search(lowered)) return Decision::deny;
    }
    if (hasShellOperator(lowered)) return Decision::ask;
    for (std::string_view entry : kAllowedCommands) {
        if (lowered == entry || (lowered.size() > entry.size() && lowered.starts_with(entry) &&
                                 lowered[entry.size()] == ' ')) {
            return Decision::allow;
        }
    }
    return Decision::ask;
}

Decision ActionClassifier::classify(const ActionRequest& request,
                                    const std::optional<std::string>& observedContext) const {
    switch (request.kind) {
    case ActionKind::openLocalFile: return canExecuteImmediately(request) ? Decision::allow : Decision::deny;
    case ActionKind::applyFileChanges:
    case ActionKind::runAppleScript: return Decision::ask;
    case ActionKind::runShell: return classifyShell(request.text.value_or(""));
    default: break;
    }
    if (request.authorization == ActionAuthorization::requiresExactApproval) return Decision::ask;
    if (requiresConfirmation(request, observedContext)) return Decision::ask;
    return canExecuteImmediately(request) ? Decision::allow : Decision::ask;
}

} // namespace vesk::automation
