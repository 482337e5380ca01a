#include "DocumentWorkerProtocol/Tables/DocumentNumberFormat.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesk::documents {
namespace {

using DocumentNumberFormat::Numeric;

Numeric format(int minimum, int maximum, bool grouped, bool percent, std::string prefix = "", std::string suffix = "") {
    return Numeric{minimum, maximum, grouped, percent, std::move(prefix), std::move(suffix)};
}

TEST(DocumentNumberFormat, RecognisesTheFamily) {
    struct Recognition {
        const char* code;
        std::optional<Numeric> expected;
    };
    const Recognition cases[] = {
        {"0", format(0, 0, false, false)},
        {"#,##0", format(0, 0, true, false)},
        {"#,##0.00", format(2, 2, true, false)},
        {"0.0#", format(1, 2, false, false)},
        {"0.############", format(0, 12, false, false)},
        {"0%", format(0, 0, false, true)},
        {"0.0%", format(1, 1, false, true)},
        {"$#,##0.00", format(2, 2, true, false, "$")},
        {"$ 0", format(0, 0, false, false, "$ ")},
        {"\"$\"0.00", format(2, 2, false, false, "$")},
        {"#,##0 kr", format(0, 0, true, false, "", " kr")},
        {"#,##0\"kr\"", format(0, 0, true, false, "", "kr")},
        {"#,##0 \"kr\"", format(0, 0, true, false, "", " kr")},
        {"\xE2\x82\xAC 0.00", format(2, 2, false, false, "\xE2\x82\xAC ")},
        {"0.00 NOK", format(2, 2, false, false, "", " NOK")},
        {"USD 0", format(0, 0, false, false, "USD ")},
        {"\xC2\xA3" "0", format(0, 0, false, false, "\xC2\xA3")},
        {"EUR 0 GBP", format(0, 0, false, false, "EUR ", " GBP")},
        {"General", std::nullopt},
        {"0.00E+00", std::nullopt},
        {"0;-0", std::nullopt},
        {"[Red]0", std::nullopt},
        {"[>100]0", std::nullopt},
        {"@", std::nullopt},
        {"0.", std::nullopt},
        {"0.0000000000000", std::nullopt},
        {"$0.00%", std::nullopt},
        {"0% kr", std::nullopt},
        {"##0", std::nullopt},
        {"0,000", std::nullopt},
        {"0.00\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto recognised = DocumentNumberFormat::numeric(c.code);
        EXPECT_EQ(recognised.has_value(), c.expected.has_value()) << c.code;
        if (recognised && c.expected) {
            EXPECT_EQ(*recognised, *c.expected) << c.code;
        }
    }
}

TEST(DocumentNumberFormat, RendersStoredDecimalTextExactly) {
    struct Rendering {
        const char* code;
        const char* value;
        const char* expected;
    };
    const Rendering cases[] = {
        {"#,##0.00", "1234.5", "1,234.50"},
        {"#,##0.00", "-1234.5", "-1,234.50"},
        {"#,##0", "1234567890123456789012", "1,234,567,890,123,456,789,012"},
        {"#,##0", "999", "999"},
        {"#,##0", "0", "0"},
        {"0.0#", "2", "2.0"},
        {"0.0#", "2.345", "2.34"},
        {"0.0#", "2.355", "2.36"},
        {"0.0#", "2.3451", "2.35"},
        {"0.00", "9.995", "10.00"},
        {"0.00", "0.005", "0.00"},
        {"0.00", "0.015", "0.02"},
        {"0.00", "-0.001", "-0.00"},
        {"0.00", "-0", "0.00"},
        {"0", "0.5", "0"},
        {"0", "1.5", "2"},
        {"0", "2.5", "2"},
        {"0", "0.05", "0"},
        {"0", ".5", "0"},
        {"0", "5.", "5"},
        {"0", "+7", "7"},
        {"0%", "0.125", "12%"},
        {"0%", "0.135", "14%"},
        {"0.0%", "0.125", "12.5%"},
        {"0.0#", "1.0000000000000001E-3", "0.0"},
        {"0.000", "1.0000000000000001E-3", "0.001"},
        {"#,##0", "1.5E6", "1,500,000"},
        {"0.00", "-2E-3", "-0.00"},
        {"0.00", "1E-400", "0.00"},
        {"0.############", "0.100000000005", "0.100000000005"},
        {"0.############", "0.1000000000005", "0.1"},
        {"0.############", "0.1000000000015", "0.100000000002"},
        {"$#,##0.00", "1234", "$1,234.00"},
        {"#,##0 kr", "-1234", "-1,234 kr"},
        {"0.00", "#DIV/0!", "#DIV/0!"},
        {"0.00", "", ""},
        {"0.00", "1,000", "1,000"},
        {"0.00", " 1", " 1"},
        {"0.00", "1e", "1e"},
        {"0.00", ".", "."},
        {"0.00", "NaN", "NaN"},
        {"0.00", "0x10", "0x10"},
        {"0.00", "12abc", "12abc"},
        {"0", "1E401", "1E401"},
    };
    for (const auto& c : cases) {
        const auto numeric = DocumentNumberFormat::numeric(c.code);
        ASSERT_TRUE(numeric) << c.code;
        EXPECT_EQ(numeric->render(c.value), c.expected) << c.code << " with " << c.value;
    }
}

} // namespace
} // namespace vesk::documents
