#include "core/list_line.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/calendar.h"
#include "core/fields.h"

// The reader of the list data file line (see list_line.h for the columns).

namespace kestra {

namespace {

using namespace data_line;

// The data part is copied into a terminated buffer so that no reader can
// run past it; no field lies beyond this many columns.
constexpr size_t kDataRoom = 128;

// Reads an integer field that must fill exactly its columns.  kQuick:
// columns of digits only, the written form, are read at once; anything else
// goes through the field reader.
template <bool kQuick>
[[gnu::always_inline]] inline bool exact_integer(const char* data, FixedField f, int16_t& out) {
    const int width = f.width;
    if constexpr (kQuick) {
        const char* p = data + f.column;
        int v = 0;
        int k = 0;
        while (k < width && is_field_digit(p[k])) v = v * 10 + (p[k++] - '0');
        if (k == width && width <= 4) {
            out = static_cast<int16_t>(v);
            return true;
        }
    }
    const char* cursor = nullptr;
    return read_integer(data + f.column, out, &cursor, width) == width;
}

// read_real of a field of `width` columns.  kQuick: the form the writer
// uses ("%6.1f": blanks, an optional minus, digits, a point and one digit)
// is taken at once: its value is its digits as a whole number scaled down
// by one tenth, which is the reader's own arithmetic for it.
template <bool kQuick>
[[gnu::always_inline]] inline int real_field(const char* p, double& out, const char** cursor,
                                             int width) {
    if constexpr (!kQuick) return read_real(p, out, cursor, width);
    int k = 0;
    while (k < width - 3 && p[k] == ' ') ++k;
    const bool negative = p[k] == '-';
    if (negative) ++k;
    const int point = width - 2;
    if (k < point && p[point] == '.' && is_field_digit(p[width - 1])) {
        int64_t m = 0;
        int i = k;
        while (i < point && is_field_digit(p[i])) m = m * 10 + (p[i++] - '0');
        if (i == point) {
            m = m * 10 + (p[width - 1] - '0');
            double value = static_cast<double>(m);
            value = m == 0 ? 0.0 : value * 0.1;
            out = negative ? -value : value;
            if (cursor) *cursor = p + width;
            return width;
        }
    }
    return read_real(p, out, cursor, width);
}

bool is_event_type(char c) {
    return c == 'E' || c == '0' || c == 'C' || c == 'G';
}

inline bool digit(char c) {
    return c >= '0' && c <= '9';
}
// A field of digits only, every column a digit.
inline bool digits(const char* line, FixedField f, int& out) {
    int v = 0;
    for (int i = f.column; i < f.end(); ++i) {
        if (!digit(line[i])) return false;
        v = v * 10 + (line[i] - '0');
    }
    out = v;
    return true;
}
// A field of blanks then digits, at least one digit, as read_integer reads
// an unsigned value filling its columns.
inline bool blank_digits(const char* p, int width, int& out) {
    int i = 0;
    while (i < width - 1 && p[i] == ' ') ++i;
    int v = 0;
    for (; i < width; ++i) {
        if (!digit(p[i])) return false;
        v = v * 10 + (p[i] - '0');
    }
    out = v;
    return true;
}
inline bool blank_digits(const char* line, FixedField f, int& out) {
    return blank_digits(line + f.column, f.width, out);
}

// The quick look of the loader at an event line in the form this program
// writes: when the line certainly parses and its time is earlier than the
// cutoff, the merge would refuse it, so only its event number matters.

// Index of the first `a` (or `b`) in the text, or its length.
size_t first_of(std::string_view text, char a) {
    const void* p = std::memchr(text.data(), a, text.size());
    return p ? static_cast<size_t>(static_cast<const char*>(p) - text.data()) : text.size();
}
size_t first_of(std::string_view text, char a, char b) {
    size_t n = text.size();
    if (const void* p = std::memchr(text.data(), a, n))
        n = static_cast<size_t>(static_cast<const char*>(p) - text.data());
    if (const void* p = std::memchr(text.data(), b, n))
        n = static_cast<size_t>(static_cast<const char*>(p) - text.data());
    return n;
}

// The kind of event a line's type gives.
char kind_of_line(const QuakeEvent& e) {
    switch (e.line_type) {
        case 'C':
            return 'C';
        case 'G':
            return 'G';
        case 'D':
        case 'M':
            return e.line_type2;
        default:
            return 'E';
    }
}

// The time and the place of an event line, as its fields give them.
struct TimeAndPlace {
    int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    DmsValue latitude{}, longitude{};
};

template <bool kQuick>
bool read_time_and_place(const char* data, int len, TimeAndPlace& t) {
    int16_t lat_deg, lat_min, lat_sec, lon_deg, lon_min, lon_sec;
    if (!exact_integer<kQuick>(data, kYear, t.year) ||
        !exact_integer<kQuick>(data, kMonth, t.month) ||
        !exact_integer<kQuick>(data, kDay, t.day) || !exact_integer<kQuick>(data, kHour, t.hour) ||
        !exact_integer<kQuick>(data, kMinute, t.minute)) {
        return false;
    }
    const char* cursor = nullptr;
    if (real_field<kQuick>(data + kSeconds.column, t.seconds, &cursor, kSeconds.width) !=
        kSeconds.width)
        return false;
    if (!exact_integer<kQuick>(data, kLatDegrees, lat_deg) ||
        !exact_integer<kQuick>(data, kLatMinutes, lat_min) ||
        !exact_integer<kQuick>(data, kLatSeconds, lat_sec)) {
        return false;
    }
    if (!exact_integer<kQuick>(data, kLonDegrees, lon_deg) ||
        !exact_integer<kQuick>(data, kLonMinutes, lon_min) ||
        !exact_integer<kQuick>(data, kLonSeconds, lon_sec)) {
        return false;
    }
    const char lat_hemisphere = data[kLatHemisphere.column];
    const char lon_hemisphere = len > kLonHemisphere.column ? data[kLonHemisphere.column] : '\0';
    if (t.year < 1000 || t.year > 3000 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 60 ||
        !(t.seconds >= 0.0 && t.seconds < 61.0) || lat_deg < -90 || lat_deg > 90 ||
        lon_deg < -180 || lon_deg > 180) {
        return false;
    }
    for (int16_t arc : {lat_min, lat_sec, lon_min, lon_sec}) {
        if (arc < 0 || arc > 60) return false;
    }
    t.latitude = DmsValue{lat_deg, lat_min, lat_sec, static_cast<uint8_t>(lat_hemisphere)};
    t.longitude = DmsValue{lon_deg, lon_min, lon_sec, static_cast<uint8_t>(lon_hemisphere)};
    return true;
}

// The event's GMT time (the seconds rounded to tenths) and position.
void store_time_and_place(const TimeAndPlace& t, QuakeEvent& e) {
    double whole = std::floor(t.seconds);
    double fraction = t.seconds - whole;
    int second = static_cast<int>(whole);
    int ms = 100 * static_cast<int>(fraction * 10.0 + 0.5);
    if (ms >= 1000) {
        ms -= 1000;
        ++second;
    }
    e.gmt = BrokenDownTime{};
    e.gmt.second = static_cast<int16_t>(second);
    e.gmt.minute = t.minute;
    e.gmt.hour = t.hour;
    e.gmt.day = t.day;
    e.gmt.month = static_cast<int16_t>(t.month - 1);
    e.gmt.year = static_cast<int16_t>(t.year - 1900);
    e.milliseconds = static_cast<int16_t>(ms);
    DmsValue lat = t.latitude, lon = t.longitude;
    e.latitude = dms_to_degrees(&lat);
    e.longitude = dms_to_degrees(&lon);
}

// The depth and the magnitude when given (each counted in `fields`), and a
// ground-motion line's required value as its size; false when that value
// does not read.
template <bool kQuick>
bool read_size(const char* data, int len, QuakeEvent& e, int& fields) {
    e.depth = kUnknownReal;
    e.magnitude = kUnknownReal;
    const char* cursor = nullptr;
    double value = 0;
    if (len > kDepth.column &&
        real_field<kQuick>(data + kDepth.column, value, &cursor, kDepth.width) == kDepth.width) {
        // The bounds allow for the reader's decimal fractions (999.9 is read
        // as 999.9000000000001).
        e.depth = (value > -99.9 && value <= 999.9 + 1e-9) ? value : kUnknownReal;
        ++fields;
    }
    if (len > kMagnitude.column && real_field<kQuick>(data + kMagnitude.column, value, &cursor,
                                                      kMagnitude.width) == kMagnitude.width) {
        e.magnitude = (value > -9.0 && value <= 9.9 + 1e-9) ? value : kUnknownReal;
        ++fields;
    }
    if (e.line_type != 'G') return true;
    if (len <= kGroundMotion.column || read_real(data + kGroundMotion.column, value, &cursor,
                                                 kGroundMotion.width) != kGroundMotion.width) {
        return false;
    }
    double size;
    switch (e.version) {
        case 'A':
            size = value > 0 ? 1.1 * std::log(value) : -1.0;
            break;
        case 'D':
            size = std::fabs(0.1 * value);
            break;
        case 'V':
            size = std::fabs(0.1 * value) / 3.0;
            break;
        default:
            return false;
    }
    // The value is required on these lines, so it is not counted among the
    // optional fields.
    e.magnitude = std::min(size, 12.7);
    return true;
}

// The quality values given, each counted in `fields`.
template <bool kQuick>
void read_quality(const char* data, int len, QuakeEvent& e, int& fields) {
    const char* cursor = nullptr;
    for (const QualityField& q : data_line::kQuality) {
        const FixedField f = q.field;
        if (f.column >= len) continue;
        int16_t v = 0;
        if constexpr (kQuick) {
            // Blanks then digits filling the columns, as the writer pads
            // them: read_integer's value.
            int quick = 0;
            if (blank_digits(data + f.column, f.width, quick)) {
                e.quality[q.index] = static_cast<int16_t>(quick);
                ++fields;
                continue;
            }
        }
        if (read_integer(data + f.column, v, &cursor, f.width) == f.width) {
            e.quality[q.index] = v;
            ++fields;
        }
    }
}

// The magnitude type and the location method when given, each counted in
// `fields`.
void read_type_and_method(const char* data, int len, QuakeEvent& e, int& fields) {
    if (kMagnitudeType.column < len) {
        e.magnitude_type = static_cast<unsigned char>(data[kMagnitudeType.column]);
        ++fields;
    } else if (e.line_type == 'G') {
        // A ground-motion line ends before the magnitude type column; the
        // decoders give every ground-motion point the type that exempts it
        // from the minimum magnitude, and a reload keeps it the same way.
        e.magnitude_type = kMagnitudeTypeExempt;
    }
    if (kLocationMethod.column < len) {
        e.location_method = data[kLocationMethod.column];
        ++fields;
    }
}

// The body of parse_list_line.  kQuick reads the fields the writer's way
// first (the same values: see exact_integer and real_field); kQuality
// reads the quality values (the loader's list keeps none of them, so its
// form leaves them unread, and takes lines cut at their line feeds).
template <bool kQuick, bool kQuality>
int parse_line(std::string_view line, QuakeEvent& e) {
    // The loader's lines are cut at their line feeds already.
    constexpr bool kLoad = kQuick && !kQuality;
    line = line.substr(0, kLoad ? first_of(line, '\0') : first_of(line, '\n', '\0'));
    size_t data_len = first_of(line, '$', ';');
    const bool has_note = data_len < line.size() && line[data_len] == '$';
    if (data_len < static_cast<size_t>(kVersion.column)) return 0;

    char data[kDataRoom + 1];
    size_t copy = std::min(data_len, kDataRoom);
    std::memcpy(data, line.data(), copy);
    data[copy] = '\0';
    const int len = static_cast<int>(std::min<size_t>(data_len, INT_MAX));

    e.source = line;
    if (has_note) e.note = line.substr(data_len + 1);
    e.line_type = line[kLineType.column];
    e.line_type2 = line[kLineType2.column];
    std::memcpy(e.id, line.data() + kEventId.column, kEventId.width);
    e.network1 = line[kNetwork.column];
    e.network2 = line[kNetwork.column + 1];
    e.version = line.size() > kVersion.column ? line[kVersion.column] : '\0';
    e.kind = kind_of_line(e);
    if (e.line_type == 'D' || e.line_type == 'M') {
        if (len > kVersion.column && !has_note)
            e.note = line.substr(kShortNote, data_len - kShortNote);
        return 16;
    }

    if (len < kMinEventData) return 0;
    TimeAndPlace t;
    if (!read_time_and_place<kQuick>(data, len, t)) return 0;
    int fields = 16;
    if (!read_size<kQuick>(data, len, e, fields)) return 0;
    if constexpr (kQuality) read_quality<kQuick>(data, len, e, fields);
    read_type_and_method(data, len, e, fields);
    store_time_and_place(t, e);
    return fields;
}

}  // namespace

int parse_list_line(std::string_view line, QuakeEvent& e) {
    return parse_line<false, true>(line, e);
}

int parse_list_line_quick(std::string_view line, QuakeEvent& e) {
    return parse_line<true, true>(line, e);
}

std::string_view list_line_content(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > static_cast<size_t>(kListLineRoom)) line = line.substr(0, kListLineRoom);
    return line;
}

ListLineAction list_line_action(char line_type) {
    if (is_event_type(line_type)) return ListLineAction::kMerge;
    if (line_type == 'D') return ListLineAction::kDelete;
    if (line_type == 'M') return ListLineAction::kNote;
    return ListLineAction::kNone;
}

int parse_list_line_for_list(std::string_view line, QuakeEvent& e) {
    return parse_line<true, false>(line, e);
}

// digits, up to the ten characters of the id; saturating.
int32_t event_number_of(const char (&id)[10]) {
    int i = 0;
    while (i < 10 && is_field_space(id[i])) ++i;
    bool negative = false;
    if (i < 10 && (id[i] == '+' || id[i] == '-')) {
        negative = id[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < 10 && is_field_digit(id[i])) {
        v = v * 10 + (id[i] - '0');
        ++i;
    }
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX));
}

bool list_line_too_old(std::string_view line, int32_t cutoff, int32_t& number) {
    if (line.size() < static_cast<size_t>(kMinEventData) || line[0] == 'G') return false;
    const char* p = line.data();
    for (int i = 0; i < kMinEventData; ++i) {
        if (p[i] == '$' || p[i] == ';' || p[i] == '\0') return false;
    }
    // yyyy/mm/dd hh:mm:ss.t, every digit in place.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!(digits(p, kYear, year) && digits(p, kMonth, month) && digits(p, kDay, day) &&
          digits(p, kHour, hour) && digits(p, kMinute, minute) &&
          digits(p, {kSeconds.column, 2}, second) && p[kSeconds.column + 2] == '.' &&
          digit(p[kSeconds.end() - 1]))) {
        return false;
    }
    if (year < 1000 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 60 || second > 60) {
        return false;
    }
    int v;
    if (!blank_digits(p, kLatDegrees, v) || v > 90) return false;
    if (!blank_digits(p, kLatMinutes, v) || v > 60) return false;
    if (!blank_digits(p, kLatSeconds, v) || v > 60) return false;
    if (!blank_digits(p, kLonDegrees, v) || v > 180) return false;
    if (!blank_digits(p, kLonMinutes, v) || v > 60) return false;
    if (!blank_digits(p, kLonSeconds, v) || v > 60) return false;
    int64_t jd = julian_day(year, month - 1, day);
    int64_t t = (jd - kJulianDay1989_12_31) * 1440 + hour * 60 + minute + second / 60;
    if (t >= cutoff) return false;
    char id[10];
    std::memcpy(id, p + kEventId.column, kEventId.width);
    number = event_number_of(id);
    return true;
}

}  // namespace kestra
