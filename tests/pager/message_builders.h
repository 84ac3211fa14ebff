// Builders of broadcast messages for the tests: fixed columns and the
// correct check characters.
#pragma once

#include <cstdio>
#include <string>

#include "pager/checks.h"

namespace kestra::testing {

inline std::string pad_left(long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    return buf;
}

inline std::string with_e_check(std::string body) {
    return body + e_check_character(body);
}

inline std::string with_crc(std::string body) {
    char s[3];
    encode_crc_suffix(message_crc16(body), s);
    return body + std::string(s, 3);
}

struct EventFields {
    char type2 = ' ';
    std::string number = "12345678";
    std::string network = "CI";
    char version = '1';
    int year = 2026, month = 12, day = 30, hour = 12, minute = 34, tenths = 567;
    long latitude = 340000, longitude = -1185000;
};

// The mandatory head of an "E" message (43 characters).
inline std::string event_head(const EventFields& f = {}) {
    return std::string("E") + f.type2 + f.number + f.network + f.version + pad_left(f.year, 4) +
           pad_left(f.month, 2) + pad_left(f.day, 2) + pad_left(f.hour, 2) + pad_left(f.minute, 2) +
           pad_left(f.tenths, 3) + pad_left(f.latitude, 7) + pad_left(f.longitude, 8);
}

// The optional tail of a full "E" message, positions 43-78.
inline std::string event_tail() {
    return " 123"
           "45"
           " 12"
           " 20"
           "  15"
           "  10"
           "  11"
           "  22"
           "90"
           "l"
           " 3"
           " 4"
           "H";
}

inline std::string full_event(const EventFields& f = {}) {
    return with_e_check(event_head(f) + event_tail());
}

// An event message of 2024-03-15 11:00 GMT as the pager line carries it
// (line end included): its number, magnitude in tenths (2 wide) and place
// in ten-thousandths of a degree.
inline std::string quake_message(const char* number, int tenths, long latitude = 340000,
                                 long longitude = -1185000) {
    EventFields f;
    f.number = number;
    f.latitude = latitude;
    f.longitude = longitude;
    f.year = 2024, f.month = 3, f.day = 15, f.hour = 11;
    char magnitude[3];
    std::snprintf(magnitude, sizeof magnitude, "%02d", tenths);
    std::string tail = event_tail();
    tail.replace(4, 2, magnitude);
    return with_e_check(event_head(f) + tail) + "\r\n";
}

// The mandatory head of "C" and "G" messages (41 characters), two-digit year.
inline std::string centroid_head(char letter, char version, const EventFields& f = {}) {
    return std::string(1, letter) + " " + f.number + f.network + version +
           pad_left(f.year % 100, 2) + pad_left(f.month, 2) + pad_left(f.day, 2) +
           pad_left(f.hour, 2) + pad_left(f.minute, 2) + pad_left(f.tenths, 3) +
           pad_left(f.latitude, 7) + pad_left(f.longitude, 8);
}

inline std::string full_centroid(const EventFields& f = {}) {
    // depth 4, mag 2, q10 5, q11 3, q1 3, q3 4, q4 4, q5 3, q6 3, q7 2, q9 2, L
    return with_crc(centroid_head('C', 'A', f) +
                    " 150"
                    "52"
                    "12345"
                    "678"
                    " 21"
                    "  33"
                    "  44"
                    " 55"
                    " 66"
                    "77"
                    "88"
                    "X");
}

// A "G" message: network, station, channel, azimuth, inclination, bound
// flag, amplitude (64 characters with the CRC).
inline std::string ground_motion(char quantity, long amplitude,
                                 const std::string& inclination = " 0", char bound = ' ',
                                 const EventFields& f = {}) {
    return with_crc(centroid_head('G', quantity, f) +
                    "CI"
                    "PASA"
                    "HLE"
                    " 90" +
                    inclination + std::string(1, bound) + pad_left(amplitude, 5));
}

// Base-95 digits of the value modulo 95^digits (a clock that wraps).
inline std::string base95(long value, int digits) {
    long span = 1;
    for (int i = 0; i < digits; ++i) span *= 95;
    value %= span;
    if (value < 0) value += span;
    std::string s(static_cast<size_t>(digits), ' ');
    for (int i = digits - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = static_cast<char>(32 + value % 95);
        value /= 95;
    }
    return s;
}

// One reading of a "g" message: station number, then flags, time offset
// and amplitude in one four-digit number.
inline std::string station_reading(int station, int flags, int offset_s, long amplitude) {
    return base95(station, 2) + base95(flags + 8L * offset_s + 2400L * amplitude, 4);
}

// A "g" message: broadcaster, serial and type, base time in tens of seconds
// since 1996-01-01, readings.
inline std::string station_message(const std::string& broadcaster, long serial, int type,
                                   long base_tens, const std::string& readings) {
    return with_crc("g" + broadcaster + " " + base95(serial * 8 + type, 3) + base95(base_tens, 4) +
                    readings);
}

}  // namespace kestra::testing
