#include "VeskKit/Policies/Onboarding/OnboardingMeasuredPage.h"

#include <utility>

#include "Base/Json/Coding.h"

namespace vesk::kit {

namespace {

using Page = OnboardingMeasuredPage;

constexpr std::pair<Page, std::string_view> kPageRaw[] = {
    {Page::welcome, "welcome"},
    {Page::film, "film"},
    {Page::microphone, "microphone"},
    {Page::practice, "practice"},
    {Page::completed, "completed"},
    {Page::privacy, "privacy"},
    {Page::accessibility, "accessibility"},
    {Page::screenRecording, "screen_recording"},
    {Page::plan, "plan"},
};
constexpr json::EnumTable<Page> kPageTable{"OnboardingMeasuredPage", kPageRaw};

} // namespace

std::string_view toString(Page page) { return kPageTable.toString(page); }

std::optional<Page> onboardingMeasuredPageFromString(std::string_view raw) { return kPageTable.fromString(raw); }

std::optional<Page> onboardingMeasuredPage(OnboardingJourney::Step step) {
    using Step = OnboardingJourney::Step;
    switch (step) {
    case Step::welcome: return Page::welcome;
    case Step::film: return Page::film;
    case Step::microphone: return Page::microphone;
    case Step::practice: return Page::practice;
    default: return std::nullopt;
    }
}

void to_json(nlohmann::json& j, Page page) { j = json::encodeEnum(page, kPageTable); }

void from_json(const nlohmann::json& j, Page& page) { page = json::decodeEnum(j, kPageTable); }

} // namespace vesk::kit
