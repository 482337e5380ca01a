#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "Perception/Observation/ObservationGeometry.h"
#include "Perception/Observation/ObservedElementBinding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::automation {

using perception::ObservedElementBinding;
using perception::ObservedElementBindingRef;

/// One element of one numbered screen observation. JSON: "observationID" and
/// "elementID" required; "generation" written and read only when present.
struct ObservationElementReference {
    std::string observationID;
    std::string elementID;
    std::optional<std::uint64_t> generation;

    bool operator==(const ObservationElementReference&) const = default;
    static constexpr auto fields();
};

/// One installed application, normalised on construction: the path
/// standardised and with symbolic links resolved; the names that are not
/// blank, kept untrimmed, without exact duplicates, in ascending order; the
/// URL schemes lower-cased in their given order.
struct InstalledApplicationIdentity {
    std::string bundleIdentifier;
    std::string applicationPath;
    std::vector<std::string> names;
    std::vector<std::string> handledURLSchemes;

    InstalledApplicationIdentity() = default;
    InstalledApplicationIdentity(std::string bundleIdentifier, std::string_view applicationPath,
                                 const std::vector<std::string>& names,
                                 const std::vector<std::string>& handledURLSchemes);

    /// The last path component without its extension ("Safari" for
    /// ".../Safari.app").
    std::string displayName() const;

    bool operator==(const InstalledApplicationIdentity&) const = default;
};

/// The app a navigation targets, and its running process when pinned.
struct NavigationApplicationIdentity {
    InstalledApplicationIdentity application;
    std::optional<std::int32_t> processIdentifier;

    bool operator==(const NavigationApplicationIdentity&) const = default;
};

/// A bounded find-and-replace inside one text field. JSON: "find" and
/// "replacement", both required.
struct SmallTextEdit {
    std::string find;
    std::string replacement;

    bool operator==(const SmallTextEdit&) const = default;
    static constexpr auto fields();
};

/// Proof that a small edit was applied (`changed`) or found already in place
/// (`alreadySatisfied`).
struct NativeTextEditReceipt {
    enum class Disposition { changed, alreadySatisfied };

    Disposition disposition = Disposition::changed;
    std::int32_t processIdentifier = 0;
    ObservedElementBindingRef binding;
    Date verifiedAt;

    bool operator==(const NativeTextEditReceipt&) const = default;
};

std::string_view toString(NativeTextEditReceipt::Disposition value);
std::optional<NativeTextEditReceipt::Disposition> textEditDispositionFromString(std::string_view raw);

/// What a text field must read back as after text was inserted into it.
/// Typing computes it from the field before the insertion.
struct NativeTextInsertionProof {
    std::int32_t processIdentifier = 0;
    std::string role;
    std::optional<kit::Rect> frame;
    std::string beforeValue;
    std::string expectedValue;

    bool operator==(const NativeTextInsertionProof&) const = default;
};

constexpr auto ObservationElementReference::fields() {
    using R = ObservationElementReference;
    return json::fieldList(json::field("observationID", &R::observationID), json::field("elementID", &R::elementID),
                           json::field("generation", &R::generation));
}

constexpr auto SmallTextEdit::fields() {
    return json::fieldList(json::field("find", &SmallTextEdit::find),
                           json::field("replacement", &SmallTextEdit::replacement));
}

void to_json(nlohmann::json& j, const ObservationElementReference& value);
void from_json(const nlohmann::json& j, ObservationElementReference& value);
void to_json(nlohmann::json& j, const SmallTextEdit& value);
void from_json(const nlohmann::json& j, SmallTextEdit& value);

} // namespace vesk::automation
