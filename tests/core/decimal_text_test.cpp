/*
 * Checks parse_decimal and parse_decimal_integer against tables of texts and against the C
 * library. A table case passes the begin and end of a text, then compares how many characters were
 * consumed and what value came out. A text that does not begin with a number consumes nothing and
 * yields zero. A separate test builds random decimal texts and asks for the same double as strtod.
 */
#include "core/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace kestra {
namespace {

struct DecimalCase {
    const char* text;
    int consumed;
    double value;
};

class ParseDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimal, ConsumesAndReads) {
    const DecimalCase& c = GetParam();
    std::string text = c.text;
    // The start value 123 shows that the output is written even when nothing is consumed: "-" must
    // give 0, not 123.
    double v = 123;
    const char* end = parse_decimal(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(end - text.data(), c.consumed);
    // EXPECT_DOUBLE_EQ accepts four units in the last place, and the largest finite double is one
    // unit away from infinity, so infinities are compared exactly.
    if (std::isinf(c.value))
        EXPECT_EQ(v, c.value);
    else
        EXPECT_DOUBLE_EQ(v, c.value);
}

const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    DecimalText, ParseDecimal,
    ::testing::Values(DecimalCase{"12.5", 4, 12.5}, DecimalCase{"-7.25e1q", 7, -72.5},
                      DecimalCase{"+5.", 3, 5.0}, DecimalCase{".5", 2, 0.5},
                      DecimalCase{"-.5e-1", 6, -0.05}, DecimalCase{"1e", 1, 1.0},
                      DecimalCase{"1e+", 1, 1.0}, DecimalCase{"2E3,4", 3, 2000.0},
                      DecimalCase{"-", 0, 0.0}, DecimalCase{".", 0, 0.0}, DecimalCase{"", 0, 0.0},
                      DecimalCase{" 5", 0, 0.0},  // no white space
                      DecimalCase{"inf", 0, 0.0}, DecimalCase{"nan", 0, 0.0},
                      DecimalCase{"0x10", 1, 0.0},  // decimal only
                      DecimalCase{"1e999", 5, kInf}, DecimalCase{"-1e999", 6, -kInf},
                      DecimalCase{"1e-999", 6, 0.0}, DecimalCase{"11abc", 2, 11.0}));

// A second method: the C library's strtod on the same decimal texts.
TEST(DecimalText, AgreesWithStrtod) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> digit(0, 9), len(1, 18), exp(-40, 40), coin(0, 1);
    for (int i = 0; i < 20000; ++i) {
        std::string t = coin(rng) ? "-" : "";
        int n = len(rng);
        for (int k = 0; k < n; ++k) t += static_cast<char>('0' + digit(rng));
        // The point goes before the last n / 2 digits: five digits become three, a point and two,
        // and a single digit gets it at the end, as in "7.".
        if (coin(rng)) t.insert(t.size() - static_cast<size_t>(n / 2), 1, '.');
        if (coin(rng)) t.append("e").append(std::to_string(exp(rng)));
        double v = 0;
        const char* end = parse_decimal(t.data(), t.data() + t.size(), v);
        ASSERT_EQ(end, t.data() + t.size()) << t;
        ASSERT_EQ(v, std::strtod(t.c_str(), nullptr)) << t;
    }
}

struct IntegerCase {
    const char* text;
    int consumed;
    int64_t value;
};

class ParseDecimalInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseDecimalInteger, ConsumesAndReads) {
    const IntegerCase& c = GetParam();
    std::string text = c.text;
    int64_t v = 123;
    const char* end = parse_decimal_integer(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(end - text.data(), c.consumed);
    EXPECT_EQ(v, c.value);
}

// Digits that overflow are still consumed, all 23 of them, while the value is held at INT64_MAX.
// The negative limit is -INT64_MAX, not INT64_MIN.
INSTANTIATE_TEST_SUITE_P(
    DecimalText, ParseDecimalInteger,
    ::testing::Values(IntegerCase{"10238", 5, 10238}, IntegerCase{"-5", 2, -5},
                      IntegerCase{"+7x", 2, 7}, IntegerCase{"11abc", 2, 11}, IntegerCase{"-", 0, 0},
                      IntegerCase{"abc", 0, 0}, IntegerCase{"", 0, 0},
                      IntegerCase{"99999999999999999999999", 23, INT64_MAX},
                      IntegerCase{"-99999999999999999999999", 24, -INT64_MAX}));

}  // namespace
}  // namespace kestra
