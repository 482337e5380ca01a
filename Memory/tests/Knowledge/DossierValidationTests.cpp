// The lexical grounding test of free-text dossier drafts: numbers and
// capitalised names must occur in the sources, their dates, the entity's
// names, the provenance apps or the related subjects.

#include "Memory/Knowledge/DossierValidation.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace vesk::memory {
namespace {

using namespace kit;
using namespace DossierValidation;

/// Runs the test body in Oslo time under an English locale.
class DossierValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedZone_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Oslo"));
        savedLocale_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
    }
    void TearDown() override {
        icu::TimeZone::setDefault(*savedZone_);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }

    static Card card(std::string title, std::string body, std::int64_t occurredAt = kMarch7) {
        Card c;
        c.id = "c";
        c.title = std::move(title);
        c.body = std::move(body);
        c.occurredAt = occurredAt;
        return c;
    }
    static Entity subject() {
        Entity e;
        e.id = "e";
        e.name = "Kari Nordmann";
        e.aliases = {"KN"};
        return e;
    }

    /// 2024-03-07 12:00 in Oslo.
    static constexpr std::int64_t kMarch7 = 1709809200000;

private:
    std::unique_ptr<icu::TimeZone> savedZone_;
    icu::Locale savedLocale_;
};

TEST_F(DossierValidationTest, TokenRules) {
    EXPECT_EQ(numbers("3.5 and 12,500 and 07 and \u0661\u0662"),
              (std::set<std::string>{"12", "500", "07", "\u0661\u0662"}));
    EXPECT_EQ(candidateNames("Met Anna Berg today. Yesterday: Oslo office\nNASA, Bo and iPhone met \"Ærlig\"!"),
              (std::set<std::string>{"Anna", "Berg", "Ærlig"}));
    EXPECT_EQ(dateVocabulary(kMarch7), "2024 2024 3 03 7 07 Mar March March Mar March March");
}

TEST_F(DossierValidationTest, GroundingCases) {
    Card provenanced = card("Note", "from an app");
    provenanced.meta = R"({"_vesk_cloud_provenance":{"bundle_ids":["com.example.Quillnote"],"complete":true,"urls":[]}})";
    const std::vector<RelatedSubject> relations{{"works_at", "Acme Corp", true}};
    struct Case {
        const char* draft;
        std::vector<Card> cards;
        bool grounded;
    };
    const std::vector<Case> cases{
        {"", {}, false},
        {"", {card("x", "y")}, true},
        {"Met Anna Berg today.", {card("Lunch", "with anna and berg")}, true},
        {"Met Anna Berg today.", {card("Lunch", "with anna")}, false},
        {"Yesterday: Oslo office.", {card("x", "y")}, true},
        {"In 2023 revenue was 4 million", {card("x", "y", 1688205600000)}, true},
        {"In 2023 revenue was 4 million", {card("x", "y")}, false},
        {"Current blockers. Open Decisions", {card("x", "y")}, true},
        {"Talked in March with Kari", {card("x", "y")}, true},
        {"Talked in April with Kari", {card("x", "y")}, false},
        {"Wrote it in Quillnote", {provenanced}, true},
        {"Works with Acme now", {card("x", "y")}, true},
        {"Works with Ann", {card("x", "annabel")}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGrounded(c.draft, c.cards, subject(), relations), c.grounded) << c.draft;
    }
}

} // namespace
} // namespace vesk::memory
