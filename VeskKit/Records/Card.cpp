#include "VeskKit/Records/Card.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<CardType, std::string_view> kCardTypeRaw[] = {
    {CardType::task, "task"},
    {CardType::decision, "decision"},
    {CardType::idea, "idea"},
    {CardType::problem, "problem"},
    {CardType::fact, "fact"},
    {CardType::preference, "preference"},
    {CardType::research, "research"},
    {CardType::browsing, "browsing"},
    {CardType::meeting, "meeting"},
    {CardType::reflection, "reflection"},
    {CardType::media, "media"},
    {CardType::questionOpen, "question_open"},
    {CardType::documentWork, "document_work"},
    {CardType::communication, "communication"},
    {CardType::purchaseConsideration, "purchase_consideration"},
    {CardType::journalEntry, "journal_entry"},
    {CardType::codeWork, "code_work"},
    {CardType::dailySummary, "daily_summary"},
};
constexpr json::EnumTable<CardType> kCardTypeTable{kCardTypeCoder.typeName, kCardTypeRaw};

constexpr std::pair<CardSource, std::string_view> kCardSourceRaw[] = {
    {CardSource::distiller, "distiller"},
    {CardSource::userExplicit, "user_explicit"},
    {CardSource::journal, "journal"},
    {CardSource::agent, "agent"},
};
constexpr json::EnumTable<CardSource> kCardSourceTable{kCardSourceCoder.typeName, kCardSourceRaw};

} // namespace

std::string_view toString(CardType type) { return kCardTypeTable.toString(type); }
std::optional<CardType> cardTypeFromString(std::string_view raw) { return kCardTypeTable.fromString(raw); }
std::string_view toString(CardSource source) { return kCardSourceTable.toString(source); }
std::optional<CardSource> cardSourceFromString(std::string_view raw) {
    return kCardSourceTable.fromString(raw);
}

void to_json(nlohmann::json& j, CardType type) { j = json::encodeEnum(type, kCardTypeTable); }
void from_json(const nlohmann::json& j, CardType& type) { type = json::decodeEnum(j, kCardTypeTable); }
void to_json(nlohmann::json& j, CardSource source) { j = json::encodeEnum(source, kCardSourceTable); }
void from_json(const nlohmann::json& j, CardSource& source) {
    source = json::decodeEnum(j, kCardSourceTable);
}

void to_json(nlohmann::json& j, const Card& card) { json::encodeFields(j, card); }
void to_json(nlohmann::ordered_json& j, const Card& card) { json::encodeFields(j, card); }

void from_json(const nlohmann::json& j, Card& card) { json::decodeFields(j, card); }

} // namespace vesk::kit
