#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::kit {

/// One block of Markdown for a view to draw with its own layout. Inline
/// markup (emphasis, code spans, links) stays in the texts as written.
struct MarkdownBlock {
    /// A heading line, level 1 to 4.
    struct Heading {
        int level = 1;
        std::string text;
        bool operator==(const Heading&) const = default;
    };
    /// Consecutive plain lines, joined with a line feed.
    struct Paragraph {
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    /// Consecutive bullet items, in order.
    struct Bullets {
        std::vector<std::string> items;
        bool operator==(const Bullets&) const = default;
    };
    /// Consecutive numbered items, in order, without their numbers.
    struct Numbered {
        std::vector<std::string> items;
        bool operator==(const Numbered&) const = default;
    };
    /// A fenced code block.
    struct Code {
        std::optional<std::string> language;
        std::string content;
        bool operator==(const Code&) const = default;
    };

    std::variant<Heading, Paragraph, Bullets, Numbered, Code> value;

    bool operator==(const MarkdownBlock&) const = default;
};

/// Cuts Markdown text into blocks. It knows headings of four levels,
/// paragraphs, bullet lists ("- ", "* ", "• "), numbered lists ("1. ",
/// "2) ") and fenced code blocks, and nothing else; list indentation is
/// ignored, so nested lists become one flat list. A pure function.
namespace MarkdownBlockParser {

std::vector<MarkdownBlock> parse(std::string_view text);

} // namespace MarkdownBlockParser

} // namespace vesk::kit
