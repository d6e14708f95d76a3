// Tests of the number text used by every console line and text file: a table of doubles with their
// exact text, integers, and a sweep over random bit patterns for the read-back and layout rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "stakka/platform/NumberText.h"

namespace stakka {
namespace {

// Bits of the double that std::strtod reads from the text.
std::uint64_t readBackBits(const std::string& text) {
    return std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr));
}

struct DoubleCase {
    const char* name;
    double value;
    const char* text;
};

TEST(NumberTextTest, DoublesPrintAsTheirShortestReadBackText) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    const DoubleCase cases[] = {
        {"zero", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"one", 1.0, "1.0"},
        {"a fifth", 0.2, "0.2"},
        {"overflow reward", -100.0, "-100.0"},
        {"small scientific", 1.0E-5, "1.0E-5"},
        {"negative small scientific", -1.0E-5, "-1.0E-5"},
        {"lowest plain", 0.001, "0.001"},
        {"just below plain", 9.99E-4, "9.99E-4"},
        {"lowest large scientific", 1.0E7, "1.0E7"},
        {"highest plain integer", 9999999.0, "9999999.0"},
        {"highest plain fraction", 9999999.999999998, "9999999.999999998"},
        {"fraction in plain form", 1234.5678, "1234.5678"},
        {"large with fraction digits", 1.2345678E10, "1.2345678E10"},
        {"largest finite", std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {"smallest normal", std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
        // One significant digit would do ("5E-324"), but the form needs two; of the two-digit
        // texts that read back, the one nearest the exact value 4.94065...E-324 is chosen.
        {"smallest subnormal", smallest, "4.9E-324"},
        {"twice the smallest subnormal", 2 * smallest, "9.9E-324"},
        {"learned value, 16 digits", 0.1863245032148513, "0.1863245032148513"},
        {"learned value, 17 digits", 0.18632450321485133, "0.18632450321485133"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"infinity", std::numeric_limits<double>::infinity(), "Infinity"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const DoubleCase& c : cases) {
        const std::string text = numberText(c.value);
        EXPECT_EQ(text, c.text) << c.name;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(std::strtod(text.c_str(), nullptr))) << c.name;
        } else {
            EXPECT_EQ(readBackBits(text), std::bit_cast<std::uint64_t>(c.value)) << c.name;
        }
    }
}

// Every integer type takes the integer form, down to its lowest and up to its highest value; a
// long or size_t argument once had two candidates, and a short one went through double.
TEST(NumberTextTest, IntegersOfEveryTypePrintInPlainDecimal) {
    EXPECT_EQ(numberText(0), "0");
    EXPECT_EQ(numberText(-5), "-5");
    EXPECT_EQ(numberText(491520), "491520");
    EXPECT_EQ(numberText(static_cast<short>(-32768)), "-32768");
    EXPECT_EQ(numberText(static_cast<unsigned short>(65535)), "65535");
    EXPECT_EQ(numberText(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(numberText(std::numeric_limits<unsigned>::max()), "4294967295");
    EXPECT_EQ(numberText(-3L), "-3");
    EXPECT_EQ(numberText(std::numeric_limits<long>::max()), "9223372036854775807");
    EXPECT_EQ(numberText(std::numeric_limits<long long>::min()), "-9223372036854775808");
    EXPECT_EQ(numberText(std::numeric_limits<std::size_t>::max()), "18446744073709551615");
    EXPECT_EQ(numberText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(numberText(std::uint8_t{200}), "200");
    EXPECT_EQ(numberText(std::int8_t{-7}), "-7");
}

// Every finite double reads back exactly, and its text has the plain or scientific layout that
// its magnitude calls for, with no "+", no leading exponent zeros and digits around the point.
TEST(NumberTextTest, RandomDoublesReadBackInTheirLayout) {
    const std::regex plain(R"(-?(0|[1-9][0-9]*)\.[0-9]+)");
    const std::regex scientific(R"(-?[1-9]\.[0-9]+E-?[1-9][0-9]*)");
    std::mt19937_64 random(2024);
    for (int i = 0; i < 20000; ++i) {
        double value = std::bit_cast<double>(random());
        if (!std::isfinite(value) || value == 0.0) continue;
        // Every other value is scaled into [2^-30, 2^30) so that the plain layout is met often.
        if (i % 2 == 1) value = std::ldexp(value, -std::ilogb(value) + i % 60 - 30);
        const std::string text = numberText(value);
        ASSERT_EQ(readBackBits(text), std::bit_cast<std::uint64_t>(value)) << text;
        const double magnitude = std::fabs(value);
        const bool isPlain = magnitude >= 1.0E-3 && magnitude < 1.0E7;
        ASSERT_TRUE(std::regex_match(text, isPlain ? plain : scientific)) << text;
        // No shorter text of the same layout reads back: dropping the last digit must change it,
        // unless that digit is the one that the form requires after the point.
        const std::size_t cut = text.find('E') == std::string::npos ? text.size() : text.find('E');
        if (text[cut - 2] != '.') {
            std::string shorter = text;
            shorter.erase(cut - 1, 1);
            ASSERT_NE(readBackBits(shorter), std::bit_cast<std::uint64_t>(value)) << text;
        }
    }
}

// What the readers and the command line accept as a number: the whole text and nothing else.
TEST(NumberTextTest, ParsingTakesExactlyTheWholeText) {
    struct Case {
        const char* text;
        std::optional<double> real;
        std::optional<int> whole;
    };
    const Case cases[] = {
        {"0", 0.0, 0},
        {"-17", -17.0, -17},
        {"2147483648", 2147483648.0, std::nullopt},  // beyond int
        {"0.2", 0.2, std::nullopt},
        {"-1.5e-3", -1.5e-3, std::nullopt},
        {"1E7", 1e7, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseReal(c.text), c.real) << '"' << c.text << '"';
        EXPECT_EQ(parseNumber<int>(c.text), c.whole) << '"' << c.text << '"';
    }
    EXPECT_EQ(parseNumber<std::uint64_t>("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parseNumber<std::uint64_t>("-1"), std::nullopt);
    EXPECT_TRUE(std::isnan(parseReal("nan").value_or(0.0)));
    EXPECT_EQ(parseReal("-inf"), -std::numeric_limits<double>::infinity());
    // Correctly rounded: the shortest text of a double reads back as exactly that double.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(parseReal(numberText(value)), value) << numberText(value);
    }
}

}  // namespace
}  // namespace stakka
