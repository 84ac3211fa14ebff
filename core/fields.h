// Fixed-width field readers.
//
// The list data file, the pager messages and the configuration inputs are
// column-oriented text.  Each reader takes a position in a text, an output,
// a cursor and a maximum width; it reads at most `width` characters (or
// stops at the text's terminator) and returns how many characters it
// consumed from the start of the text, leading white space included, or 0
// on failure.  The cursor is always set to where reading stopped, also on
// failure, so a caller can demand that a field fill its columns exactly.
//
//   reader              white space  sign  result        range; on overflow
//   read_unsigned       no           no    uint32        0..4294967295; 0 returned, cursor
//                                                        on the digit, output unchanged
//   read_signed_long    no           +/-   int32         +-2147483647; output 2147483647
//   read_short          no           +/-   int16         +-32767; output 32767
//   read_long           yes          +/-   int32         as read_signed_long
//   read_integer        yes          +/-   int16         +-32767; output 32767
//   read_real           yes          +/-   double        see read_real
//   read_integer_word   yes          +/-   int16         read_integer, width 100
//   read_real_word      yes          +/-   double        read_real bounded to 100 characters
#pragma once

#include <cstdint>

namespace kestra {

// A field of a fixed-column line or text: its first column (counted from
// 0) and its width.  Layouts name their fields with it once, and their
// readers and writers use the names.
struct FixedField {
    int column;
    int width;
    constexpr int end() const { return column + width; }
};

// White space for the readers that skip it: characters 9 to 13 and blank.
constexpr bool is_field_space(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
constexpr bool is_field_digit(char c) {
    return c >= '0' && c <= '9';
}

int read_unsigned(const char* text, uint32_t& out, const char** cursor, int width);
int read_signed_long(const char* text, int32_t& out, const char** cursor, int width);
int read_short(const char* text, int16_t& out, const char** cursor, int width);
int read_long(const char* text, int32_t& out, const char** cursor, int width);
int read_integer(const char* text, int16_t& out, const char** cursor, int width);
int read_real(const char* text, double& out, const char** cursor, int width);
int read_integer_word(const char* text, int16_t& out, const char** cursor);
int read_real_word(const char* text, double& out, const char** cursor);

// Degree-minute-second value.  For input the hemisphere is a letter N, S, E,
// W (either case) or FFh; for output FFh means negative and 0 positive.
struct DmsValue {
    int16_t degrees = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    uint8_t hemisphere = 0;
};

constexpr uint8_t kNegativeHemisphere = 0xFF;

// Decimal degrees of a DMS value; 0.0 for none.  The sign of the degrees is
// ignored: the hemisphere alone gives the sign.
double dms_to_degrees(const DmsValue* v);
// Splits decimal degrees, rounding to the nearest second; false when the
// magnitude exceeds 32767 degrees (or the value is not a number).
bool degrees_to_dms(double x, DmsValue& v);

}  // namespace kestra
