#include "VeskKit/Policies/Classifiers/ConversationControlIntent.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace vesk::kit {
namespace {

using Intent = ConversationControlIntent;

struct Case {
    std::string utterance;
    Intent expected;
};

void expectTable(const std::vector<Case>& table) {
    for (const auto& row : table) {
        EXPECT_EQ(Intent::classify(row.utterance), row.expected) << '"' << row.utterance << '"';
    }
}

TEST(ConversationControlIntent, WithdrawalPhrases) {
    expectTable({
        {"Never mind", Intent::withdrawReply},
        {"nevermind", Intent::withdrawReply},
        {"Forget it.", Intent::withdrawReply},
        {"Cancel that!", Intent::withdrawReply},
        {"Glem det!", Intent::withdrawReply},
        {"Bare glem det.", Intent::withdrawReply},
        // "samme det" only cancels in front of a do-not-answer phrase.
        {"Samme det", Intent::none},
        {"Samme det, ikke svar", Intent::withdrawReply},
        // Exact phrases only: anything around them makes them ordinary words.
        {"Never mind the weather", Intent::none},
    });
}

TEST(ConversationControlIntent, DoNotAnswer) {
    expectTable({
        {"Don't answer", Intent::withdrawReply},
        {"Please don't answer.", Intent::withdrawReply},
        {"Ikke svar", Intent::withdrawReply},
        {"Ikkje svar meg meir no", Intent::withdrawReply},
        {"Du trenger ikke å svare", Intent::withdrawReply},
        {"Du trenger ikke å svare meg mer, takk", Intent::withdrawReply},
        {"Du behøver ikke å svare", Intent::withdrawReply}, // "ø" folds to "o"
        {"You don't need to respond anymore, please", Intent::withdrawReply},
        {"YOU DO NOT NEED TO SPEAK", Intent::withdrawReply},
        // The closing word must be one of please, takk, na, no.
        {"You don't need to respond anymore, thanks", Intent::none},
        // The phrase must end the utterance.
        {"Don't answer that", Intent::none},
        {"What does don't answer mean?", Intent::none},
    });
}

TEST(ConversationControlIntent, CancellationBeforeDoNotAnswer) {
    expectTable({
        {"Never mind, don't answer", Intent::withdrawReply},
        {"Glem det jeg sa, ikke svar", Intent::withdrawReply},
        // A task after the last cancellation, and the prefix holds a task.
        {"Forget it, open Mail, don't reply", Intent::none},
        {"Glem det jeg sa, lag en ny fil, ikke svar", Intent::none},
        // Only the text after the last cancellation counts there.
        {"Open Mail, never mind, don't answer", Intent::withdrawReply},
    });
}

TEST(ConversationControlIntent, DoNotAnswerThatCarriesOrQuotesSomethingElse) {
    expectTable({
        {"Open Safari and don't answer", Intent::none},          // task in the prefix
        {"Skriv ikke svar", Intent::none},                        // "skriv" is a task verb
        {"Don't open anything, don't answer", Intent::withdrawReply}, // the only verb is negated
        {"Never open this file again, please. Don't answer.", Intent::withdrawReply},
        // A negation counts only right before the verb.
        {"Don't hesitate to open it, don't answer", Intent::none},
        {"He said don't answer", Intent::none},                   // reported speech
        {"Hva betyr meldingen ikke svar", Intent::none},
        {"Can you translate: don't answer", Intent::none},        // language request
        {"Forklar ikke svar", Intent::none},
    });
}

TEST(ConversationControlIntent, QuotedMaterialTakesNoPart) {
    expectTable({
        {"Translate \"don't answer\" into Norwegian", Intent::none},
        {"Translate \u201cdon't answer\u201d", Intent::none},
        {"Oversett \u00abikke svar\u00bb til engelsk", Intent::none},
        {"He wrote 'ikke svar'", Intent::none}, // unquoted it would withdraw
        // A quoted social phrase is no longer social.
        {"\"thanks\"", Intent::none},
        // Apostrophes inside words are no quotes.
        {"That's all, that's fine", Intent::conversation},
        {"He wrote ikke svar", Intent::withdrawReply},
    });
}

TEST(ConversationControlIntent, SocialPhrases) {
    expectTable({
        {"Hi", Intent::conversation},
        {"Thanks, bye!", Intent::conversation},
        {"OK, thank you very much", Intent::conversation},
        {"yes", Intent::conversation},
        {"nei", Intent::conversation},
        {"THANK YOU", Intent::conversation},
        {"Thanks, that's all for now.", Intent::conversation},
        {"Tusen takk for hjelpen!", Intent::conversation},
        {"Takk skal du ha", Intent::conversation},
        {"Hei, kan du høre meg?", Intent::conversation},
        {"Høyrer du meg?", Intent::conversation},
        {"Skjønner. Forstått!", Intent::conversation},
        {"Ha det bra, vi snakkes", Intent::conversation},
        {"Is the microphone working?", Intent::conversation},
        // A polite thanks is conversation, never a withdrawal.
        {"Thanks", Intent::conversation},
        {"Nei takk", Intent::conversation},
        // Anything with a task or an unknown word is not.
        {"Thanks, open Mail", Intent::none},
        {"Thanks for the weather report", Intent::none},
        {"Hi there", Intent::none},
    });
}

TEST(ConversationControlIntent, WellbeingQuestionsAndSuffixes) {
    expectTable({
        {"How are you today?", Intent::conversation},
        {"Hvordan går det med deg?", Intent::conversation},
        {"Hvordan går det med deg i dag?", Intent::conversation},
        {"How's it going right now?", Intent::conversation},
        {"Hvordan har du det nå?", Intent::conversation},
        {"How are you doing with you today", Intent::conversation}, // longest question, then suffix
        // Suffixes only follow a wellbeing question.
        {"Today", Intent::none},
        {"Hello today", Intent::none},
        {"Thanks with you", Intent::none},
    });
}

TEST(ConversationControlIntent, Connectors) {
    expectTable({
        {"Thanks and bye", Intent::conversation},
        {"Takk og ha det", Intent::conversation},
        {"How are you today and thanks", Intent::conversation},
        {"Hi and", Intent::none},
        {"Hi and and bye", Intent::none},
        {"And hi", Intent::none},
    });
}

TEST(ConversationControlIntent, EmptyAndOverlongTexts) {
    expectTable({
        {"", Intent::none},
        {"   ", Intent::none},
        {"?!... --", Intent::none},
        {"日本語", Intent::none},
    });

    // "ok ok ... ok": 667 words fold to exactly 2000 characters, 668 to 2003.
    auto repeated = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += "OK! ";
        }
        return text;
    };
    EXPECT_EQ(Intent::classify(repeated(667)), Intent::conversation);
    EXPECT_EQ(Intent::classify(repeated(668)), Intent::none);
    EXPECT_EQ(Intent::classify(repeated(667) + " never mind"), Intent::none);
}

TEST(ConversationControlIntent, ValueSemantics) {
    const std::unordered_set<Intent> seen{Intent::conversation, Intent::withdrawReply, Intent::none, Intent::none};
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(toString(Intent::withdrawReply), "withdrawReply");
    EXPECT_NE(Intent(Intent::conversation), Intent(Intent::none));
}

TEST(ConversationControlIntent, SafeFromManyThreads) {
    // The pattern bank and phrase tables are built on first use; racing the
    // first calls must neither crash nor change an answer.
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 50; ++i) {
                wrong[t] += Intent::classify("Never mind, don't answer") != Intent::withdrawReply;
                wrong[t] += Intent::classify("Thanks and bye") != Intent::conversation;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

} // namespace
} // namespace vesk::kit
