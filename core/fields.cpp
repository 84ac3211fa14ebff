/*
 * Reads numbers from text fields of limited width and converts angles between decimal degrees and
 * degrees, minutes and seconds. The integer readers are layered: read_unsigned gathers digits,
 * read_signed_from adds the sign, and narrow_to_short cuts the result to 16 bits; read_real_impl
 * uses the same chain for its exponent. Each reader returns the characters used, counted from the
 * start of the text with blanks and sign included, or 0 on failure.
 */
#include "core/fields.h"

#include <cmath>

namespace kestra {

namespace {

constexpr uint32_t kUnsignedMax = 4294967295u;
constexpr int32_t kLongMax = 2147483647;
constexpr int16_t kShortMax = 32767;

// A value above kScaleUpLimit would overflow when multiplied by ten, and one below kScaleDownLimit
// would leave the normal range when multiplied by 0.1; the scaling loop tests for both before each
// step.
constexpr double kScaleUpLimit = 1.7976931348623158e+307;
constexpr double kOverflowValue = 1.7976931348623157e+308;
constexpr double kScaleDownLimit = 2.2250738585072014e-307;

void set_cursor(const char** cursor, const char* p) {
    if (cursor) *cursor = p;
}

int consumed(const char* start, const char* p) {
    return static_cast<int>(p - start);
}

// Optional sign, then digits through read_unsigned; no white space.  `p` is
// where the sign may stand, `width` what is left of the field.
int read_signed_from(const char* start, const char* p, int width, int32_t& out,
                     const char** cursor) {
    if (!p || *p == '\0' || width < 1) {
        set_cursor(cursor, p);
        return 0;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        --width;
    }
    uint32_t value = 0;
    const char* end = p;
    int digits = read_unsigned(p, value, &end, width);
    set_cursor(cursor, end);
    // read_unsigned returns 0 both for no digits and for overflow, and the cursor tells them
    // apart. When the sign has used up the width, a digit found there lies outside the field and
    // is no overflow.
    if (digits == 0) {
        // An overflow leaves the cursor on the offending digit.
        if (width > 0 && is_field_digit(*end)) out = kLongMax;
        return 0;
    }
    // The sign plays no part here, so -2147483648 is refused too and out gets the positive limit.
    if (value > static_cast<uint32_t>(kLongMax)) {
        out = kLongMax;
        return 0;
    }
    int32_t v = static_cast<int32_t>(value);
    out = negative ? -v : v;
    return consumed(start, end);
}

// Skips field white space within the width.  Returns false (cursor after the
// blanks) when the width is used up by them.
bool skip_space(const char*& p, int& width, const char** cursor) {
    while (width > 0 && is_field_space(*p)) {
        ++p;
        --width;
    }
    if (width <= 0) {
        set_cursor(cursor, p);
        return false;
    }
    return true;
}

int narrow_to_short(int n, int32_t wide, int16_t& out) {
    if (n == 0) {
        // kLongMax together with n = 0 is the overflow mark of read_signed_from. Callers start
        // wide at 0, so a missing number leaves out untouched.
        if (wide == kLongMax) out = kShortMax;
        return 0;
    }
    if (wide < -kShortMax || wide > kShortMax) {
        out = kShortMax;
        return 0;
    }
    out = static_cast<int16_t>(wide);
    return n;
}

// The body of read_real and read_real_word.  A bounded reader (word = true)
// has a limit of 100 characters instead of a width, and reads its exponent
// with a width of 4.
int read_real_impl(const char* text, double& out, const char** cursor, int width, bool word) {
    if (!text || *text == '\0' || width < 1) {
        set_cursor(cursor, text);
        return 0;
    }
    const char* p = text;
    if (!skip_space(p, width, cursor)) return 0;

    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        --width;
    }
    double m = 0.0;
    int digits = 0;
    while (width > 0 && is_field_digit(*p)) {
        m = m * 10.0 + (*p - '0');
        ++p;
        --width;
        ++digits;
    }
    int fraction = 0;
    if (width > 0 && *p == '.') {
        ++p;
        --width;
        while (width > 0 && is_field_digit(*p)) {
            // Fraction digits go into the same m and are made up for in the power of ten: 12.34e1
            // gives m = 1234, fraction = 2 and x = -1, hence 123.4.
            m = m * 10.0 + (*p - '0');
            ++p;
            --width;
            ++fraction;
        }
    }
    set_cursor(cursor, p);
    if (digits + fraction == 0) return 0;
    if (std::isinf(m)) {
        out = negative ? -kOverflowValue : kOverflowValue;
        return 0;
    }

    int32_t exponent = 0;
    if (width > 0 && (*p == 'd' || *p == 'D' || *p == 'e' || *p == 'E')) {
        if (word && consumed(text, p) > 96) return 0;
        int16_t e = 0;
        const char* end = p + 1;
        int n = read_short(p + 1, e, &end, word ? 4 : width);
        set_cursor(cursor, end);
        // An exponent letter with no readable exponent fails the whole number, whereas
        // parse_decimal would stop before the letter.
        if (n == 0) return 0;
        exponent = e;
        p = end;
    }
    if (word && consumed(text, p) > 100) return 0;

    int64_t x = static_cast<int64_t>(exponent) - fraction;
    // Powers outside this range are refused without storing anything in out. 1.5e309 has x = 308
    // and passes, but the loop below then meets the overflow and stores the limit.
    if (x >= 309 || x < -307) {
        set_cursor(cursor, p - 1);
        return 0;
    }
    double value = m;
    const double step = x > 0 ? 10.0 : 0.1;
    for (int64_t i = x > 0 ? x : -x; i > 0; --i) {
        if (value > kScaleUpLimit) {
            out = negative ? -kOverflowValue : kOverflowValue;
            return 0;
        }
        if (value < kScaleDownLimit) {
            value = 0.0;
        } else {
            value *= step;
        }
    }
    out = negative ? -value : value;
    return consumed(text, p);
}

}  // namespace

int read_unsigned(const char* text, uint32_t& out, const char** cursor, int width) {
    if (!text || width < 1) {
        set_cursor(cursor, text);
        return 0;
    }
    const char* p = text;
    uint32_t value = 0;
    while (width > 0 && is_field_digit(*p)) {
        uint32_t d = static_cast<uint32_t>(*p - '0');
        // Tested before multiplying to avoid wrap-around: after 429496729 a 5 fits and a 6 does
        // not. read_signed_from relies on the cursor being left on this digit.
        if (value > (kUnsignedMax - d) / 10u) {
            set_cursor(cursor, p);
            return 0;
        }
        value = value * 10u + d;
        ++p;
        --width;
    }
    set_cursor(cursor, p);
    if (p == text) return 0;
    out = value;
    return consumed(text, p);
}

int read_signed_long(const char* text, int32_t& out, const char** cursor, int width) {
    return read_signed_from(text, text, width, out, cursor);
}

int read_short(const char* text, int16_t& out, const char** cursor, int width) {
    int32_t wide = 0;
    int n = read_signed_long(text, wide, cursor, width);
    return narrow_to_short(n, wide, out);
}

int read_long(const char* text, int32_t& out, const char** cursor, int width) {
    if (!text || *text == '\0' || width < 1) {
        set_cursor(cursor, text);
        return 0;
    }
    const char* p = text;
    if (!skip_space(p, width, cursor)) return 0;
    // Passing text as the start makes the count include the skipped blanks: two blanks and 42
    // return 4.
    return read_signed_from(text, p, width, out, cursor);
}

int read_integer(const char* text, int16_t& out, const char** cursor, int width) {
    int32_t wide = 0;
    int n = read_long(text, wide, cursor, width);
    return narrow_to_short(n, wide, out);
}

int read_integer_word(const char* text, int16_t& out, const char** cursor) {
    return read_integer(text, out, cursor, 100);
}

int read_real(const char* text, double& out, const char** cursor, int width) {
    return read_real_impl(text, out, cursor, width, false);
}

int read_real_word(const char* text, double& out, const char** cursor) {
    return read_real_impl(text, out, cursor, 100, true);
}

double dms_to_degrees(const DmsValue* v) {
    if (!v) return 0.0;
    // The sign of degrees is dropped and hemisphere alone decides it: 12 degrees 30 minutes 36
    // seconds with 'S' gives -(12 + 0.5 + 0.01) = -12.51.
    double deg = std::abs(static_cast<double>(v->degrees)) + v->minutes * 0.016666666666666666 +
                 v->seconds * 0.0002777777777777778;
    switch (v->hemisphere) {
        case 'S':
        case 'W':
        case 's':
        case 'w':
        case kNegativeHemisphere:
            return -deg;
        default:
            return deg;
    }
}

bool degrees_to_dms(double x, DmsValue& v) {
    v.hemisphere = 0;
    if (x < 0) {
        v.hemisphere = kNegativeHemisphere;
        x = -x;
    }
    // The negated comparison also refuses NaN, for which x <= 32767.0 is false.
    if (!(x <= 32767.0)) return false;
    double whole = std::floor(x);
    int degrees = static_cast<int>(whole);
    double m = 60.0 * (x - whole);
    int minutes = static_cast<int>(m);
    int seconds = static_cast<int>(0.5 + 60.0 * (m - minutes));
    // Rounding can give 60 seconds, which must carry: 10.99999 first yields 59 minutes 60 seconds,
    // then 60 minutes, and ends as 11 degrees exactly. The bound on x keeps degrees within 16 bits
    // even after the carry.
    if (seconds >= 60) {
        seconds -= 60;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes -= 60;
        ++degrees;
    }
    v.degrees = static_cast<int16_t>(degrees);
    v.minutes = static_cast<int16_t>(minutes);
    v.seconds = static_cast<int16_t>(seconds);
    return true;
}

}  // namespace kestra
