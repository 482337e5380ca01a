#include "VeskKit/Records/ExplanationLevel.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"
#include "Base/Time/Clock.h"

#include <string>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<ExplanationLevel, std::string_view> kExplanationLevelRaw[] = {
    {ExplanationLevel::simple, "simple"},
    {ExplanationLevel::balanced, "balanced"},
    {ExplanationLevel::technical, "technical"},
};
constexpr json::EnumTable<ExplanationLevel> kExplanationLevelTable{"ExplanationLevel", kExplanationLevelRaw};

struct LevelTexts {
    std::string_view title;
    std::string_view detail;
    std::string_view factText;
};

constexpr LevelTexts textsOf(ExplanationLevel level) {
    switch (level) {
    case ExplanationLevel::simple:
        return {"Simple", "Everyday language, with unfamiliar ideas explained clearly.",
                "Explain things simply in everyday language, like to a smart friend outside the field."};
    case ExplanationLevel::balanced:
        return {"Balanced", "Clear first, with useful technical detail when it helps.",
                "Use balanced explanations: clear everyday language with useful technical detail when it "
                "helps."};
    case ExplanationLevel::technical:
        return {"Technical", "Precise terminology and deeper technical detail by default.",
                "Prefer technical, precise explanations and domain terminology."};
    }
    return {};
}

constexpr double kProfileFactWeight = 0.98;
constexpr std::string_view kTechnicalMarker = "technical, precise";
constexpr std::string_view kSimpleMarker = "simply in everyday";

} // namespace

std::string_view toString(ExplanationLevel level) { return kExplanationLevelTable.toString(level); }
std::optional<ExplanationLevel> explanationLevelFromString(std::string_view raw) {
    return kExplanationLevelTable.fromString(raw);
}

void to_json(nlohmann::json& j, ExplanationLevel level) { j = json::encodeEnum(level, kExplanationLevelTable); }
void from_json(const nlohmann::json& j, ExplanationLevel& level) {
    level = json::decodeEnum(j, kExplanationLevelTable);
}

std::string_view title(ExplanationLevel level) { return textsOf(level).title; }
std::string_view detail(ExplanationLevel level) { return textsOf(level).detail; }
std::string_view profileFactText(ExplanationLevel level) { return textsOf(level).factText; }

ProfileFact profileFact(ExplanationLevel level, Date now) {
    const std::int64_t millis = now.unixMillis();
    return ProfileFact{
        .id = std::string(kExplanationLevelProfileFactId),
        .category = ProfileCategory::style,
        .fact = std::string(profileFactText(level)),
        .weight = kProfileFactWeight,
        .validFrom = millis,
        .validTo = std::nullopt,
        .sourceCard = std::nullopt,
        .updatedAt = millis,
        .userEdited = true,
        .lastConfirmedAt = millis,
        .evidenceCount = 1,
        .origin = ProfileFactOrigin::userStated,
        .needsRederivation = false,
    };
}

ProfileFact profileFact(ExplanationLevel level) { return profileFact(level, SystemClock::shared()->now()); }

std::optional<ExplanationLevel> inferExplanationLevel(const ProfileFact& fact) {
    if (fact.id != kExplanationLevelProfileFactId) return std::nullopt;
    const std::string lower = text::lowercased(fact.fact);
    if (lower.find(kTechnicalMarker) != std::string::npos) return ExplanationLevel::technical;
    if (lower.find(kSimpleMarker) != std::string::npos) return ExplanationLevel::simple;
    return ExplanationLevel::balanced;
}

ExplanationLevel currentExplanationLevel(std::span<const ProfileFact> activeFactsHeaviestFirst) {
    for (const ProfileFact& fact : activeFactsHeaviestFirst) {
        if (auto level = inferExplanationLevel(fact)) return *level;
    }
    return kDefaultExplanationLevel;
}

} // namespace vesk::kit
