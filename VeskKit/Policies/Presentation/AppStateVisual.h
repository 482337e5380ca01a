#pragma once

#include "Base/Core/Error.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::kit {

/// What a button of an app-state card does when the user clicks it. Each raw
/// value (and JSON form) equals the case name.
enum class AppStateAction {
    browseMemory,   ///< open the main window at its memory section
    openSettings,   ///< open the main window at its settings section
    openPrivacy,    ///< open the main window at its privacy section
    pauseCapture,   ///< ask the capture core to pause, with no time limit
    resumeCapture,  ///< ask the capture core to resume
};

inline constexpr std::array kAllAppStateActions{AppStateAction::browseMemory, AppStateAction::openSettings,
                                                AppStateAction::openPrivacy, AppStateAction::pauseCapture,
                                                AppStateAction::resumeCapture};

std::string_view toString(AppStateAction action);
std::optional<AppStateAction> appStateActionFromString(std::string_view raw);
/// The system symbol name the button shows ("brain.head.profile", "gearshape",
/// "lock.shield", "pause.circle", "play.circle").
std::string_view symbol(AppStateAction action);

void to_json(nlohmann::json& j, AppStateAction action);
void from_json(const nlohmann::json& j, AppStateAction& action);

/// One button of a card; its identity is the raw value of its action.
struct AppStateButton {
    AppStateAction action = AppStateAction::browseMemory;
    std::string title;
    /// Drawn as the card's primary button.
    bool isProminent = false;

    std::string_view id() const { return toString(action); }
    bool operator==(const AppStateButton&) const = default;

    /// The fields in declaration order; their names are the snake_case JSON
    /// keys.
    static constexpr auto fields();
};

constexpr auto AppStateButton::fields() {
    using R = AppStateButton;
    return json::fieldList(json::field("action", &R::action), json::field("title", &R::title),
                           json::field("is_prominent", &R::isProminent));
}

/// A small typed answer about the assistant's own state: what it remembers
/// (`memory`) or whether it watches the screen (`capture`).
///
/// Built values hold whatever they are given. Decoding normalises: at most 8
/// rows and 4 meters (the first ones), each meter's fraction clamped to 0...1
/// (0 when not finite), and of the buttons the first of each action, then at
/// most 3 of those.
struct AppStateVisual {
    enum class View { memory, capture };

    /// One labelled value; its identity is `label`.
    struct Row {
        std::string label;
        std::string value;
        std::optional<std::string> detail;

        const std::string& id() const { return label; }
        bool operator==(const Row&) const = default;

        /// The fields in declaration order: the JSON keys.
        static constexpr auto fields();
    };

    /// One labelled gauge; its identity is `label`.
    struct Meter {
        std::string label;
        std::string value;
        /// How full the gauge is; 0 to 1 after decoding.
        double fraction = 0;
        /// The measured quantity has reached its ceiling.
        bool isAtCeiling = false;
        std::optional<std::string> detail;

        const std::string& id() const { return label; }
        bool operator==(const Meter&) const = default;

        /// The fields in declaration order; their names are the snake_case
        /// JSON keys. Reading a meter alone keeps its fraction as written.
        static constexpr auto fields();
    };

    static constexpr std::size_t kMaximumRows = 8;
    static constexpr std::size_t kMaximumMeters = 4;
    static constexpr std::size_t kMaximumActions = 3;

    View view = View::memory;
    std::string title;
    std::string headline;
    std::optional<std::string> headlineDetail;
    /// A line that needs the user's attention.
    std::optional<std::string> attention;
    std::vector<Row> rows;
    std::vector<Meter> meters;
    std::optional<std::string> footer;
    std::vector<AppStateButton> actions;

    bool operator==(const AppStateVisual&) const = default;

    /// The card in its envelope {"kind":"app_state","spec":{...}} as compact
    /// JSON with sorted keys, unnormalised. Throws json::JsonError
    /// (invalidValue) for a meter fraction that is not finite.
    std::string encodedVisualEnvelope() const;

    /// The normalised card of an envelope text. Throws
    /// AppStateVisualEnvelopeError (invalidUTF8) for text that is not UTF-8,
    /// json::JsonError for text that does not decode (malformed, a required
    /// key missing, a wrong type, an unknown view or action), and
    /// AppStateVisualEnvelopeError (unexpectedKind) when the envelope decodes
    /// but its kind is not exactly "app_state".
    static AppStateVisual decodeVisualEnvelope(std::string_view text);
};

constexpr auto AppStateVisual::Row::fields() {
    return json::fieldList(json::field("label", &Row::label), json::field("value", &Row::value),
                           json::field("detail", &Row::detail));
}

constexpr auto AppStateVisual::Meter::fields() {
    return json::fieldList(json::field("label", &Meter::label), json::field("value", &Meter::value),
                           json::field("fraction", &Meter::fraction),
                           json::field("is_at_ceiling", &Meter::isAtCeiling), json::field("detail", &Meter::detail));
}

std::string_view toString(AppStateVisual::View view);
std::optional<AppStateVisual::View> appStateViewFromString(std::string_view raw);
inline constexpr std::array kAllAppStateViews{AppStateVisual::View::memory, AppStateVisual::View::capture};

/// The form in which a card travels as text.
struct AppStateVisualEnvelope {
    static constexpr std::string_view kKind = "app_state";

    std::string kind;
    AppStateVisual spec;

    AppStateVisualEnvelope() = default;
    /// kind "app_state" and the card.
    explicit AppStateVisualEnvelope(AppStateVisual spec);

    bool operator==(const AppStateVisualEnvelope&) const = default;
};

/// The cases of AppStateVisualEnvelopeError.
enum class AppStateVisualEnvelopeErrorCase { unexpectedKind, invalidUTF8 };

inline constexpr std::pair<AppStateVisualEnvelopeErrorCase, std::string_view> kAppStateVisualEnvelopeErrorCaseRaw[] = {
    {AppStateVisualEnvelopeErrorCase::unexpectedKind, "unexpectedKind"},
    {AppStateVisualEnvelopeErrorCase::invalidUTF8, "invalidUTF8"},
};

constexpr std::string_view toString(AppStateVisualEnvelopeErrorCase errorCase) {
    return rawCode(kAppStateVisualEnvelopeErrorCaseRaw, errorCase);
}

/// The envelope's own failures.
class AppStateVisualEnvelopeError : public vesk::CaseError<AppStateVisualEnvelopeErrorCase> {
public:
    static AppStateVisualEnvelopeError unexpectedKind(std::string found);
    static AppStateVisualEnvelopeError invalidUTF8();

    /// The kind found, for `unexpectedKind`; empty otherwise.
    const std::string& foundKind() const noexcept { return found_; }

    bool operator==(const AppStateVisualEnvelopeError& other) const {
        return errorCase() == other.errorCase() && found_ == other.found_;
    }

private:
    AppStateVisualEnvelopeError(Case errorCase, std::string found, const std::string& message);

    std::string found_;
};

// JSON, snake_case keys both ways. Absent optionals are left out; "rows",
// "meters" and "actions" are always written and read as empty when missing.
// Decoding an AppStateVisual (also inside an envelope) normalises it.
void to_json(nlohmann::json& j, AppStateVisual::View view);
void from_json(const nlohmann::json& j, AppStateVisual::View& view);
void to_json(nlohmann::json& j, const AppStateButton& button);
void from_json(const nlohmann::json& j, AppStateButton& button);
void to_json(nlohmann::json& j, const AppStateVisual::Row& row);
void from_json(const nlohmann::json& j, AppStateVisual::Row& row);
void to_json(nlohmann::json& j, const AppStateVisual::Meter& meter);
void from_json(const nlohmann::json& j, AppStateVisual::Meter& meter);
void to_json(nlohmann::json& j, const AppStateVisual& visual);
void from_json(const nlohmann::json& j, AppStateVisual& visual);
void to_json(nlohmann::json& j, const AppStateVisualEnvelope& envelope);
void from_json(const nlohmann::json& j, AppStateVisualEnvelope& envelope);

} // namespace vesk::kit
