#include "VeskKit/Services/Config/AppDirectory.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"

#include <vector>

namespace vesk::kit::AppDirectory {

namespace {

const std::vector<Entry>& catalogue() {
    // Made once, on first use; C++ makes that initialisation thread-safe.
    static const std::vector<Entry> kEntries{
        {"com.apple.safari", "Safari", "browser", false},
        {"com.google.chrome", "Chrome", "browser", false},
        {"company.thebrowser.browser", "Arc", "browser", false},
        {"com.microsoft.edgemac", "Edge", "browser", false},
        {"org.mozilla.firefox", "Firefox", "browser", false},
        {"com.brave.browser", "Brave", "browser", false},
        {"com.microsoft.vscode", "VS Code", "code", false},
        {"com.apple.dt.xcode", "Xcode", "code", false},
        {"com.todesktop", "Cursor", "code", false},
        {"dev.zed.zed", "Zed", "code", false},
        {"com.jetbrains", "JetBrains", "code", false},
        {"com.apple.mail", "Mail", "mail", false},
        {"com.google.gmail", "Gmail", "mail", false},
        {"com.readdle", "Spark", "mail", false},
        {"com.superhuman", "Superhuman", "mail", false},
        {"com.tinyspeck.slackmacgap", "Slack", "chat", false},
        {"com.apple.mobilesms", "Messages", "chat", false},
        {"com.hnc.discord", "Discord", "chat", false},
        {"net.whatsapp", "WhatsApp", "chat", false},
        {"com.apple.iwork.pages", "Pages", "docs", false},
        {"com.apple.iwork", "iWork", "docs", false},
        {"com.microsoft.word", "Word", "docs", false},
        {"notion.id", "Notion", "docs", false},
        {"md.obsidian", "Obsidian", "docs", false},
        {"com.apple.textedit", "TextEdit", "docs", false},
        {"com.figma", "Figma", "design", true},
        {"com.bohemiancoding.sketch3", "Sketch", "design", true},
        {"com.adobe", "Adobe", "design", true},
        {"com.apple.terminal", "Terminal", "terminal", false},
        {"com.googlecode.iterm2", "iTerm", "terminal", false},
        {"dev.warp", "Warp", "terminal", false},
        {"com.apple.preview", "Preview", "docs", true},
        {"com.apple.ibooksx", "Books", "docs", true},
        {"com.apple.quicktimeplayerx", "QuickTime", "media", true},
        {"com.colliderli.iina", "IINA", "media", true},
        {"com.microsoft.rdc", "Remote Desktop", "remote", true},
        {"com.citrix", "Citrix", "remote", true},
        {"com.spotify.client", "Spotify", "media", true},
        {"com.netflix", "Netflix", "media", true},
        {"com.valvesoftware", "Steam", "games", true},
        {"com.epicgames", "Epic", "games", true},
        {"com.apple.finder", "Finder", "system", false},
        {"com.openai.chat", "ChatGPT", "ai", false},
        {"com.openai.codex", "Codex", "ai", false},
        {"com.anthropic.claudefordesktop", "Claude", "ai", false},
    };
    return kEntries;
}

const Entry* lookUp(std::string_view bundleId) {
    const std::string lowered = text::lowercased(bundleId);
    const Entry* best = nullptr;
    std::size_t bestLength = 0;
    for (const Entry& candidate : catalogue()) {
        if (!lowered.starts_with(candidate.prefix)) continue;
        const std::size_t length = text::characterCount(candidate.prefix);
        if (best == nullptr || length > bestLength) {
            best = &candidate;
            bestLength = length;
        }
    }
    return best;
}

} // namespace

std::span<const Entry> entries() { return catalogue(); }

std::optional<Entry> entry(const std::optional<std::string>& bundleId) {
    if (!bundleId) return std::nullopt;
    if (const Entry* found = lookUp(*bundleId)) return *found;
    return std::nullopt;
}

std::string friendlyName(std::string_view bundleId) {
    if (const Entry* found = lookUp(bundleId); found != nullptr && found->name) return *found->name;
    std::string_view piece = bundleId;
    for (std::string_view rest = bundleId; !rest.empty();) {
        const std::size_t dot = rest.find('.');
        const std::string_view current = rest.substr(0, dot);
        if (!current.empty()) piece = current;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return text::uppercased(text::prefix(piece, 1)) + text::dropFirst(piece, 1);
}

std::string group(const std::optional<std::string>& bundleId) {
    if (!bundleId) return "other";
    if (const Entry* found = lookUp(*bundleId)) return found->group;
    return "app:" + text::lowercased(*bundleId);
}

bool isAXPoor(const std::optional<std::string>& bundleId) {
    if (!bundleId) return false;
    const Entry* found = lookUp(*bundleId);
    return found != nullptr && found->axPoor;
}

} // namespace vesk::kit::AppDirectory
