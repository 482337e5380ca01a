#pragma once

#include <array>
#include <functional>
#include <string_view>

namespace vesk::kit {

/// How the user wants to be helped by the current utterance: taught to do it
/// themselves, given an explanation, advised on a choice, handed a piece of
/// text, or have the assistant do the work.
///
/// The rule-based classifier over English and Norwegian wording belongs to
/// the turn policies and arrives with them; until then the vocabulary lives
/// here so that the layers below the turn (the model router) can take a
/// classifier as `RequestInteractionClassifier` without reaching upwards.
enum class RequestInteractionIntent {
    teaching,
    explanation,
    advice,
    textProduction,
    delegated,
    unspecified,
};

inline constexpr std::array kAllRequestInteractionIntents{
    RequestInteractionIntent::teaching,       RequestInteractionIntent::explanation,
    RequestInteractionIntent::advice,         RequestInteractionIntent::textProduction,
    RequestInteractionIntent::delegated,      RequestInteractionIntent::unspecified,
};

/// The case name ("textProduction").
std::string_view toString(RequestInteractionIntent intent);

/// True for `teaching`, `explanation`, `advice` and `textProduction`.
constexpr bool isReadOnlyHelp(RequestInteractionIntent intent) {
    return intent != RequestInteractionIntent::delegated && intent != RequestInteractionIntent::unspecified;
}

/// Classifies a request text. Must be pure and safe to call from any thread.
using RequestInteractionClassifier = std::function<RequestInteractionIntent(std::string_view)>;

} // namespace vesk::kit
