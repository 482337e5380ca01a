#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace vesk::kit {

/// Whether an utterance, from its words alone, steers the conversation rather
/// than asking for work. English and Norwegian; deterministic, calls no model.
///
///   conversation   only social phrases: thanks, greetings, goodbyes,
///                  acknowledgements, "are you there" checks, wellbeing
///                  questions ("Thanks, bye!", "Hvordan går det med deg?").
///   withdrawReply  the user takes the request back or tells the assistant not
///                  to answer ("never mind", "glem det", "don't answer",
///                  "du trenger ikke å svare").
///   none           anything else, including every utterance that carries a task.
///
/// Callers only go on with their own analysis of an utterance when the result
/// is `none`.
class ConversationControlIntent {
public:
    enum Value : unsigned char { conversation, withdrawReply, none };

    constexpr ConversationControlIntent(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }
    constexpr Value value() const noexcept { return value_; }

    /// Classifies an utterance. Pure, never fails, safe from any thread.
    static ConversationControlIntent classify(std::string_view utterance);

private:
    Value value_;
};

/// The case name ("conversation", "withdrawReply", "none"), for diagnostics.
std::string_view toString(ConversationControlIntent intent) noexcept;
std::ostream& operator<<(std::ostream& out, ConversationControlIntent intent);

} // namespace vesk::kit

template <>
struct std::hash<vesk::kit::ConversationControlIntent> {
    std::size_t operator()(vesk::kit::ConversationControlIntent intent) const noexcept {
        return std::hash<unsigned char>{}(static_cast<unsigned char>(intent.value()));
    }
};
