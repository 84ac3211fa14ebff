/*
 * Reads the number at the front of a bounded text and returns where it ends, or the start when
 * there is none. For reals, a hand-written scan first fixes the extent and std::from_chars
 * converts exactly that stretch, with std::strtod as the fallback; integers are accumulated digit
 * by digit.
 */
#include "core/decimal_text.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace kestra {

namespace {
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

const char* parse_decimal(const char* text, const char* end, double& out) {
    out = 0;
    const char* p = text;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* digits_start = p;
    int digits = 0;
    while (p < end && is_digit(*p)) ++p, ++digits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) ++p, ++digits;
    }
    if (digits == 0) return text;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        // The exponent counts only when a digit follows, so "5e+" ends after the 5 and the
        // returned pointer is at the "e".
        if (q < end && is_digit(*q)) {
            while (q < end && is_digit(*q)) ++q;
            p = q;
        }
    }
    // from_chars takes no "+" and reads the sign itself.
    const char* first = *text == '+' ? digits_start : text;
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, p, v, std::chars_format::general);
    if (ec == std::errc() && ptr == p) {
        out = v;
    } else {
        // Out of range (or a form from_chars reads differently): strtod
        // gives the infinity or the zero.
        std::string copy(text, p);
        out = std::strtod(copy.c_str(), nullptr);
    }
    return p;
}

const char* parse_decimal_integer(const char* text, const char* end, int64_t& out) {
    out = 0;
    const char* p = text;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return text;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t v = 0;
    bool saturated = false;
    for (; p < end && is_digit(*p); ++p) {
        int d = *p - '0';
        // Tested before multiplying, so v cannot overflow: after 922337203685477580 a 7 still fits
        // and an 8 saturates. Later digits are still consumed.
        if (!saturated && v > (kMax - d) / 10) saturated = true;
        if (!saturated) v = v * 10 + d;
    }
    if (saturated) v = kMax;
    out = negative ? -v : v;
    return p;
}

}  // namespace kestra
