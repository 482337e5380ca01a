#include "VeskKit/Services/Config/MarkdownBlock.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

#include <array>

namespace vesk::kit::MarkdownBlockParser {

namespace {

using text::trimmingWhitespace;

constexpr std::string_view kFence = "```";
constexpr std::array<std::string_view, 3> kBulletMarkers{"- ", "* ", "\u2022 "};

/// The first scalar of the character has a numeric value (any digit,
/// fraction or numeral of Unicode, not only 0 to 9).
bool isNumber(std::string_view character) {
    if (character.empty()) return false;
    const text::DecodedScalar first = text::decodeScalar(character, 0);
    return u_getIntPropertyValue(static_cast<UChar32>(first.scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

std::optional<MarkdownBlock::Heading> heading(std::string_view t) {
    std::size_t hashes = 0;
    while (hashes < t.size() && t[hashes] == '#') ++hashes;
    if (hashes < 1 || hashes > 4) return std::nullopt;
    std::string rest = trimmingWhitespace(t.substr(hashes));
    if (rest.empty()) return std::nullopt;
    return MarkdownBlock::Heading{static_cast<int>(hashes), std::move(rest)};
}

std::optional<std::string> bulletItem(std::string_view t) {
    for (std::string_view marker : kBulletMarkers) {
        if (t.starts_with(marker)) return trimmingWhitespace(t.substr(marker.size()));
    }
    return std::nullopt;
}

std::optional<std::string> numberedItem(std::string_view t) {
    const std::vector<std::string_view> characters = text::characters(t);
    std::size_t digits = 0;
    while (digits < characters.size() && digits <= 3 && isNumber(characters[digits])) ++digits;
    if (digits < 1 || digits > 3 || digits + 2 > characters.size()) return std::nullopt;
    const std::string_view mark = characters[digits];
    if ((mark != "." && mark != ")") || characters[digits + 1] != " ") return std::nullopt;
    const std::size_t offset = static_cast<std::size_t>(characters[digits + 1].data() - t.data()) + 1;
    return trimmingWhitespace(t.substr(offset));
}

class Parser {
public:
    std::vector<MarkdownBlock> run(std::string_view text) {
        for (;;) {
            const std::size_t end = text.find('\n');
            line(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
        if (inCode_) emitCode();
        flushAll();
        return std::move(blocks_);
    }

private:
    void line(std::string_view raw) {
        const std::string t = trimmingWhitespace(raw);
        if (std::string_view(t).starts_with(kFence)) {
            if (inCode_) {
                emitCode(); // anything after the closing backticks is ignored
            } else {
                flushAll();
                std::string language = trimmingWhitespace(std::string_view(t).substr(kFence.size()));
                if (!language.empty()) language_ = std::move(language);
                inCode_ = true;
            }
            return;
        }
        if (inCode_) {
            codeLines_.emplace_back(raw); // indentation inside code is kept
            return;
        }
        if (t.empty()) {
            flushAll();
        } else if (auto h = heading(t)) {
            flushAll();
            blocks_.push_back({std::move(*h)});
        } else if (auto item = bulletItem(t)) {
            flushParagraph();
            flushNumbered();
            bullets_.push_back(std::move(*item));
        } else if (auto numbered = numberedItem(t)) {
            flushParagraph();
            flushBullets();
            numbered_.push_back(std::move(*numbered));
        } else {
            flushBullets();
            flushNumbered();
            paragraph_.push_back(t);
        }
    }

    void emitCode() {
        blocks_.push_back({MarkdownBlock::Code{std::move(language_), joined(codeLines_)}});
        codeLines_.clear();
        language_.reset();
        inCode_ = false;
    }
    void flushParagraph() {
        if (paragraph_.empty()) return;
        blocks_.push_back({MarkdownBlock::Paragraph{joined(paragraph_)}});
        paragraph_.clear();
    }
    void flushBullets() {
        if (bullets_.empty()) return;
        blocks_.push_back({MarkdownBlock::Bullets{std::move(bullets_)}});
        bullets_.clear();
    }
    void flushNumbered() {
        if (numbered_.empty()) return;
        blocks_.push_back({MarkdownBlock::Numbered{std::move(numbered_)}});
        numbered_.clear();
    }
    void flushAll() {
        flushParagraph();
        flushBullets();
        flushNumbered();
    }

    std::vector<MarkdownBlock> blocks_;
    std::vector<std::string> paragraph_;
    std::vector<std::string> bullets_;
    std::vector<std::string> numbered_;
    std::vector<std::string> codeLines_;
    bool inCode_ = false;
    std::optional<std::string> language_;
};

} // namespace

std::vector<MarkdownBlock> parse(std::string_view text) { return Parser().run(text); }

} // namespace vesk::kit::MarkdownBlockParser
