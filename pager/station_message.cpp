// The compact station ground-motion message "g": up to eleven readings of
// one broadcaster's stations in 14-80 printable characters, CRC suffix last.
//
// Numbers are written in base 95: each character stands for its code - 32
// (blank 0 ... "~" 94), most significant first.
//
//   position  width  content
//   0         1      "g"
//   1         2      broadcaster code (its station database's name)
//   3         1      not decoded
//   4         3      serial * 8 + quantity type (0 acceleration, 1 velocity,
//                    2 displacement, 3-7 none)
//   7         4      base time: tens of seconds since 1996-01-01 (wrapping)
//   11, 17 .. 6      readings, while a reading starts at most 9 before the end:
//                      0  2  station number
//                      2  4  flags + 8 * time offset (mod 300 s) + 2400 * amplitude
//   last      3      CRC suffix
//
// Each reading becomes a ground-motion event of its own, with a "G" line
// text built for it (the text the list data file keeps).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/calendar.h"
#include "pager/checks.h"
#include "pager/decoders.h"
#include "pager/private/decoding.h"
#include "pager/station_db.h"
#include "platform/clock.h"
#include "platform/floor_div.h"

namespace kestra {

using namespace decoding;

namespace {

constexpr int kShortest = 14;
constexpr int kLongest = 80;
constexpr int kBroadcaster = 1;
constexpr int kSerialAndType = 4;
constexpr int kBaseTime = 7;
constexpr int kFirstReading = 11;
// The head's word at kSerialAndType: serial * kTypes + quantity type, and
// each type's letter (types 3-7 have none).
constexpr int64_t kTypes = 8;
constexpr char kTypeLetters[] = "AVD     ";
constexpr int kReadingSize = 6;
// A reading is read while it starts at most this far before the end (its
// six characters and the CRC suffix fit).
constexpr int kReadingRoom = 9;

// The reading's word: flags, time offset and amplitude.
constexpr int64_t kFlagSteps = 8;
constexpr int64_t kOffsetSteps = 300;  // seconds
constexpr int64_t kAmplitudeStep = kFlagSteps * kOffsetSteps;
constexpr int kFlagAbove = 2;  // the value is at least the one given (">")
constexpr int kFlagBelow = 4;  // at most ("<")

// Julian day of 1996-01-01, the base time's epoch.
constexpr int64_t kBaseDay = 2450084;
// value = 10^(6 * amplitude / 33936 - 5), a tenth of it for acceleration.
constexpr double kAmplitudeDecades = 0.0001768033946251768;
constexpr double kLowestDecade = -5.0;
// The code written in the reading's text, thousandths of the value.
constexpr int64_t kLargestCode = 99999;
// From the code's unit to the shown percent of g, and velocity's share of
// the ground-motion index.
constexpr double kShownAcceleration = 10.207782933080177;
constexpr double kVelocityIndex = 0.3333333333333333;

// The reading's "G" line text: where each part stands.
constexpr int kTextNumber = 2;
constexpr int kTextBroadcaster = 10;
constexpr int kTextQuantity = 12;
constexpr int kTextNetwork = 41;
constexpr int kTextStation = 43;
constexpr int kTextChannel = 47;
constexpr int kTextTail = 50;
constexpr int kTextLength = 63;

// A number of base-95 digits (each character's code - 32), most significant
// first.
int64_t base95(const char* p, int digits) {
    int64_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 95 + (static_cast<unsigned char>(p[i]) - 32);
    return v;
}

// Station and channel codes as printable texts of at most 4 and 3
// characters (the database pads with NULs).
void code_text(const char* code, size_t width, char* out) {
    size_t i = 0;
    for (; i < width && code[i] != '\0'; ++i) out[i] = code[i];
    out[i] = '\0';
}

// What the message's head says for all its readings.
struct StationHead {
    char broadcaster[2];
    int64_t serial;
    int type;
    int64_t base_time;  // seconds after 1996-01-01
    char letter;        // the quantity letter, a blank for types 3-7
};

// One reading as read from its six characters.
struct Reading {
    Station station;
    char bound;          // "C" above, "N" below, "M" as measured
    const char* prefix;  // ">", "<" or ""
    int64_t offset;      // seconds after the base time
    double value;
    int64_t code;  // the value in thousandths, at most kLargestCode
};

Reading read_reading(StationDatabase& stations, uint16_t code, const char* p, int type) {
    Reading r;
    stations.station_lookup(code, static_cast<int>(base95(p, 2)), r.station);
    const int64_t w = base95(p + 2, 4);
    const int flags = static_cast<int>(w % kFlagSteps);
    r.offset = (w / kFlagSteps) % kOffsetSteps;
    const int64_t amplitude = w / kAmplitudeStep;
    r.bound = 'M';
    r.prefix = "";
    if (flags & kFlagAbove) {
        r.bound = 'C';
        r.prefix = ">";
    } else if (flags & kFlagBelow) {
        r.bound = 'N';
        r.prefix = "<";
    }
    r.value = amplitude == 0 ? 0.0 : std::pow(10.0, amplitude * kAmplitudeDecades + kLowestDecade);
    if (type == 0) r.value *= 10.0;
    r.code = std::min(static_cast<int64_t>(r.value * 1000.0 + 0.5), kLargestCode);
    return r;
}

// The reading's own "G" line text into s[kStationTextSize].
void build_reading_text(char* s, const StationHead& h, const char (&number)[16], const Reading& r,
                        int azimuth, int inclination) {
    std::memset(s, ' ', kStationTextSize);
    s[0] = 'G';
    std::memcpy(s + kTextNumber, number, 8);
    s[kTextBroadcaster] = h.broadcaster[0];
    s[kTextBroadcaster + 1] = h.broadcaster[1];
    s[kTextQuantity] = h.letter;
    s[kTextNetwork] = h.broadcaster[0];
    s[kTextNetwork + 1] = h.broadcaster[1];
    std::memcpy(s + kTextStation, r.station.code, 4);
    std::memcpy(s + kTextChannel, r.station.channel, 3);
    for (int i = 0; i < kTextLength; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 32 || c >= 127) s[i] = ' ';
    }
    if (inclination >= 0 && inclination <= 99) {
        std::snprintf(s + kTextTail, kStationTextSize - kTextTail, "%3.3d%2.2d%c%5.5ld%2.2d",
                      azimuth, inclination, r.bound, static_cast<long>(r.code), 0);
    } else {
        std::snprintf(s + kTextTail, kStationTextSize - kTextTail, "     %c%5.5ld%2.2d", r.bound,
                      static_cast<long>(r.code), 0);
    }
    s[kTextLength] = '\0';
}

// The event of reading number `index` of the message.
void fill_reading_event(DecodedEvent& d, const StationHead& h, const Reading& r, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%8.8lu", static_cast<unsigned long>(h.serial + index));
    const int inclination = component_inclination(r.station);
    const char* orientation = "";
    if (inclination != kUnknownInt) {
        if (inclination > 80)
            orientation = " vertical";
        else if (inclination < 10)
            orientation = " horizontal";
    }
    build_reading_text(d.source, h, number, r, component_azimuth(r.station), inclination);

    double shown = 0.0, ground_index = 0.0;
    if (h.type == 0) {
        ground_index = r.code >= 1 ? 1.1 * std::log(static_cast<double>(r.code)) : 0.0;
        shown = r.value * kShownAcceleration;
    } else {
        shown = r.value * 100.0;
        ground_index = h.type == 1 ? shown * kVelocityIndex : shown;
    }

    QuakeEvent& e = d.event;
    e.source = std::string_view(d.source, kTextLength);
    e.line_type = 'G';
    e.line_type2 = ' ';
    std::memcpy(e.id, number, 8);
    e.id[8] = h.broadcaster[0];
    e.id[9] = h.broadcaster[1];
    e.network1 = h.broadcaster[0];
    e.network2 = h.broadcaster[1];
    e.kind = 'G';
    e.version = h.letter;
    e.milliseconds = 0;
    time_from_day_seconds(kBaseDay, h.base_time + r.offset, e.gmt);
    e.latitude = r.station.latitude;
    e.longitude = r.station.longitude;
    e.magnitude = std::min(ground_index, kGroundIndexCap);
    e.magnitude_type = kMagnitudeTypeExempt;
    char station_code[5], channel_code[4];
    code_text(r.station.code, 4, station_code);
    code_text(r.station.channel, 3, channel_code);
    write_sentence(d.note, sizeof d.note, r.prefix, shown, ground_quantity(h.type), orientation,
                   station_code, channel_code);
    e.note = std::string_view(d.note);
}

}  // namespace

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

int16_t decode_station_motion_message(char* text, DecoderState& state, const DecodeEnv& env,
                                      DecodedMessage& out) {
    out.clear();
    if (!text) return out.refuse("no text");
    int n = text_length(text);
    if (n < kShortest) return out.refuse("shorter than 14 characters");
    n = cut_text(text, kLongest);
    if (text[0] != 'g') return out.refuse("not a g message");
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 126) return out.refuse("a character that is not printable");
    }
    out.text = std::string_view(text, static_cast<size_t>(n));
    const bool crc_ok = verify_crc_suffix(out.text);
    StationHead h;
    h.broadcaster[0] = text[kBroadcaster];
    h.broadcaster[1] = text[kBroadcaster + 1];
    const int64_t t = base95(text + kSerialAndType, 3);
    h.serial = t / kTypes;
    h.type = static_cast<int>(t % kTypes);
    // The written time wraps every 25.8 years: it is read in the period
    // nearest to now, as seconds after 1996-01-01.
    h.base_time =
        compact_clock_time(base95(text + kBaseTime, 4) * 10, now_seconds()) - kCompactClockEpoch;
    h.letter = kTypeLetters[h.type];
    const uint16_t code = station_code_word(h.broadcaster[0], h.broadcaster[1]);

    StationDatabase& stations = state.stations;
    stations.station_db_open(code);
    int index = 0;
    for (int start = kFirstReading; start <= n - kReadingRoom; start += kReadingSize, ++index) {
        const Reading r = read_reading(stations, code, text + start, h.type);
        fill_reading_event(out.add_event(), h, r, index);
    }
    stations.station_db_close();

    out.kind = !env.checksum_test || crc_ok ? MessageKind::kEvents : MessageKind::kChecksumError;
    out.result = ((n - kShortest) / kReadingSize > 0 && crc_ok) ? 1 : 0;
    if (out.count == 0) return out.refuse("no station readings");
    return out.result;
}

}  // namespace kestra
