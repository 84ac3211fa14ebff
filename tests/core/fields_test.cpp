/*
 * Checks the readers of numeric text fields and the conversion between degrees and degrees,
 * minutes and seconds. The field readers store a number, move a cursor and return a character
 * count, with 0 for a failure. What a failure leaves in the output depends on its cause, so the
 * tests preload the output and look at it afterwards. Random texts are also compared with strtod,
 * and angles are converted there and back.
 */
#include "core/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace kestra {
namespace {

struct IntCase {
    const char* text;
    int width;
    int count;      // expected result
    int16_t value;  // expected output (the initial 1234 when unchanged)
    int stop;       // expected cursor offset
};

class ReadInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadInteger, CountValueAndCursor) {
    const IntCase& c = GetParam();
    int16_t v = 1234;
    const char* cursor = nullptr;
    EXPECT_EQ(read_integer(c.text, v, &cursor, c.width), c.count);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(cursor - c.text, c.stop);
}

// The accepted range is -32767 to 32767: -32768 is refused although int16_t could hold it, and the
// output becomes positive 32767. In the last case nine digits fit 32 bits and the tenth does not,
// so the cursor stays at offset 9.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadInteger,
    ::testing::Values(IntCase{"  7", 3, 3, 7, 3}, IntCase{"7  ", 3, 1, 7, 1},
                      IntCase{"   ", 3, 0, 1234, 3}, IntCase{"-32768", 6, 0, 32767, 6},
                      IntCase{"32767", 5, 5, 32767, 5}, IntCase{"-32767", 6, 6, -32767, 6},
                      IntCase{"+12", 3, 3, 12, 3}, IntCase{"12345", 3, 3, 123, 3},
                      IntCase{"  -", 3, 0, 1234, 3}, IntCase{"\t\n5", 9, 3, 5, 3},
                      IntCase{"x1", 2, 0, 1234, 0}, IntCase{"", 3, 0, 1234, 0},
                      IntCase{"5", 0, 0, 1234, 0}, IntCase{" - 5", 4, 0, 1234, 2},
                      IntCase{"99999999999", 11, 0, 32767, 9}));

// The first nine digits make 429496729. The tenth would give 4294967296, one more than uint32_t
// holds, so the cursor stays on it and v keeps 77.
TEST(Fields, UnsignedOverflowStopsOnTheDigit) {
    uint32_t v = 77;
    const char* text = "4294967296";
    const char* cursor = nullptr;
    EXPECT_EQ(read_unsigned(text, v, &cursor, 10), 0);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(cursor - text, 9);
    EXPECT_EQ(read_unsigned("4294967295", v, &cursor, 10), 10);
    EXPECT_EQ(v, 4294967295u);
    EXPECT_EQ(read_unsigned(" 1", v, &cursor, 2), 0);  // no white space skipped
}

TEST(Fields, SignedLongLimits) {
    int32_t v = 0;
    const char* cursor = nullptr;
    EXPECT_EQ(read_signed_long("2147483647", v, &cursor, 10), 10);
    EXPECT_EQ(v, 2147483647);
    EXPECT_EQ(read_signed_long("-2147483647", v, &cursor, 11), 11);
    EXPECT_EQ(v, -2147483647);
    // Unlike the unsigned reader, an overflow here stores the limit. The reset to 0 shows that
    // 2147483647 was written by this call and not left by an earlier one.
    v = 0;
    EXPECT_EQ(read_signed_long("2147483648", v, &cursor, 10), 0);
    EXPECT_EQ(v, 2147483647);
    v = 0;
    EXPECT_EQ(read_signed_long("99999999999", v, &cursor, 11), 0);
    EXPECT_EQ(v, 2147483647);
    // The signed reader refuses a leading blank, while read_long skips blanks and counts them: "
    // -42" gives 5.
    EXPECT_EQ(read_signed_long(" 5", v, &cursor, 2), 0);
    EXPECT_EQ(read_long("  -42", v, &cursor, 5), 5);
    EXPECT_EQ(v, -42);
    int16_t s = 0;
    EXPECT_EQ(read_integer_word("      123456789", s, &cursor), 0);
    EXPECT_EQ(s, 32767);
    EXPECT_EQ(read_short("-5x", s, &cursor, 3), 2);
    EXPECT_EQ(s, -5);
    EXPECT_EQ(read_integer_word("  42", s, &cursor), 4);
    EXPECT_EQ(s, 42);
}

struct RealCase {
    const char* text;
    int width;
    int count;
    double value;  // NAN: output left unchanged
};

class ReadReal : public ::testing::TestWithParam<RealCase> {};

TEST_P(ReadReal, CountAndValue) {
    const RealCase& c = GetParam();
    double v = -4321.0;
    const char* cursor = nullptr;
    EXPECT_EQ(read_real(c.text, v, &cursor, c.width), c.count) << c.text;
    if (std::isnan(c.value)) {
        EXPECT_EQ(v, -4321.0);
    } else {
        // The tolerance is relative, so for an expected 0 it is 0 and "0e300" has to give exactly
        // zero.
        EXPECT_NEAR(v, c.value, std::abs(c.value) * 1e-13) << c.text;
    }
}

// With width 3, "1.5e" ends before the letter and reads 1.5; with width 4 the letter is reached
// without a digit and the field fails. An exponent out of range, as in 1e400 or 1e-308, leaves the
// output alone. In 99e307 the exponent is accepted but the product, 9.9e308, is too large, so the
// largest double is stored with the sign of the number and the count is 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadReal,
    ::testing::Values(
        RealCase{" 56.7", 5, 5, 56.7}, RealCase{".", 1, 0, NAN}, RealCase{"1e400", 5, 0, NAN},
        RealCase{"1.5e", 4, 0, NAN}, RealCase{"1.5e", 3, 3, 1.5}, RealCase{"-.25", 4, 4, -0.25},
        RealCase{"+3.", 3, 3, 3.0}, RealCase{"12.5", 2, 2, 12.0}, RealCase{"2.5E+3", 6, 6, 2500.0},
        RealCase{"2.5d-3", 6, 6, 0.0025}, RealCase{"7e2", 1, 1, 7.0},
        RealCase{"7e2", 2, 3, 700.0},  // the letter is not counted
        RealCase{"  ", 2, 0, NAN}, RealCase{"-", 1, 0, NAN}, RealCase{"1.5ex", 9, 0, NAN},
        RealCase{"1e308", 5, 5, 1e308}, RealCase{"1e-307", 6, 6, 1e-307},
        RealCase{"1e-308", 6, 0, NAN}, RealCase{"0e300", 5, 5, 0.0}, RealCase{"9e307", 5, 5, 9e307},
        RealCase{"99e307", 6, 0, 1.7976931348623157e+308},
        RealCase{"-99e307", 7, 0, -1.7976931348623157e+308}));

TEST(Fields, RealCursorStepsBackOnExponentRange) {
    double v = 0;
    const char* text = "1e400";
    const char* cursor = nullptr;
    EXPECT_EQ(read_real(text, v, &cursor, 5), 0);
    // After two digits the exponent is 40. The third would make it 400, so the cursor is left on
    // that digit, at offset 4.
    EXPECT_EQ(cursor - text, 4);
}

TEST(Fields, RealAgreesWithStrtodOnListFieldShapes) {
    // Second oracle: the C library's conversion, within a few units of the
    // last place (the reader scales by repeated multiplication).
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> digits(0, 9), len(1, 6), frac(0, 5), sign(0, 2);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        if (sign(rng) == 0) s += '-';
        int n = len(rng);
        for (int k = 0; k < n; ++k) s += char('0' + digits(rng));
        int f = frac(rng);
        // A draw of 0 adds no point at all, so plain whole numbers are covered too.
        if (f) {
            s += '.';
            for (int k = 0; k < f; ++k) s += char('0' + digits(rng));
        }
        double v = 0;
        const char* cursor = nullptr;
        ASSERT_EQ(read_real(s.c_str(), v, &cursor, int(s.size())), int(s.size())) << s;
        double expected = std::strtod(s.c_str(), nullptr);
        ASSERT_NEAR(v, expected, std::abs(expected) * 1e-14 + 1e-300) << s;
    }
}

TEST(Fields, RealWordIsBoundedToAHundredCharacters) {
    double v = 0;
    const char* cursor = nullptr;
    EXPECT_EQ(read_real_word("  3.25e2,", v, &cursor), 8);
    EXPECT_DOUBLE_EQ(v, 325.0);
    EXPECT_EQ(*cursor, ',');
    std::string blanks(99, ' ');
    // The 99 blanks and the digit fill the hundred characters exactly; one more blank below puts
    // the digit out of reach.
    EXPECT_EQ(read_real_word((blanks + "5").c_str(), v, &cursor), 100);
    EXPECT_EQ(read_real_word((std::string(100, ' ') + "5").c_str(), v, &cursor), 0);
    // An exponent letter beyond the 97th character fails.
    EXPECT_EQ(read_real_word((std::string(96, ' ') + "1e5").c_str(), v, &cursor), 0);
    EXPECT_EQ(read_real_word((std::string(95, ' ') + "1e5").c_str(), v, &cursor), 98);
    // The exponent is read with a width of 4.
    EXPECT_EQ(read_real_word("1e+123", v, &cursor), 6);
    // In "+123" the sign takes one of the four places. Here four digits give 1234, which is beyond
    // the exponent range of a double.
    EXPECT_EQ(read_real_word("1e12345", v, &cursor), 0);
}

TEST(Fields, DegreesMinutesSeconds) {
    DmsValue v;
    // 34.99999 degrees is 34 degrees 59'59.964". The seconds round to 60, which has to carry
    // through the minutes into the degrees.
    ASSERT_TRUE(degrees_to_dms(34.99999, v));
    EXPECT_EQ(v.degrees, 35);
    EXPECT_EQ(v.minutes, 0);
    EXPECT_EQ(v.seconds, 0);
    EXPECT_EQ(v.hemisphere, 0);
    ASSERT_TRUE(degrees_to_dms(-118.5, v));
    // The sign goes into the hemisphere, and the degrees are kept as a positive number.
    EXPECT_EQ(v.degrees, 118);
    EXPECT_EQ(v.minutes, 30);
    EXPECT_EQ(v.seconds, 0);
    EXPECT_EQ(v.hemisphere, kNegativeHemisphere);
    ASSERT_TRUE(degrees_to_dms(12.9999, v));  // 59.994 min -> 59'59.64" -> 60" -> 13 deg
    EXPECT_EQ(v.degrees, 13);
    EXPECT_EQ(v.minutes, 0);
    EXPECT_FALSE(degrees_to_dms(32767.5, v));
    EXPECT_FALSE(degrees_to_dms(-40000.0, v));
    EXPECT_FALSE(degrees_to_dms(NAN, v));

    // The hemisphere alone decides the sign: -34 degrees with 'N' gives +34.5.
    DmsValue in{-34, 30, 0, 'N'};
    EXPECT_DOUBLE_EQ(dms_to_degrees(&in), 34.5);
    for (uint8_t h : {uint8_t('S'), uint8_t('w'), kNegativeHemisphere}) {
        DmsValue s{34, 30, 36, h};
        EXPECT_DOUBLE_EQ(dms_to_degrees(&s), -(34 + 30 / 60.0 + 36 / 3600.0));
    }
    EXPECT_EQ(dms_to_degrees(nullptr), 0.0);

    // Round trip to the nearest second over the globe.
    for (double x = -180.0; x <= 180.0; x += 0.0123) {
        ASSERT_TRUE(degrees_to_dms(x, v));
        // Rounding to a whole second moves the angle by half a second of arc at most; 1e-12 leaves
        // room for floating-point error.
        EXPECT_NEAR(dms_to_degrees(&v), x, 0.5 / 3600 + 1e-12);
    }
}

}  // namespace
}  // namespace kestra
