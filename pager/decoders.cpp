#include "pager/decoders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/calendar.h"
#include "core/fields.h"
#include "core/list_file.h"
#include "core/quake_list.h"
#include "pager/checks.h"
#include "pager/framing.h"
#include "pager/pager_status.h"
#include "pager/station_db.h"
#include "platform/clock.h"
#include "platform/floor_div.h"

// Message layouts (positions from 0, after the cleaning and the bracket
// rule; numbers right-aligned and blank-padded, each field read only when
// it fills its columns exactly):
//
//   "E" event, 43-80 characters, check character last
//     0 "E"  1 blank or digit  2 event number (8)  10 network (2)  12 version
//     13 year (4)  17 month  19 day  21 hour  23 minute (2 each)
//     25 seconds in tenths (3)  28 latitude 0.0001 deg (7)  35 longitude (8)
//     optional: 43 depth 0.1 km (4)  47 magnitude 0.1 (2)  49 Nst (3)
//     52 Nph (3)  55 Dmin (4)  59 Rmss (4)  63 Erhz (4)  67 Erzz (4)
//     71 Gp (2)  73 magnitude type  74 Nm (2)  76 Em (2)  78 location method
//   "C" centroid, 41-80 characters, CRC suffix last
//     0 "C"  1 blank  2 number  10 network  12 version  13 year in century
//     15 month  17 day  19 hour  21 minute  23 tenths (3)  26 latitude (7)
//     33 longitude (8); optional: 41 depth (4)  45 magnitude (2)
//     47 quality 10 (5)  52 quality 11 (3)  55 Nst (3)  58 Dmin (4)
//     62 Rmss (4)  66 Erhz (3)  69 Erzz (3)  72 Gp (2)  74 Em (2)
//     76 location method
//   "G" ground motion, 61-66 characters, CRC suffix last
//     as "C" up to 40 (12 is the quantity A, V or D; the position is the
//     station's); 41 network (2)  43 station (4)  47 channel (3)
//     50 azimuth (3, optional)  53 inclination (2, optional)
//     55 bound flag C or N (optional)  56 amplitude (5)
//   "g" compact station, 14-80 printable characters, CRC suffix last,
//     numbers in base 95 (character - 32)
//     1 broadcaster (2)  3 unused  4 serial * 8 + type (3)
//     7 base time in tens of seconds from 1996-01-01 (4)
//     11, 17, ... readings of 6: station number (2), then flags + 8 *
//     time offset (mod 300) + 2400 * amplitude (4)
//   "D" deletion, "M" note: 0 letter  1 kind C, E or G  2 number  10 network
//     (D) 12 version  13 note; (M) 12 note
//   "A" / "0-" activity; anything else the old "%2d%2d%2d-%2d%2d-%2d%2d%2d
//     %1c%1c-%3d" form (magnitude, latitude, longitude beyond 100 W, day,
//     hour, minute, marker, version, event number), its remark from 25.

namespace kestra {

namespace {

DecoderSettings g_settings;
DecoderState g_state;
DecoderHooks g_hooks;

constexpr double kGroundIndexCap = 12.7;
// The latest year an event message may carry.  Times are 64-bit inside, so
// no 32-bit second count limits it; 2900 stays well inside what the list
// data file reads back (years up to 3000).
constexpr int16_t kLatestEventYear = 2900;

const GroundQuantity kQuantities[3] = {
    {'A', "acceleration", "% G"},
    {'V', "velocity", " cm/sec"},
    {'D', "displacement", " cm"},
};
// Compact station types 3-7 carry no known quantity.
const GroundQuantity kOtherQuantity = {' ', "ground motion", ""};

bool is_bracket(char c) {
    return c == '[' || c == ']';
}

// The bracket rule: a bracket before `refuse_end` refuses the message, one
// before `delete_end` is deleted (later characters move up), later ones
// stay.  False when refused.
bool apply_bracket_rule(char* text, int refuse_end, int delete_end) {
    int i = 0;
    while (text[i] != '\0') {
        if (is_bracket(text[i])) {
            if (i < refuse_end) return false;
            if (i < delete_end) {
                std::memmove(text + i, text + i + 1, std::strlen(text + i));
                continue;
            }
        }
        ++i;
    }
    return true;
}

int text_length(const char* text) {
    return static_cast<int>(std::strlen(text));
}

// Cuts the text at `max` characters; the remaining length.
int cut_text(char* text, int max) {
    int n = text_length(text);
    if (n > max) {
        text[max] = '\0';
        n = max;
    }
    return n;
}

bool printable_head(const char* text) {
    for (int i = 0; i <= 12; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c >= 128) return false;
    }
    return true;
}

// A 16-bit field of exactly `width` characters at `pos`, within [lo, hi].
bool read_field(const char* text, int length, int pos, int width, int32_t lo, int32_t hi,
                int16_t& out) {
    if (pos >= length) return false;
    int16_t v = 0;
    const char* cursor = nullptr;
    if (read_integer(text + pos, v, &cursor, width) != width) return false;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool read_long_field(const char* text, int length, int pos, int width, int32_t lo, int32_t hi,
                     int32_t& out) {
    if (pos >= length) return false;
    int32_t v = 0;
    const char* cursor = nullptr;
    if (read_long(text + pos, v, &cursor, width) != width) return false;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// The mandatory block shared by "E", "C" and "G": date, time and position.
struct TimePosition {
    int16_t year = 0;  // full year
    int16_t month = 0, day = 0, hour = 0, minute = 0, tenths = 0;
    int32_t latitude = 0, longitude = 0;
};

// Column layout of the mandatory block.
struct BlockLayout {
    int year, year_width, month, day, hour, minute, tenths, latitude, longitude;
};
constexpr BlockLayout kEventBlock = {13, 4, 17, 19, 21, 23, 25, 28, 35};
constexpr BlockLayout kCentroidBlock = {13, 2, 15, 17, 19, 21, 23, 26, 33};

bool read_time_position(const char* text, int n, const BlockLayout& l, TimePosition& out) {
    int16_t year = 0;
    if (l.year_width == 4) {
        if (!read_field(text, n, l.year, 4, 1900, kLatestEventYear, year)) return false;
    } else {
        if (!read_field(text, n, l.year, 2, 0, 99, year)) return false;
        year = static_cast<int16_t>(year < 50 ? 2000 + year : 1900 + year);
    }
    out.year = year;
    return read_field(text, n, l.month, 2, 1, 12, out.month) &&
           read_field(text, n, l.day, 2, 1, 31, out.day) &&
           read_field(text, n, l.hour, 2, 0, 23, out.hour) &&
           read_field(text, n, l.minute, 2, 0, 60, out.minute) &&
           read_field(text, n, l.tenths, 3, 0, 609, out.tenths) &&
           read_long_field(text, n, l.latitude, 7, -900000, 900000, out.latitude) &&
           read_long_field(text, n, l.longitude, 8, -1800000, 1800000, out.longitude);
}

// Fills the common fields of an "E", "C" or "G" event.
void fill_common(QuakeEvent& e, const char* text, int n, char kind, const TimePosition& tp) {
    e.line_type = text[0];
    e.line_type2 = text[1];
    std::memcpy(e.id, text + 2, 10);
    e.kind = kind;
    e.version = text[12];
    e.gmt.second = static_cast<int16_t>(tp.tenths / 10);
    e.milliseconds = static_cast<int16_t>((tp.tenths % 10) * 100);
    e.gmt.minute = tp.minute;
    e.gmt.hour = tp.hour;
    e.gmt.day = tp.day;
    e.gmt.month = static_cast<int16_t>(tp.month - 1);
    e.gmt.year = static_cast<int16_t>(tp.year - 1900);
    e.latitude = tp.latitude * 0.0001;
    e.longitude = tp.longitude * 0.0001;
    e.source = std::string_view(text, static_cast<size_t>(n));
}

// Optional fields, as a column table: where, how wide, what range and which
// event field they fill.
enum class Target { kDepth, kMagnitude, kQuality, kMagnitudeType, kLocationMethod };
struct OptionalField {
    int position;
    int width;  // 1 for the one-character fields
    Target target;
    int quality = 0;
    int32_t lo = INT16_MIN, hi = INT16_MAX;
};

constexpr OptionalField kEventOptional[] = {
    {43, 4, Target::kDepth, 0, -998, 9999}, {47, 2, Target::kMagnitude, 0, -9, 99},
    {49, 3, Target::kQuality, kNst},        {52, 3, Target::kQuality, kNph},
    {55, 4, Target::kQuality, kDmin},       {59, 4, Target::kQuality, kRmss},
    {63, 4, Target::kQuality, kErhz},       {67, 4, Target::kQuality, kErzz},
    {71, 2, Target::kQuality, kGp},         {73, 1, Target::kMagnitudeType},
    {74, 2, Target::kQuality, kNm},         {76, 2, Target::kQuality, kEm},
    {78, 1, Target::kLocationMethod},
};

constexpr OptionalField kCentroidOptional[] = {
    {41, 4, Target::kDepth, 0, -998, 9999}, {45, 2, Target::kMagnitude, 0, -9, 99},
    {47, 5, Target::kQuality, kQuality9},   {52, 3, Target::kQuality, kQuality10},
    {55, 3, Target::kQuality, kNst},        {58, 4, Target::kQuality, kDmin},
    {62, 4, Target::kQuality, kRmss},       {66, 3, Target::kQuality, kErhz},
    {69, 3, Target::kQuality, kErzz},       {72, 2, Target::kQuality, kGp},
    {74, 2, Target::kQuality, kEm},         {76, 1, Target::kLocationMethod},
};

template <size_t N>
int read_optional(const char* text, int n, const OptionalField (&fields)[N], QuakeEvent& e) {
    int read = 0;
    int16_t depth = kUnknownInt, magnitude = kUnknownInt;
    for (const OptionalField& f : fields) {
        if (f.position >= n) continue;
        if (f.width == 1) {
            if (f.target == Target::kMagnitudeType) {
                e.magnitude_type = static_cast<unsigned char>(text[f.position]);
            } else {
                e.location_method = text[f.position];
            }
            ++read;
            continue;
        }
        int16_t v = 0;
        if (!read_field(text, n, f.position, f.width, f.lo, f.hi, v)) continue;
        ++read;
        switch (f.target) {
            case Target::kDepth:
                depth = v;
                break;
            case Target::kMagnitude:
                magnitude = v;
                break;
            default:
                e.quality[f.quality] = v;
                break;
        }
    }
    // An absent depth or magnitude keeps its -9999 through the scaling.
    e.depth = depth * 0.1;
    e.magnitude = magnitude * 0.1;
    return read;
}

int describe_into(double latitude, double longitude, char* out, size_t room) {
    if (room == 0) return 0;
    out[0] = '\0';
    if (!g_hooks.describe_location) return 0;
    int n = g_hooks.describe_location(g_hooks.user, latitude, longitude, out, room);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= room) n = static_cast<int>(room - 1);
    out[n] = '\0';
    return n;
}

void tell(DecodeOutcome what, const QuakeEvent& e, int result) {
    if (g_hooks.outcome) g_hooks.outcome(g_hooks.user, what, e, result);
}

void reject_for_checksum(QuakeEvent& e) {
    log_checksum_rejection(e);
    tell(DecodeOutcome::kChecksumError, e, 0);
}

// The end of every earthquake decoder: the check, then the list.
int16_t finish_checked(QuakeEvent& e, int result, bool check_ok) {
    if (framing_settings().checksum_test && !check_ok) {
        reject_for_checksum(e);
        return 0;
    }
    if (result > 0) record_new_event(e);
    return static_cast<int16_t>(result);
}

// A number of base-95 digits (each character's code - 32), most significant
// first.
int64_t base95(const char* p, int digits) {
    int64_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 95 + (static_cast<unsigned char>(p[i]) - 32);
    return v;
}

void write_sentence(char* out, size_t room, const char* prefix, double shown,
                    const GroundQuantity& q, const char* orientation, const char* station,
                    const char* channel) {
    std::snprintf(out, room, "%s%.1f%s peak%s %s at %.4s.%.3s", prefix, shown, q.unit, orientation,
                  q.name, station, channel);
}

// Station and channel codes as printable texts of at most 4 and 3
// characters (the database pads with NULs).
void code_text(const char* code, size_t width, char* out) {
    size_t i = 0;
    for (; i < width && code[i] != '\0'; ++i) out[i] = code[i];
    out[i] = '\0';
}

}  // namespace

DecoderSettings& decoder_settings() {
    return g_settings;
}
void set_ground_motion_alarm(bool on) {
    g_settings.ground_motion_alarm = on;
}

DecoderState& decoder_state() {
    return g_state;
}
void reset_decoder_state() {
    g_state = DecoderState{};
}

QuakeEvent& decoding_event() {
    return g_state.event;
}
void reset_decoding_event() {
    g_state.event = blank_event();
}

void lower_old_format_counter(int32_t smallest_event_number) {
    if (smallest_event_number < g_state.old_format_counter) {
        g_state.old_format_counter = smallest_event_number;
    }
}

void set_decoder_hooks(const DecoderHooks& hooks) {
    g_hooks = hooks;
}
void clear_decoder_hooks() {
    g_hooks = DecoderHooks{};
}

const GroundQuantity& ground_quantity(int type) {
    if (type >= 0 && type < 3) return kQuantities[type];
    return kOtherQuantity;
}

int16_t decode_event_message(char* text) {
    if (!text || text[0] != 'E') return 0;
    if (!(text[1] == ' ' || is_field_digit(text[1]))) return 0;
    if (!apply_bracket_rule(text, 49, 79)) return 0;
    if (text_length(text) < 43) return 0;
    int n = cut_text(text, 80);
    if (!printable_head(text)) return 0;
    TimePosition tp;
    if (!read_time_position(text, n, kEventBlock, tp)) return 0;

    QuakeEvent& e = g_state.event;
    int result = 12 + read_optional(text, n, kEventOptional, e);
    fill_common(e, text, n, 'E', tp);
    if (describe_into(e.latitude, e.longitude, g_state.note, sizeof g_state.note) > 0) {
        e.note = std::string_view(g_state.note);
    }
    return finish_checked(e, result,
                          verify_e_check(std::string_view(text, static_cast<size_t>(n))));
}

int16_t decode_centroid_message(char* text) {
    if (!text || text[0] != 'C' || text[1] != ' ') return 0;
    if (!apply_bracket_rule(text, 54, 77)) return 0;
    if (text_length(text) < 41) return 0;
    int n = cut_text(text, 80);
    if (!printable_head(text)) return 0;
    TimePosition tp;
    if (!read_time_position(text, n, kCentroidBlock, tp)) return 0;

    QuakeEvent& e = g_state.event;
    int result = 12 + read_optional(text, n, kCentroidOptional, e);
    fill_common(e, text, n, 'C', tp);
    e.magnitude_type = 'r';
    static constexpr char kLabel[] = "Varnell centroid: ";
    constexpr size_t kLabelLength = sizeof kLabel - 1;
    std::memcpy(g_state.note, kLabel, sizeof kLabel);
    if (describe_into(e.latitude, e.longitude, g_state.note + kLabelLength,
                      sizeof g_state.note - kLabelLength) > 0) {
        e.note = std::string_view(g_state.note);
    } else {
        g_state.note[0] = '\0';
    }
    return finish_checked(e, result,
                          verify_crc_suffix(std::string_view(text, static_cast<size_t>(n))));
}

int16_t decode_ground_motion_message(char* text) {
    if (!text || text[0] != 'G' || text[1] != ' ') return 0;
    if (!apply_bracket_rule(text, 54, 63)) return 0;
    if (text_length(text) < 61) return 0;
    int n = cut_text(text, 66);
    if (!printable_head(text)) return 0;
    int type = 0;
    switch (text[12]) {
        case 'A':
            type = 0;
            break;
        case 'V':
            type = 1;
            break;
        case 'D':
            type = 2;
            break;
        default:
            return 0;
    }
    TimePosition tp;
    if (!read_time_position(text, n, kCentroidBlock, tp)) return 0;
    int result = 12;
    int16_t azimuth = 0, inclination = kUnknownInt;
    if (read_field(text, n, 50, 3, INT16_MIN, INT16_MAX, azimuth)) ++result;
    int16_t v = 0;
    if (read_field(text, n, 53, 2, INT16_MIN, INT16_MAX, v)) {
        inclination = v;
        ++result;
    }
    const char* prefix = "";
    if (55 < n) {
        if (text[55] == 'C') prefix = ">";
        if (text[55] == 'N') prefix = "<";
    }
    int32_t amplitude = 0;
    if (!read_long_field(text, n, 56, 5, INT32_MIN, INT32_MAX, amplitude)) return 0;
    ++result;

    const GroundQuantity& q = kQuantities[type];
    double shown = 0.0, index = 0.0;
    if (type == 0) {
        shown = std::fabs(amplitude * 0.010207782933080176);
        index = amplitude > 0 ? 1.1 * std::log(static_cast<double>(amplitude)) : -1.0;
    } else {
        shown = std::fabs(amplitude * 0.1);
        index = type == 1 ? shown * 0.3333333333333333 : shown;
    }
    const char* orientation = "";
    if (inclination != kUnknownInt) {
        if (inclination > 75)
            orientation = " vertical";
        else if (inclination < 15)
            orientation = " horizontal";
    }

    QuakeEvent& e = g_state.event;
    fill_common(e, text, n, 'G', tp);
    e.magnitude = std::min(index, kGroundIndexCap);
    e.depth = kUnknownReal;
    e.magnitude_type = kMagnitudeTypeExempt;
    write_sentence(g_state.note, sizeof g_state.note, prefix, shown, q, orientation, text + 43,
                   text + 47);
    e.note = std::string_view(g_state.note);
    return finish_checked(e, result,
                          verify_crc_suffix(std::string_view(text, static_cast<size_t>(n))));
}

int64_t compact_clock_time(int64_t written_seconds, int64_t now) {
    const int64_t first = kCompactClockEpoch + written_seconds;
    // Nearest period: the distance to now rounded to whole spans (a tie
    // takes the later one).
    const int64_t periods = floor_div(now - first + kCompactClockSpan / 2, kCompactClockSpan);
    return first + std::max<int64_t>(periods, 0) * kCompactClockSpan;
}

int64_t compact_clock_digits(int64_t t) {
    return floor_mod(floor_div(t - kCompactClockEpoch, 10), kCompactClockSteps);
}

int16_t decode_station_motion_message(char* text) {
    if (!text) return 0;
    int n = text_length(text);
    if (n < 14) return 0;
    n = cut_text(text, 80);
    if (text[0] != 'g') return 0;
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 126) return 0;
    }
    const bool crc_ok = verify_crc_suffix(std::string_view(text, static_cast<size_t>(n)));
    const char broadcaster[2] = {text[1], text[2]};
    const int64_t t = base95(text + 4, 3);
    const int64_t serial = t / 8;
    const int type = static_cast<int>(t % 8);
    // The written time wraps every 25.8 years: it is read in the period
    // nearest to now, as seconds after 1996-01-01.
    const int64_t base_time =
        compact_clock_time(base95(text + 7, 4) * 10, now_seconds()) - kCompactClockEpoch;
    const uint16_t code = station_code_word(broadcaster[0], broadcaster[1]);
    const GroundQuantity& q = ground_quantity(type);
    const char letter = "AVD     "[type];
    station_db_open(code);

    int reading = 0;
    for (int start = 11; start <= n - 9; start += 6, ++reading) {
        Station station;
        station_lookup(code, static_cast<int>(base95(text + start, 2)), station);
        const int64_t w = base95(text + start + 2, 4);
        const int flags = static_cast<int>(w % 8);
        const int64_t offset = (w / 8) % 300;
        const int64_t amplitude = w / 2400;
        char bound = 'M';
        const char* prefix = "";
        if (flags & 2) {
            bound = 'C';
            prefix = ">";
        } else if (flags & 4) {
            bound = 'N';
            prefix = "<";
        }
        BrokenDownTime gmt;
        time_from_day_seconds(2450084, base_time + offset, gmt);
        double value =
            amplitude == 0 ? 0.0 : std::pow(10.0, amplitude * 0.0001768033946251768 - 5.0);
        if (type == 0) value *= 10.0;
        int64_t motion_code = static_cast<int64_t>(value * 1000.0 + 0.5);
        if (motion_code > 99999) motion_code = 99999;
        char number[16];
        std::snprintf(number, sizeof number, "%8.8lu",
                      static_cast<unsigned long>(serial + reading));
        const int inclination = component_inclination(station);
        const int azimuth = component_azimuth(station);
        const char* orientation = "";
        if (inclination != kUnknownInt) {
            if (inclination > 80)
                orientation = " vertical";
            else if (inclination < 10)
                orientation = " horizontal";
        }

        // The reading's own "G" line text.
        char* s = g_state.station_text;
        std::memset(s, ' ', kStationTextSize);
        s[0] = 'G';
        std::memcpy(s + 2, number, 8);
        s[10] = broadcaster[0];
        s[11] = broadcaster[1];
        s[12] = letter;
        s[41] = broadcaster[0];
        s[42] = broadcaster[1];
        std::memcpy(s + 43, station.code, 4);
        std::memcpy(s + 47, station.channel, 3);
        for (int i = 0; i < 63; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 32 || c >= 127) s[i] = ' ';
        }
        if (inclination >= 0 && inclination <= 99) {
            std::snprintf(s + 50, kStationTextSize - 50, "%3.3d%2.2d%c%5.5ld%2.2d", azimuth,
                          inclination, bound, static_cast<long>(motion_code), 0);
        } else {
            std::snprintf(s + 50, kStationTextSize - 50, "     %c%5.5ld%2.2d", bound,
                          static_cast<long>(motion_code), 0);
        }
        s[63] = '\0';

        double shown = 0.0, index = 0.0;
        if (type == 0) {
            index = motion_code >= 1 ? 1.1 * std::log(static_cast<double>(motion_code)) : 0.0;
            shown = value * 10.207782933080177;
        } else {
            shown = value * 100.0;
            index = type == 1 ? shown * 0.3333333333333333 : shown;
        }

        QuakeEvent& e = g_state.event;
        e = blank_event();
        e.source = std::string_view(s, 63);
        e.line_type = 'G';
        e.line_type2 = ' ';
        std::memcpy(e.id, number, 8);
        e.id[8] = broadcaster[0];
        e.id[9] = broadcaster[1];
        e.network1 = broadcaster[0];
        e.network2 = broadcaster[1];
        e.kind = 'G';
        e.version = letter;
        e.milliseconds = 0;
        e.gmt = gmt;
        e.latitude = station.latitude;
        e.longitude = station.longitude;
        e.magnitude = std::min(index, kGroundIndexCap);
        e.magnitude_type = kMagnitudeTypeExempt;
        char station_code[5], channel_code[4];
        code_text(station.code, 4, station_code);
        code_text(station.channel, 3, channel_code);
        write_sentence(g_state.note, sizeof g_state.note, prefix, shown, q, orientation,
                       station_code, channel_code);
        e.note = std::string_view(g_state.note);
        if (!framing_settings().checksum_test || crc_ok) {
            record_new_event(e);
        } else {
            reject_for_checksum(e);
        }
    }
    station_db_close();
    return ((n - 14) / 6 > 0 && crc_ok) ? 1 : 0;
}

namespace {

// The head shared by "D" and "M": refused unless at least 12 characters and
// the kind letter is "C", "E" or "G".  The length, or 0.
int read_short_head(char* text, char letter, QuakeEvent& e) {
    if (!text || !apply_bracket_rule(text, 12, INT_MAX)) return 0;
    int n = text_length(text);
    if (n < 12 || text[0] != letter) return 0;
    if (text[1] != 'C' && text[1] != 'E' && text[1] != 'G') return 0;
    e.source = std::string_view(text, static_cast<size_t>(n));
    e.line_type = text[0];
    e.line_type2 = text[1];
    std::memcpy(e.id, text + 2, 10);
    e.kind = text[1];
    e.network1 = text[10];
    e.network2 = text[11];
    return n;
}

}  // namespace

int16_t decode_delete_message(char* text) {
    QuakeEvent& e = g_state.event;
    int n = read_short_head(text, 'D', e);
    if (n == 0) return 0;
    if (n >= 14) {
        e.version = text[12];
        e.note = std::string_view(text + 13, static_cast<size_t>(n - 13));
    } else {
        e.version = ' ';
    }
    append_event(e);
    tell(DecodeOutcome::kDeletion, e, delete_event_by_id(e));
    return 0;
}

int16_t decode_comment_message(char* text) {
    QuakeEvent& e = g_state.event;
    int n = read_short_head(text, 'M', e);
    if (n == 0) return 0;
    if (n > 12) e.note = std::string_view(text + 12, static_cast<size_t>(n - 12));
    int r = set_event_note(e);
    if (r >= -1) append_event(e);
    tell(DecodeOutcome::kNote, e, r);
    return 0;
}

int16_t decode_activity_message(char* text) {
    if (!text) return 0;
    apply_bracket_rule(text, 0, INT_MAX);
    int n = text_length(text);
    if ((text[0] != 'A' && text[0] != '0') || n < 12) return 0;
    if (text[0] == 'A' && text[1] == 'A') {
        mark_pager_active();
        std::string line(text, static_cast<size_t>(n));
        line += '\n';
        append_text_line(line);
        tell(DecodeOutcome::kActivity, g_state.event, 1);
    } else if ((text[0] == 'A' && text[1] == ' ') || (text[0] == '0' && text[1] == '-')) {
        mark_pager_active();
        tell(DecodeOutcome::kActivity, g_state.event, 0);
    }
    return 0;
}

int16_t decode_old_format_message(char* text) {
    if (!text) return 0;
    QuakeEvent& e = g_state.event;
    e.line_type = '0';
    e.line_type2 = ' ';
    if (!apply_bracket_rule(text, 24, INT_MAX)) return 0;
    const int n = text_length(text);
    e.source = std::string_view(text, static_cast<size_t>(n));

    int magnitude = 0, lat_deg = 0, lat_min = 0, lon_deg = 0, lon_min = 0, day = 0, hour = 0,
        minute = 0, number = 0;
    char marker = 0, version = 0;
    int conversions =
        std::sscanf(text, "%2d%2d%2d-%2d%2d-%2d%2d%2d%1c%1c-%3d", &magnitude, &lat_deg, &lat_min,
                    &lon_deg, &lon_min, &day, &hour, &minute, &marker, &version, &number);
    if (conversions < 8) return 0;
    if (day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 60) return 0;
    if (lat_deg < 0 || lat_deg > 90 || lon_deg < 0 || lon_deg > 80) return 0;
    if (lat_min < 0 || lat_min > 60 || lon_min < 0 || lon_min > 60) return 0;
    if (magnitude < -9 || magnitude > 99) return 0;

    BrokenDownTime today;
    if (!gmt_time(now_seconds(), today)) return 0;

    if (conversions < 11) {
        int32_t smallest = smallest_event_number();
        if (smallest != g_state.applied_smallest) {
            lower_old_format_counter(smallest);
            g_state.applied_smallest = smallest;
        }
        number = --g_state.old_format_counter;
        if (g_state.old_format_counter < -9999) g_state.old_format_counter = -1;
    }
    char id[16];
    std::snprintf(id, sizeof id, "%-8d  ", number);
    std::memcpy(e.id, id, 10);
    e.kind = 'E';

    int month = today.month;
    int year = today.year;
    if (day > today.day + 1) {
        if (--month < 0) {
            month = 11;
            --year;
        }
    } else if (day < today.day - 21) {
        if (++month > 11) {
            month = 0;
            ++year;
        }
    }
    e.gmt = BrokenDownTime{};
    e.gmt.day = static_cast<int16_t>(day);
    e.gmt.hour = static_cast<int16_t>(hour);
    e.gmt.minute = static_cast<int16_t>(minute);
    e.gmt.month = static_cast<int16_t>(month);
    e.gmt.year = static_cast<int16_t>(year);
    normalise_time(e.gmt);
    e.milliseconds = 0;

    e.latitude = lat_deg + lat_min * (1.0 / 60.0);
    e.longitude = -(100 + lon_deg + lon_min * (1.0 / 60.0));
    e.magnitude = (magnitude == -9 ? kUnknownInt : magnitude) * 0.1;
    e.depth = kUnknownReal;
    e.location_method = conversions >= 9 ? marker : 0;
    e.version = conversions >= 10 ? version : 0;

    if (n > 25) {
        size_t k = std::min<size_t>(static_cast<size_t>(n - 25), 59);
        std::memcpy(g_state.note, text + 25, k);
        g_state.note[k] = '\0';
        e.note = std::string_view(g_state.note, k);
    } else if (describe_into(e.latitude, e.longitude, g_state.note, sizeof g_state.note) > 0) {
        e.note = std::string_view(g_state.note);
    }
    record_new_event(e);
    return static_cast<int16_t>(conversions);
}

int16_t record_new_event(QuakeEvent& event) {
    int r = merge_event(event);
    if (r >= -1) append_event(event);
    tell(DecodeOutcome::kRecorded, event, r);
    if (r < 0) return static_cast<int16_t>(r);
    if (g_hooks.show_new_event) g_hooks.show_new_event(g_hooks.user, r);
    if (event.magnitude <= -9.0) event.magnitude = 0.0;
    if (event.kind == 'G') {
        if (g_settings.ground_motion_alarm && g_hooks.start_alarm)
            g_hooks.start_alarm(g_hooks.user);
    } else if (g_hooks.alarm_magnitude && g_hooks.start_alarm &&
               event.magnitude >= g_hooks.alarm_magnitude(g_hooks.user)) {
        g_hooks.start_alarm(g_hooks.user);
    }
    if (g_hooks.discard_keys) g_hooks.discard_keys(g_hooks.user);
    return static_cast<int16_t>(r);
}

}  // namespace kestra
