#include "VeskKit/Policies/Presentation/AppStateVisual.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<AppStateAction, std::string_view> kActionRaw[] = {
    {AppStateAction::browseMemory, "browseMemory"},
    {AppStateAction::openSettings, "openSettings"},
    {AppStateAction::openPrivacy, "openPrivacy"},
    {AppStateAction::pauseCapture, "pauseCapture"},
    {AppStateAction::resumeCapture, "resumeCapture"},
};
constexpr json::EnumTable<AppStateAction> kActionTable{"AppStateAction", kActionRaw};

constexpr std::pair<AppStateVisual::View, std::string_view> kViewRaw[] = {
    {AppStateVisual::View::memory, "memory"},
    {AppStateVisual::View::capture, "capture"},
};
constexpr json::EnumTable<AppStateVisual::View> kViewTable{"AppStateVisual.View", kViewRaw};

double clampedFraction(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

template <class T>
std::vector<T> optionalListOrEmpty(const json::Value& j, std::string_view key) {
    return json::optionalList<T>(j, key).value_or(std::vector<T>{});
}

} // namespace

std::string_view toString(AppStateAction action) { return kActionTable.toString(action); }
std::optional<AppStateAction> appStateActionFromString(std::string_view raw) { return kActionTable.fromString(raw); }

std::string_view symbol(AppStateAction action) {
    switch (action) {
    case AppStateAction::browseMemory: return "brain.head.profile";
    case AppStateAction::openSettings: return "gearshape";
    case AppStateAction::openPrivacy: return "lock.shield";
    case AppStateAction::pauseCapture: return "pause.circle";
    case AppStateAction::resumeCapture: return "play.circle";
    }
    return {};
}

std::string_view toString(AppStateVisual::View view) { return kViewTable.toString(view); }
std::optional<AppStateVisual::View> appStateViewFromString(std::string_view raw) { return kViewTable.fromString(raw); }

AppStateVisualEnvelope::AppStateVisualEnvelope(AppStateVisual spec) : kind(kKind), spec(std::move(spec)) {}

AppStateVisualEnvelopeError::AppStateVisualEnvelopeError(Case errorCase, std::string found,
                                                         const std::string& message)
    : CaseError(errorCase, message), found_(std::move(found)) {}

AppStateVisualEnvelopeError AppStateVisualEnvelopeError::unexpectedKind(std::string found) {
    std::string message = "App-state visual envelope has kind \"" + found + "\", expected \"app_state\".";
    return AppStateVisualEnvelopeError(Case::unexpectedKind, std::move(found), message);
}

AppStateVisualEnvelopeError AppStateVisualEnvelopeError::invalidUTF8() {
    return AppStateVisualEnvelopeError(Case::invalidUTF8, {}, "App-state visual envelope is not valid UTF-8.");
}

std::string AppStateVisual::encodedVisualEnvelope() const {
    // The writer repairs ill-formed UTF-8 in strings, so its output is always
    // UTF-8 and invalidUTF8 cannot arise on this side.
    return json::write(nlohmann::json(AppStateVisualEnvelope(*this)), json::WriteOptions::canonical());
}

AppStateVisual AppStateVisual::decodeVisualEnvelope(std::string_view text) {
    if (!text::isValidUTF8(text)) throw AppStateVisualEnvelopeError::invalidUTF8();
    const auto envelope = json::decode<AppStateVisualEnvelope>(json::parse(text));
    if (envelope.kind != AppStateVisualEnvelope::kKind) throw AppStateVisualEnvelopeError::unexpectedKind(envelope.kind);
    return envelope.spec;
}

void to_json(nlohmann::json& j, AppStateAction action) { j = json::encodeEnum(action, kActionTable); }
void from_json(const nlohmann::json& j, AppStateAction& action) { action = json::decodeEnum(j, kActionTable); }

void to_json(nlohmann::json& j, AppStateVisual::View view) { j = json::encodeEnum(view, kViewTable); }
void from_json(const nlohmann::json& j, AppStateVisual::View& view) { view = json::decodeEnum(j, kViewTable); }

void to_json(nlohmann::json& j, const AppStateButton& button) { json::encodeFields(j, button); }
void from_json(const nlohmann::json& j, AppStateButton& button) { json::decodeFields(j, button); }

void to_json(nlohmann::json& j, const AppStateVisual::Row& row) { json::encodeFields(j, row); }
void from_json(const nlohmann::json& j, AppStateVisual::Row& row) { json::decodeFields(j, row); }

void to_json(nlohmann::json& j, const AppStateVisual::Meter& meter) { json::encodeFields(j, meter); }
void from_json(const nlohmann::json& j, AppStateVisual::Meter& meter) { json::decodeFields(j, meter); }

void to_json(nlohmann::json& j, const AppStateVisual& visual) {
    j = nlohmann::json::object();
    j["view"] = visual.view;
    j["title"] = visual.title;
    j["headline"] = visual.headline;
    json::setOptional(j, "headline_detail", visual.headlineDetail);
    json::setOptional(j, "attention", visual.attention);
    j["rows"] = visual.rows;
    j["meters"] = visual.meters;
    json::setOptional(j, "footer", visual.footer);
    j["actions"] = visual.actions;
}

void from_json(const nlohmann::json& j, AppStateVisual& visual) {
    json::expectObject(j);
    visual.view = json::requireAs<AppStateVisual::View>(j, "view");
    visual.title = json::requireString(j, "title");
    visual.headline = json::requireString(j, "headline");
    visual.headlineDetail = json::optionalString(j, "headline_detail");
    visual.attention = json::optionalString(j, "attention");

    visual.rows = optionalListOrEmpty<AppStateVisual::Row>(j, "rows");
    if (visual.rows.size() > AppStateVisual::kMaximumRows) visual.rows.resize(AppStateVisual::kMaximumRows);

    visual.meters = optionalListOrEmpty<AppStateVisual::Meter>(j, "meters");
    if (visual.meters.size() > AppStateVisual::kMaximumMeters) visual.meters.resize(AppStateVisual::kMaximumMeters);
    for (auto& meter : visual.meters) meter.fraction = clampedFraction(meter.fraction);

    visual.footer = json::optionalString(j, "footer");

    // The first button of each action wins; then at most three buttons.
    visual.actions.clear();
    for (auto& button : optionalListOrEmpty<AppStateButton>(j, "actions")) {
        const bool taken = std::any_of(visual.actions.begin(), visual.actions.end(),
                                       [&](const AppStateButton& kept) { return kept.action == button.action; });
        if (!taken) visual.actions.push_back(std::move(button));
    }
    if (visual.actions.size() > AppStateVisual::kMaximumActions) visual.actions.resize(AppStateVisual::kMaximumActions);
}

void to_json(nlohmann::json& j, const AppStateVisualEnvelope& envelope) {
    j = nlohmann::json::object();
    j["kind"] = envelope.kind;
    j["spec"] = envelope.spec;
}

void from_json(const nlohmann::json& j, AppStateVisualEnvelope& envelope) {
    json::expectObject(j);
    envelope.kind = json::requireString(j, "kind");
    envelope.spec = json::requireAs<AppStateVisual>(j, "spec");
}

} // namespace vesk::kit
