// Numbers written into texts and files, and read back, whatever the locale.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "base/number_text.h"
#include "project/test_locale.h"

namespace oxa {
namespace {

// The value is rounded to the given decimals. 1.05 gives "1.1", −0.04 keeps its sign as "-0.0", 0
// decimals gives no point, 1e20 is written with no exponent, and infinities are written as inf.
TEST(NumberText, FixedTextTable) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.168669, 6, "0.168669"},   {-26.806339, 6, "-26.806339"}, {1.05, 1, "1.1"},  {1.0, 1, "1.0"},
        {1.5, 9, "1.500000000"},     {-0.04, 1, "-0.0"},            {2.0, 0, "2"},     {1e20, 1, "100000000000000000000.0"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},        {-std::numeric_limits<double>::infinity(), 6, "-inf"},
    };
    // With a comma locale active the output must still use a point.
    test::DecimalCommaLocale locale; // must not matter, active or not
    for (const auto& c : cases) EXPECT_EQ(fixedText(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(fixedText(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
}

// Either a point or a single comma is read as the decimal separator. Empty text, spaces, trailing
// text, an overflow such as 1e999, and mixed or repeated separators all give nullopt.
TEST(NumberText, ParsingTable) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.5", 1.5},         {"-3e2", -300.0},      {"1.500000000", 1.5}, {"0", 0.0},
        {"1,500000000", 1.5}, {"1,5,0", std::nullopt}, {"", std::nullopt},   {"1.5 ", std::nullopt},
        {" 1.5", std::nullopt}, {"1.5x", std::nullopt}, {"1e999", std::nullopt}, {"1.2,5", std::nullopt},
    };
    test::DecimalCommaLocale locale;
    for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parseInt("48000"), 48000);
    EXPECT_EQ(parseInt("-7"), -7);
    // parseInt accepts only integer text: a fraction and a value too large for the result give
    // nullopt.
    EXPECT_EQ(parseInt("48000.0"), std::nullopt);
    EXPECT_EQ(parseInt("99999999999"), std::nullopt);
    EXPECT_EQ(parseInt(""), std::nullopt);
}

} // namespace
} // namespace oxa
