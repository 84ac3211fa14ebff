#include "pager/decoders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/calendar.h"
#include "core/fields.h"
#include "pager/checks.h"
#include "pager/private/decoding.h"
#include "platform/clock.h"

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
//   "g" compact station: see station_message.cpp
//   "D" deletion, "M" note: 0 letter  1 kind C, E or G  2 number  10 network
//     (D) 12 version  13 note; (M) 12 note
//   "A" / "0-" activity; anything else the old "%2d%2d%2d-%2d%2d-%2d%2d%2d
//     %1c%1c-%3d" form (magnitude, latitude, longitude beyond 100 W, day,
//     hour, minute, marker, version, event number), its remark from 25.

namespace kestra {

using namespace decoding;

namespace {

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

// The end of every earthquake decoder: the check, then the events to
// record (or to write as rejected).
int16_t finish_checked(DecodedMessage& out, int result, bool check_ok, const DecodeEnv& env) {
    if (env.checksum_test && !check_ok) {
        out.kind = MessageKind::kChecksumError;
        out.result = 0;
        return 0;
    }
    out.kind = MessageKind::kEvents;
    out.result = static_cast<int16_t>(result);
    return out.result;
}

}  // namespace

void set_ground_motion_alarm(DecoderSettings& settings, bool on) {
    settings.ground_motion_alarm = on;
}

void lower_old_format_counter(DecoderState& state, int32_t smallest_event_number) {
    if (smallest_event_number < state.old_format_counter) {
        state.old_format_counter = smallest_event_number;
    }
}

void DecodedMessage::clear() {
    kind = MessageKind::kRefused;
    result = 0;
    refusal = "";
    count = 0;
    activity_page = false;
    text = {};
    events[0].event = blank_event();
}

DecodedEvent& DecodedMessage::add_event() {
    DecodedEvent& d = events[count < kMostReadings ? count++ : kMostReadings - 1];
    d.event = blank_event();
    d.note[0] = '\0';
    return d;
}

int16_t DecodedMessage::refuse(const char* reason) {
    kind = MessageKind::kRefused;
    result = 0;
    refusal = reason;
    count = 0;
    return 0;
}

namespace decoding {

void write_sentence(char* out, size_t room, const char* prefix, double shown,
                    const GroundQuantity& q, const char* orientation, const char* station,
                    const char* channel) {
    std::snprintf(out, room, "%s%.1f%s peak%s %s at %.4s.%.3s", prefix, shown, q.unit, orientation,
                  q.name, station, channel);
}

int describe_into(const DecodeEnv& env, double latitude, double longitude, char* out, size_t room) {
    if (room == 0) return 0;
    out[0] = '\0';
    if (!env.places) return 0;
    int n = env.places->describe_location(latitude, longitude, out, room);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= room) n = static_cast<int>(room - 1);
    out[n] = '\0';
    return n;
}

}  // namespace decoding

const GroundQuantity& ground_quantity(int type) {
    if (type >= 0 && type < 3) return kQuantities[type];
    return kOtherQuantity;
}

namespace {

// The rules of an "E", "C" or "G" message up to its mandatory block.
struct EventRules {
    int refuse_end, delete_end;  // the bracket rule
    int shortest, longest;
    const char* too_short;
};
constexpr EventRules kEventRules = {49, 79, 43, 80, "shorter than 43 characters"};
constexpr EventRules kCentroidRules = {54, 77, 41, 80, "shorter than 41 characters"};
constexpr EventRules kGroundMotionRules = {54, 63, 61, 66, "shorter than 61 characters"};

// The bracket rule, the length and the printable head of a message whose
// first two characters have been looked at: its length, or 0 (refused).
int read_event_text(char* text, const EventRules& r, DecodedMessage& out) {
    if (!apply_bracket_rule(text, r.refuse_end, r.delete_end))
        return out.refuse("a bracket in the fixed part");
    if (text_length(text) < r.shortest) return out.refuse(r.too_short);
    const int n = cut_text(text, r.longest);
    out.text = std::string_view(text, static_cast<size_t>(n));
    if (!printable_head(text)) return out.refuse("a control character in the head");
    return n;
}

// The mandatory block; false (refused) when a field is unreadable.
bool read_block(const char* text, int n, const BlockLayout& l, TimePosition& tp,
                DecodedMessage& out) {
    if (read_time_position(text, n, l, tp)) return true;
    out.refuse("time or position unreadable or out of range");
    return false;
}

}  // namespace

int16_t decode_event_message(char* text, DecoderState&, const DecodeEnv& env, DecodedMessage& out) {
    out.clear();
    if (!text || text[0] != 'E') return out.refuse("not an E message");
    if (!(text[1] == ' ' || is_field_digit(text[1])))
        return out.refuse("second character neither a blank nor a digit");
    const int n = read_event_text(text, kEventRules, out);
    TimePosition tp;
    if (n == 0 || !read_block(text, n, kEventBlock, tp, out)) return 0;

    DecodedEvent& d = out.add_event();
    QuakeEvent& e = d.event;
    int result = 12 + read_optional(text, n, kEventOptional, e);
    fill_common(e, text, n, 'E', tp);
    if (describe_into(env, e.latitude, e.longitude, d.note, sizeof d.note) > 0) {
        e.note = std::string_view(d.note);
    }
    return finish_checked(out, result,
                          verify_e_check(std::string_view(text, static_cast<size_t>(n))), env);
}

int16_t decode_centroid_message(char* text, DecoderState&, const DecodeEnv& env,
                                DecodedMessage& out) {
    out.clear();
    if (!text || text[0] != 'C' || text[1] != ' ') return out.refuse("not a C message");
    const int n = read_event_text(text, kCentroidRules, out);
    TimePosition tp;
    if (n == 0 || !read_block(text, n, kCentroidBlock, tp, out)) return 0;

    DecodedEvent& d = out.add_event();
    QuakeEvent& e = d.event;
    int result = 12 + read_optional(text, n, kCentroidOptional, e);
    fill_common(e, text, n, 'C', tp);
    e.magnitude_type = 'r';
    static constexpr char kLabel[] = "Varnell centroid: ";
    constexpr size_t kLabelLength = sizeof kLabel - 1;
    std::memcpy(d.note, kLabel, sizeof kLabel);
    if (describe_into(env, e.latitude, e.longitude, d.note + kLabelLength,
                      sizeof d.note - kLabelLength) > 0) {
        e.note = std::string_view(d.note);
    } else {
        d.note[0] = '\0';
    }
    return finish_checked(out, result,
                          verify_crc_suffix(std::string_view(text, static_cast<size_t>(n))), env);
}

int16_t decode_ground_motion_message(char* text, DecoderState&, const DecodeEnv& env,
                                     DecodedMessage& out) {
    out.clear();
    if (!text || text[0] != 'G' || text[1] != ' ') return out.refuse("not a G message");
    const int n = read_event_text(text, kGroundMotionRules, out);
    if (n == 0) return 0;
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
            return out.refuse("quantity letter not A, V or D");
    }
    TimePosition tp;
    if (!read_block(text, n, kCentroidBlock, tp, out)) return 0;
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
    if (!read_long_field(text, n, 56, 5, INT32_MIN, INT32_MAX, amplitude))
        return out.refuse("amplitude missing or unreadable");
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

    DecodedEvent& d = out.add_event();
    QuakeEvent& e = d.event;
    fill_common(e, text, n, 'G', tp);
    e.magnitude = std::min(index, kGroundIndexCap);
    e.depth = kUnknownReal;
    e.magnitude_type = kMagnitudeTypeExempt;
    write_sentence(d.note, sizeof d.note, prefix, shown, q, orientation, text + 43, text + 47);
    e.note = std::string_view(d.note);
    return finish_checked(out, result,
                          verify_crc_suffix(std::string_view(text, static_cast<size_t>(n))), env);
}

namespace {

// The head shared by "D" and "M": refused unless at least 12 characters and
// the kind letter is "C", "E" or "G".  The length, or 0 (the refusal set).
int read_short_head(char* text, char letter, DecodedMessage& out) {
    if (!text || !apply_bracket_rule(text, 12, INT_MAX))
        return out.refuse("a bracket in the event id");
    int n = text_length(text);
    if (n < 12) return out.refuse("shorter than 12 characters");
    if (text[0] != letter) return out.refuse("not a D or M message");
    if (text[1] != 'C' && text[1] != 'E' && text[1] != 'G')
        return out.refuse("the kind is not C, E or G");
    out.text = std::string_view(text, static_cast<size_t>(n));
    QuakeEvent& e = out.add_event().event;
    e.source = out.text;
    e.line_type = text[0];
    e.line_type2 = text[1];
    std::memcpy(e.id, text + 2, 10);
    e.kind = text[1];
    e.network1 = text[10];
    e.network2 = text[11];
    return n;
}

}  // namespace

int16_t decode_delete_message(char* text, DecoderState&, const DecodeEnv&, DecodedMessage& out) {
    out.clear();
    int n = read_short_head(text, 'D', out);
    if (n == 0) return 0;
    QuakeEvent& e = out.events[0].event;
    if (n >= 14) {
        e.version = text[12];
        e.note = std::string_view(text + 13, static_cast<size_t>(n - 13));
    } else {
        e.version = ' ';
    }
    out.kind = MessageKind::kDeletion;
    return 0;
}

int16_t decode_comment_message(char* text, DecoderState&, const DecodeEnv&, DecodedMessage& out) {
    out.clear();
    int n = read_short_head(text, 'M', out);
    if (n == 0) return 0;
    QuakeEvent& e = out.events[0].event;
    if (n > 12) e.note = std::string_view(text + 12, static_cast<size_t>(n - 12));
    out.kind = MessageKind::kNote;
    return 0;
}

int16_t decode_activity_message(char* text, DecoderState&, const DecodeEnv&, DecodedMessage& out) {
    out.clear();
    if (!text) return out.refuse("no text");
    apply_bracket_rule(text, 0, INT_MAX);
    int n = text_length(text);
    if ((text[0] != 'A' && text[0] != '0') || n < 12)
        return out.refuse("shorter than 12 characters");
    out.text = std::string_view(text, static_cast<size_t>(n));
    if (text[0] == 'A' && text[1] == 'A') {
        out.kind = MessageKind::kActivity;
        out.activity_page = true;
    } else if ((text[0] == 'A' && text[1] == ' ') || (text[0] == '0' && text[1] == '-')) {
        out.kind = MessageKind::kActivity;
    } else {
        return out.refuse("an activity page of an unknown kind");
    }
    return 0;
}

int16_t decode_old_format_message(char* text, DecoderState& state, const DecodeEnv& env,
                                  DecodedMessage& out) {
    out.clear();
    if (!text) return out.refuse("no text");
    DecodedEvent& d = out.events[0];
    QuakeEvent& e = d.event;
    e.line_type = '0';
    e.line_type2 = ' ';
    if (!apply_bracket_rule(text, 24, INT_MAX)) return out.refuse("a bracket in the fixed part");
    const int n = text_length(text);
    out.text = std::string_view(text, static_cast<size_t>(n));
    e.source = out.text;

    int magnitude = 0, lat_deg = 0, lat_min = 0, lon_deg = 0, lon_min = 0, day = 0, hour = 0,
        minute = 0, number = 0;
    char marker = 0, version = 0;
    int conversions =
        std::sscanf(text, "%2d%2d%2d-%2d%2d-%2d%2d%2d%1c%1c-%3d", &magnitude, &lat_deg, &lat_min,
                    &lon_deg, &lon_min, &day, &hour, &minute, &marker, &version, &number);
    if (conversions < 8) return out.refuse("fewer than 8 fields of the old form");
    if (day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 60)
        return out.refuse("day or time out of range");
    if (lat_deg < 0 || lat_deg > 90 || lon_deg < 0 || lon_deg > 80)
        return out.refuse("position out of range");
    if (lat_min < 0 || lat_min > 60 || lon_min < 0 || lon_min > 60)
        return out.refuse("position out of range");
    if (magnitude < -9 || magnitude > 99) return out.refuse("magnitude out of range");

    BrokenDownTime today;
    if (!gmt_time(now_seconds(), today)) return out.refuse("no date today");

    if (conversions < 11) {
        if (env.smallest_event_number != state.applied_smallest) {
            lower_old_format_counter(state, env.smallest_event_number);
            state.applied_smallest = env.smallest_event_number;
        }
        number = --state.old_format_counter;
        if (state.old_format_counter < -9999) state.old_format_counter = -1;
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
        std::memcpy(d.note, text + 25, k);
        d.note[k] = '\0';
        e.note = std::string_view(d.note, k);
    } else if (describe_into(env, e.latitude, e.longitude, d.note, sizeof d.note) > 0) {
        e.note = std::string_view(d.note);
    }
    out.count = 1;
    out.kind = MessageKind::kEvents;
    out.result = static_cast<int16_t>(conversions);
    return out.result;
}

int16_t decode_message(char* text, DecoderState& state, const DecodeEnv& env, DecodedMessage& out) {
    switch (text[0]) {
        case 'E':
            return decode_event_message(text, state, env, out);
        case 'C':
            return decode_centroid_message(text, state, env, out);
        case 'G':
            return decode_ground_motion_message(text, state, env, out);
        case 'g':
            return decode_station_motion_message(text, state, env, out);
        case 'D':
            return decode_delete_message(text, state, env, out);
        case 'M':
            return decode_comment_message(text, state, env, out);
        case 'A':
            return decode_activity_message(text, state, env, out);
        case '0':
            if (text[1] == '-') return decode_activity_message(text, state, env, out);
            return decode_old_format_message(text, state, env, out);
        default:
            return decode_old_format_message(text, state, env, out);
    }
}

}  // namespace kestra
