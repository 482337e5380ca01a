#include "VeskKit/Services/Config/MarkdownBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Block = MarkdownBlock;
using Blocks = std::vector<MarkdownBlock>;

Block heading(int level, std::string text) { return {Block::Heading{level, std::move(text)}}; }
Block paragraph(std::string text) { return {Block::Paragraph{std::move(text)}}; }
Block bullets(std::vector<std::string> items) { return {Block::Bullets{std::move(items)}}; }
Block numbered(std::vector<std::string> items) { return {Block::Numbered{std::move(items)}}; }
Block code(std::optional<std::string> language, std::string content) {
    return {Block::Code{std::move(language), std::move(content)}};
}

TEST(Markdown, BlockTable) {
    const std::vector<std::pair<std::string, Blocks>> cases = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"Hello", {paragraph("Hello")}},
        {"# A\nB\nC", {heading(1, "A"), paragraph("B\nC")}},
        {"#Title", {heading(1, "Title")}},
        {"#### Four", {heading(4, "Four")}},
        {"##### Five", {paragraph("##### Five")}},
        {"#", {paragraph("#")}},
        {"#  ", {paragraph("#")}},
        {"- a\n- b\n\n1. c\n2) d", {bullets({"a", "b"}), numbered({"c", "d"})}},
        {"- a\n1. b", {bullets({"a"}), numbered({"b"})}},
        {"  * item  ", {bullets({"item"})}},
        {"\u2022 dot\n- dash", {bullets({"dot", "dash"})}},
        {"*emphasis*\n**bold**", {paragraph("*emphasis*\n**bold**")}},
        {"10. ten", {numbered({"ten"})}},
        {"\u0663. arabic three", {numbered({"arabic three"})}},
        {"1000. x", {paragraph("1000. x")}},
        {"1.Item", {paragraph("1.Item")}},
        {"1.5 million", {paragraph("1.5 million")}},
        {"- a\n- b\nafter", {bullets({"a", "b"}), paragraph("after")}},
        {"para\n- item", {paragraph("para"), bullets({"item"})}},
        {"  indented   \n\tline", {paragraph("indented\nline")}},
        {"```sql\nselect 1\n  from t\n```", {code("sql", "select 1\n  from t")}},
        {"   ```\ncode\n```  trailing", {code(std::nullopt, "code")}},
        {"```   \nx\n```", {code(std::nullopt, "x")}},
        {"```py\nopen\n  still", {code("py", "open\n  still")}},
        {"text\n```", {paragraph("text"), code(std::nullopt, "")}},
        {"```\n# not a heading\n- nor a bullet\n\n```", {code(std::nullopt, "# not a heading\n- nor a bullet\n")}},
        {"- a\n```\nx\n```\n- b", {bullets({"a"}), code(std::nullopt, "x"), bullets({"b"})}},
        {"Hello\n", {paragraph("Hello")}},
    };
    for (const auto& [text, blocks] : cases) {
        EXPECT_EQ(MarkdownBlockParser::parse(text), blocks) << text;
    }
}

} // namespace
} // namespace vesk::kit
