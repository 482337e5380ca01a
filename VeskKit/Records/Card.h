#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// What a memory card is about.
enum class CardType {
    task,                   ///< "task"
    decision,               ///< "decision"
    idea,                   ///< "idea"
    problem,                ///< "problem"
    fact,                   ///< "fact"
    preference,             ///< "preference"
    research,               ///< "research"
    browsing,               ///< "browsing"
    meeting,                ///< "meeting"
    reflection,             ///< "reflection"
    media,                  ///< "media"
    questionOpen,           ///< "question_open"
    documentWork,           ///< "document_work"
    communication,          ///< "communication"
    purchaseConsideration,  ///< "purchase_consideration": a purchase the user is considering
    journalEntry,           ///< "journal_entry"
    codeWork,               ///< "code_work"
    dailySummary,           ///< "daily_summary"
};

/// Every card type, in declaration order.
inline constexpr std::array kAllCardTypes{
    CardType::task,          CardType::decision,     CardType::idea,
    CardType::problem,       CardType::fact,         CardType::preference,
    CardType::research,      CardType::browsing,     CardType::meeting,
    CardType::reflection,    CardType::media,        CardType::questionOpen,
    CardType::documentWork,  CardType::communication, CardType::purchaseConsideration,
    CardType::journalEntry,  CardType::codeWork,     CardType::dailySummary,
};

/// Who made a card.
enum class CardSource {
    distiller,     ///< "distiller": distillation and summaries of captured activity
    userExplicit,  ///< "user_explicit": the user asked to remember something or imported a document
    journal,       ///< "journal": the user's journal
    agent,         ///< "agent": the agent or a connected client acting for the user
};

std::string_view toString(CardType type);
std::optional<CardType> cardTypeFromString(std::string_view raw);
std::string_view toString(CardSource source);
std::optional<CardSource> cardSourceFromString(std::string_view raw);

void to_json(nlohmann::json& j, CardType type);
void from_json(const nlohmann::json& j, CardType& type);
void to_json(nlohmann::json& j, CardSource source);
void from_json(const nlohmann::json& j, CardSource& source);

/// One memory card: the distilled unit of the user's memory. Times are Unix
/// milliseconds. A card is live while both `supersededBy` and `deletedAt`
/// are absent.
///
/// JSON: the field names are the keys; absent optionals are left out and read
/// as absent when missing or null; every other key is required; a `type` or
/// `source` outside the raw values fails the whole record; unknown keys are
/// ignored.
struct Card {
    std::string id;
    std::int64_t createdAt = 0;
    /// When the thing the card describes happened.
    std::int64_t occurredAt = 0;
    CardType type = CardType::fact;
    std::string title;
    std::string body;
    /// Long-term importance from 0.0 to 1.0.
    double importance = 0;
    bool pinned = false;
    CardSource source = CardSource::distiller;
    std::optional<std::string> sessionId;
    /// A JSON object, as text: producer details, the cloud provenance entry,
    /// and for task cards the task state.
    std::optional<std::string> meta;
    /// `id` of the card that replaced this one.
    std::optional<std::string> supersededBy;
    std::optional<std::int64_t> deletedAt;
    /// Normalised key of the claim the card states; cards stating the same
    /// claim share it.
    std::optional<std::string> claimKey;

    bool isLive() const { return !supersededBy.has_value() && !deletedAt.has_value(); }

    bool operator==(const Card&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<CardType> kCardTypeCoder{"CardType", toString, cardTypeFromString};
inline constexpr json::EnumCoder<CardSource> kCardSourceCoder{"CardSource", toString, cardSourceFromString};

constexpr auto Card::fields() {
    return json::fieldList(
        json::field("id", &Card::id),
        json::field("createdAt", &Card::createdAt),
        json::field("occurredAt", &Card::occurredAt),
        json::field("type", &Card::type, kCardTypeCoder),
        json::field("title", &Card::title),
        json::field("body", &Card::body),
        json::field("importance", &Card::importance),
        json::field("pinned", &Card::pinned),
        json::field("source", &Card::source, kCardSourceCoder),
        json::field("sessionId", &Card::sessionId),
        json::field("meta", &Card::meta),
        json::field("supersededBy", &Card::supersededBy),
        json::field("deletedAt", &Card::deletedAt),
        json::field("claimKey", &Card::claimKey));
}

void to_json(nlohmann::json& j, const Card& card);
void to_json(nlohmann::ordered_json& j, const Card& card);
void from_json(const nlohmann::json& j, Card& card);

} // namespace vesk::kit
