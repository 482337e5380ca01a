// The personal skill update tool: the trusted utterance, the span checks, the
// rule check, the store's answers and their audit rows.

#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/UpdatePersonalSkillTool.h"
#include "AgentRuntime/tests/Tools/ToolTestSupport.h"
#include "Base/Json/Reader.h"

#include <mutex>

namespace vesk::agent {
namespace {

using testing::kNow;
using testing::ToolStoreTest;
using Disposition = skills::PersonalSkillUpdateDisposition;

constexpr const char* kEvidenceError =
    "Bad tool input: evidence_quote must be an exact lasting-preference span from the current user message";

class ScriptedSkillStore final : public skills::PersonalSkillStore {
public:
    Disposition updateExplicitCorrection(const skills::PersonalSkillExplicitCorrection& correction) override {
        std::lock_guard lock(mutex_);
        received.push_back(correction);
        if (failure) throw std::runtime_error("skill files unreadable");
        return answer;
    }
    Disposition answer = Disposition::applied("claim-1");
    bool failure = false;
    std::vector<skills::PersonalSkillExplicitCorrection> received;

private:
    std::mutex mutex_;
};

std::string input(const std::string& quote, const std::string& rule = "Avoid em dashes in messages.",
                  const std::string& extra = "") {
    json::Value value = {{"domain", "writing-messages"}, {"section", "punctuation"}, {"rule", rule},
                         {"evidence_quote", quote}};
    auto text = value.dump();
    if (!extra.empty()) text.insert(text.size() - 1, "," + extra);
    return text;
}

class UpdatePersonalSkillToolTest : public ToolStoreTest {
protected:
    ToolExecutionReceipt run(const std::optional<std::string>& utterance, const std::string& inputJSON) {
        const UpdatePersonalSkillTool tool(skills, store, clock);
        if (!utterance) return tool.executeWithReceipt(inputJSON, std::nullopt);
        return TrustedPersonalSkillTurn::userUtterance().withValue(
            utterance, [&] { return tool.executeWithReceipt(inputJSON, std::nullopt); });
    }
    std::string failure(const std::optional<std::string>& utterance, const std::string& inputJSON) {
        try {
            run(utterance, inputJSON);
        } catch (const ToolError& error) {
            return error.what();
        }
        return "no error";
    }
    std::shared_ptr<ScriptedSkillStore> skills = std::make_shared<ScriptedSkillStore>();
};

TEST_F(UpdatePersonalSkillToolTest, AppliesAStatedPreferenceAndAuditsIt) {
    const std::string utterance = "Fix this draft. From now on I never want em dashes in my messages.";
    const auto receipt = run(utterance, input("I NEVER want em dashes", "Avoid em dashes in messages.",
                                              R"("replaces":"   ")"));
    EXPECT_EQ(receipt.output, "Writing preference updated \u2713");
    EXPECT_EQ(receipt.committedEffect, ToolMutationEffect::personalSkillUpdated());
    ASSERT_EQ(skills->received.size(), 1u);
    const auto& correction = skills->received[0];
    EXPECT_EQ(correction.domain, skills::PersonalSkillDomain::writingMessages);
    EXPECT_EQ(correction.evidenceQuote, "I NEVER want em dashes");
    EXPECT_EQ(correction.rule, "Avoid em dashes in messages.");
    EXPECT_EQ(correction.replaces, "   ");  // blank counts as absent for the check, passed on unchanged
    EXPECT_EQ(correction.requestedAt, clock->now());
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event = 'personal_skill_update' AND ts = ?", {kNow}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail = ?",
                    {R"({"domain":"writing-messages","section":"punctuation","status":"applied"})"}),
              1);
}

TEST_F(UpdatePersonalSkillToolTest, QueuedAndRejectedAnswers) {
    const std::string utterance = "I always sign off with Beste hilsen in emails.";
    const auto quote = "always sign off with Beste hilsen";
    skills->answer = Disposition::queued(3);
    const auto queued = run(utterance, input(quote, "Sign off emails with Beste hilsen."));
    EXPECT_EQ(queued.output, "Writing preference queued for safe consolidation (position 3) \u2713");
    EXPECT_EQ(queued.committedEffect, ToolMutationEffect::personalSkillQueued());

    skills->answer = Disposition::rejected(skills::PersonalSkillRejectionReason::lowerTrustConflict);
    const auto rejected = run(utterance, input(quote, "Sign off emails with Beste hilsen."));
    EXPECT_EQ(rejected, ToolExecutionReceipt("That preference was not saved because it did not pass the local skill "
                                             "guard."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail LIKE '%\"status\":\"rejected:lower_trust_conflict\"%'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail LIKE '%\"status\":\"queued\"%'"), 1);

    skills->failure = true;
    EXPECT_THROW(run(utterance, input(quote, "Sign off emails with Beste hilsen.")), std::runtime_error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 2);
}

TEST_F(UpdatePersonalSkillToolTest, EvidenceMustBeALastingSpanOfTheUsersOwnMessage) {
    const struct {
        std::optional<std::string> utterance;
        std::string quote;
        const char* why;
    } refused[] = {
        {std::nullopt, "never use em dashes", "no trusted utterance"},
        {"never use em dashes", "never u", "7 characters"},
        {"Supercalifragilistic please", "Supercalifragilistic", "one word"},
        {"I never use em dashes", "never use semicolons", "not in the utterance"},
        {"From now on never use em dashes, but don't learn this", "never use em dashes", "stop phrase"},
        {"Husk: aldri bruk tankestrek. Ikke lagre noe.", "aldri bruk tankestrek", "Norwegian stop phrase"},
        {"The page says \u00ABnever use em dashes\u00BB", "never use em dashes", "guillemets"},
        {"He wrote \" never use em dashes \" yesterday", "never use em dashes", "quoted after white space"},
        {"Please keep it short in this email", "keep it short in this email", "no lasting marker"},
        {"I don\u2019t use exclamation marks", "use exclamation marks", "curly apostrophe"},
        {"From now on " + std::string(130, 'x') + " keep replies short", "keep replies short", "marker too far back"},
        {"Jeg vil ha korte svar. FRA NÅ AV: korte svar", "korte svar", "the first occurrence has no marker"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(failure(c.utterance, input(c.quote, "Keep replies short and plain.")), kEvidenceError) << c.why;
    }
    EXPECT_TRUE(skills->received.empty());

    const struct {
        std::string utterance;
        std::string quote;
        const char* why;
    } accepted[] = {
        {"never use em dashes", "never use em dashes", "leading word at the start"},
        {"Ok. FRA NÅ AV: korte svar uten emojis", "korte svar uten emojis", "marker in the lead-in"},
        {"Café rule: I prefer résumé over cv", "I PREFER RESUME OVER CV", "case and accents"},
        {"ok 12345678", "ok 12345678", "8 characters, two words (no marker)"},
        {"I always reply within a day", "I always reply", "marker in the quote"},
    };
    for (const auto& c : accepted) {
        const auto range = UpdatePersonalSkillTool::exactUserSpanRange(c.quote, c.utterance);
        ASSERT_TRUE(range) << c.why;
        EXPECT_EQ(UpdatePersonalSkillTool::isExplicitLastingCorrection(c.utterance, c.quote, *range),
                  std::string_view(c.why).find("no marker") == std::string_view::npos)
            << c.why;
    }
    const auto first = UpdatePersonalSkillTool::exactUserSpanRange("korte svar", "Jeg vil ha korte svar. FRA NÅ AV: korte svar");
    EXPECT_EQ(first, (UpdatePersonalSkillTool::Span{11, 21}));
}

TEST_F(UpdatePersonalSkillToolTest, InputFieldsRuleAndReplacement) {
    const std::string utterance = "From now on I never use em dashes; stop using semicolons too.";
    for (const auto& bad : {R"({"domain":"email","section":"s","rule":"r","evidence_quote":"e"})",
                            R"({"domain":"writing-email","section":1,"rule":"r","evidence_quote":"e"})",
                            R"({"domain":"writing-email","section":"s","rule":"r"})"}) {
        EXPECT_EQ(failure(utterance, bad), "Bad tool input: missing/invalid domain, section, rule, or evidence_quote");
    }
    const char* ruleError = "Bad tool input: rule must be one short neutral conclusion and must not repeat evidence_quote";
    EXPECT_EQ(failure(utterance, input("never use em dashes", "  NEVER use   em dashes ")), ruleError);
    EXPECT_EQ(failure(utterance, input("never use em dashes", "Short.")), ruleError);
    EXPECT_EQ(failure(utterance, input("never use em dashes", "The user said no em dashes.")), ruleError);
    EXPECT_EQ(failure(utterance, input("never use em dashes", "Avoid em dashes. Use commas.")), ruleError);

    EXPECT_EQ(failure(utterance, input("never use em dashes", "Avoid em dashes in messages.",
                                       R"("replaces":"use em dashes freely")")),
              kEvidenceError);
    EXPECT_NO_THROW(run(utterance, input("never use em dashes", "Avoid em dashes in messages.",
                                         R"("replaces":"stop using semicolons")")));
}

TEST(PersonalSkillRuleNormalizer, NormalisesOneNeutralConclusion) {
    using skills::PersonalSkillRuleNormalizer;
    EXPECT_EQ(PersonalSkillRuleNormalizer::normalizedConclusion("- \u201CAvoid em dashes in messages\u201D",
                                                                "never use em dashes"),
              "Avoid em dashes in messages.");
    EXPECT_EQ(PersonalSkillRuleNormalizer::normalizedConclusion("Avoid em dashes.", "short"), std::nullopt);
    EXPECT_EQ(PersonalSkillRuleNormalizer::normalizedConclusion("Avoid\u0007 em dashes.", "never use em dashes"),
              std::nullopt);
}

} // namespace
} // namespace vesk::agent
