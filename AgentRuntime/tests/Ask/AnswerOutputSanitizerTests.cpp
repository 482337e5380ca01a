#include "AgentRuntime/Ask/AnswerOutputSanitizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::agent {
namespace {

constexpr std::string_view kUUID = "0f8fad5b-d9cb-469f-a165-70867728950e";

/// What the user sees for a stream made of `chunks`, and what each step
/// released.
struct Streamed {
    std::vector<std::string> released;
    std::string visible;
};

Streamed stream(const std::vector<std::string>& chunks) {
    AnswerOutputSanitizer sanitizer;
    Streamed out;
    for (const auto& chunk : chunks) out.released.push_back(sanitizer.consume(chunk));
    out.released.push_back(sanitizer.finish());
    for (const auto& part : out.released) out.visible += part;
    return out;
}

TEST(AnswerOutputSanitizer, MarkerSplitAcrossChunksNeverShows) {
    const Streamed s = stream({"The meeting is on Friday [[sou", "rce:card-1]] at noon."});
    EXPECT_EQ(s.released[0], "The meeting is on Friday");
    EXPECT_EQ(s.released[1], " at noon.");
    EXPECT_EQ(s.visible, "The meeting is on Friday at noon.");
}

TEST(AnswerOutputSanitizer, VisibleTextForWholeStreams) {
    const std::string id(kUUID);
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string visible;
    };
    const Case cases[] = {
        {"marker before full stop", {"Done [[source:abc]]."}, "Done."},
        {"spaced, capitalised marker", {"A [[ Source : X1 ]] b"}, "A b"},
        {"lone bracket then letter", {"a <", "b c"}, "a <b c"},
        {"lone bracket at the end", {"a <"}, "a "},
        {"tag over three chunks", {"x <past_con", "versation ref=\"c", "\">inside</past_conversation> y"},
         "x inside y"},
        {"parenthesised identifier", {"Noted (id: " + id + ")."}, "Noted."},
        {"bare identifier", {"Noted id:" + id + " here"}, "Noted here"},
        {"identifier over chunks", {"Noted (ref:", " " + id.substr(0, 10), id.substr(10) + ") ok"}, "Noted ok"},
        {"unfinished identifier with colon", {"see ref: abc"}, "see"},
        {"lone capital I at the end", {"and I"}, "and I"},
        {"word starting like an identifier", {"identity matters"}, "identity matters"},
        {"bare UUID", {"uuid " + id}, "uuid " + id},
        {"unclosed marker at the very end", {"tail [[source:abc"}, "tail"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream(c.chunks).visible, c.visible) << c.name;
    }
}

TEST(AnswerOutputSanitizer, HoldsAPossibleIdentifierUntilTheNextChunkDecides) {
    AnswerOutputSanitizer sanitizer;
    EXPECT_EQ(sanitizer.consume("Hello I"), "Hello");
    EXPECT_EQ(sanitizer.consume("dea"), " Idea");
    EXPECT_EQ(sanitizer.finish(), "");
    // A finished sanitizer starts the next stream empty.
    EXPECT_EQ(sanitizer.consume("next"), "next");
}

TEST(AnswerOutputSanitizer, StrayMarkerDoesNotSwallowTheRestOfTheAnswer) {
    // A line break, or a "]" that does not close the marker, ends the
    // candidate; what was held is released as ordinary text.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string visible;
    };
    const Case cases[] = {
        {"line break", {"Intro [[source:abc", "\nSecond paragraph."}, "Intro [[source:abc\nSecond paragraph."},
        {"single bracket", {"Use [[source:x] then go on"}, "Use [[source:x] then go on"},
        {"single bracket at the end", {"Use [[source:x]"}, "Use [[source:x]"},
        {"tag cut by a line break", {"a <memory_source id=1", "\nrest"}, "a <memory_source id=1\nrest"},
        {"later markers still removed", {"[[source:a\nb [[source:c]] d"}, "[[source:a\nb d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream(c.chunks).visible, c.visible) << c.name;
    }
    AnswerOutputSanitizer sanitizer;
    EXPECT_EQ(sanitizer.consume("x [[source:abc"), "x");
    EXPECT_EQ(sanitizer.consume("\ny"), " [[source:abc\ny");
}

TEST(AnswerOutputSanitizer, NoArtifactLeaksWhateverTheChunking) {
    const std::string answer = "Plan [[source:card-9]] is set (moment: " + std::string(kUUID) +
                               ").\n<memory_source id=\"c\">quoted</memory_source> end";
    EXPECT_EQ(stream({answer}).visible, "Plan is set.\nquoted end");
    for (std::size_t size = 1; size <= 7; ++size) {
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < answer.size(); at += size) chunks.push_back(answer.substr(at, size));
        const std::string visible = stream(chunks).visible;
        // Where a chunk ends decides only whether a space before a removed
        // artifact went out before the artifact was recognised.
        std::string squeezed;
        for (char c : visible) {
            if (c != ' ') squeezed += c;
        }
        EXPECT_EQ(squeezed, "Planisset.\nquotedend") << "chunk size " << size << ": " << visible;
    }
}

} // namespace
} // namespace vesk::agent
