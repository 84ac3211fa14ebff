#include "core/list_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/calendar.h"
#include "core/fields.h"
#include "core/quake_list.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kestra {

namespace {
const char kDefaultDataFileName[] = "kestra.dat";
std::string g_data_file_name = kDefaultDataFileName;
LoadProgressHooks g_progress;
bool g_progress_set = false;
long g_last_line_count = 0;

// Columns of an event line.
constexpr int kColYear = 14;
constexpr int kColLatDegrees = 36;
constexpr int kColLatHemisphere = 45;
constexpr int kColLonDegrees = 47;
constexpr int kColLonHemisphere = 57;
constexpr int kColDepth = 58;
constexpr int kColMagnitude = 64;
constexpr int kColGroundMotion = 84;
constexpr int kMinEventData = 57;

// Quality fields read from the tail of an event line.
struct QualityColumn {
    int column;
    int width;
    QualityIndex index;
};
constexpr QualityColumn kQualityColumns[] = {
    {68, 4, kNst},  {72, 3, kNph}, {75, 4, kDmin}, {79, 4, kRmss}, {83, 4, kErhz},
    {87, 4, kErzz}, {91, 2, kGp},  {94, 2, kNm},   {96, 2, kEm},
};
constexpr int kColMagnitudeType = 93;
constexpr int kColLocationMethod = 98;

// The data part is copied into a terminated buffer so that no reader can
// run past it; no field lies beyond this many columns.
constexpr size_t kDataRoom = 128;

// Reads an integer field that must fill exactly `width` columns, starting
// at `*pos`; moves `*pos` one past the field's end.  kQuick: columns of
// digits only, the written form, are read at once; anything else goes
// through the field reader.
template <bool kQuick>
[[gnu::always_inline]] inline bool exact_integer(const char* data, int& pos, int width,
                                                 int16_t& out) {
    if constexpr (kQuick) {
        const char* p = data + pos;
        int v = 0;
        int k = 0;
        while (k < width && is_field_digit(p[k])) v = v * 10 + (p[k++] - '0');
        if (k == width && width <= 4) {
            out = static_cast<int16_t>(v);
            pos += width + 1;
            return true;
        }
    }
    const char* cursor = nullptr;
    int n = read_integer(data + pos, out, &cursor, width);
    if (n != width) return false;
    pos += width + 1;
    return true;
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

void put_blank_for_zero(char& c) {
    if (c == 0) c = ' ';
}

// "%N.Ns" of a text that may end early at a NUL: right-justified in N.
void put_padded(std::string& out, const char* text, int n) {
    int len = 0;
    while (len < n && text[len] != '\0') ++len;
    out.append(static_cast<size_t>(n - len), ' ');
    out.append(text, static_cast<size_t>(len));
}

// printf's "%0Nd" (zero) or "%Nd" (blank) of an integer: the sign counts
// in the width; zeros go between the sign and the digits, blanks before
// the sign.
void put_int(std::string& out, int64_t v, int width, char pad) {
    char digits[24];
    int n = 0;
    uint64_t u = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    const int len = n + (v < 0 ? 1 : 0);
    const size_t fill = static_cast<size_t>(len < width ? width - len : 0);
    if (pad == ' ') out.append(fill, ' ');
    if (v < 0) out.push_back('-');
    if (pad == '0') out.append(fill, '0');
    while (n > 0) out.push_back(digits[--n]);
}

// A text that ends up inside one line: line ends and NULs become blanks.
void put_one_line(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(c == '\n' || c == '\r' || c == '\0' ? ' ' : c);
}

void stdout_start(void*, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int g_shown_digits = 0;
void stdout_count(void*, long lines) {
    // Back over the previous number, then the new one in its place.
    char text[32];
    int n = std::snprintf(text, sizeof text, "%ld", lines);
    for (int i = 0; i < g_shown_digits; ++i) std::fputc('\b', stdout);
    std::fwrite(text, 1, static_cast<size_t>(n), stdout);
    g_shown_digits = n;
    std::fflush(stdout);
}

void stdout_warning(void*, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

const LoadProgressHooks& progress() {
    if (!g_progress_set) {
        g_progress = text_screen_progress();
        g_progress_set = true;
    }
    return g_progress;
}

// The lenient conversion of an event number: leading blanks, a sign, then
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

inline bool digit(char c) {
    return c >= '0' && c <= '9';
}
inline int two(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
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

// The quick look of the loader at an event line in the form this program
// writes: when the line certainly parses and its time is earlier than the
// cutoff, the merge would refuse it, so only its event number matters.
// Returns 1 for such a line (number set), 0 when the full parse must decide.
int quick_too_old(std::string_view line, int32_t cutoff, int32_t& number) {
    if (line.size() < kMinEventData || line[0] == 'G') return 0;
    const char* p = line.data();
    for (int i = 0; i < kMinEventData; ++i) {
        if (p[i] == '$' || p[i] == ';' || p[i] == '\0') return 0;
    }
    const char* d = p + kColYear;
    // yyyy/mm/dd hh:mm:ss.t
    if (!(digit(d[0]) && digit(d[1]) && digit(d[2]) && digit(d[3]) && digit(d[5]) && digit(d[6]) &&
          digit(d[8]) && digit(d[9]) && digit(d[11]) && digit(d[12]) && digit(d[14]) &&
          digit(d[15]) && digit(d[17]) && digit(d[18]) && d[19] == '.' && digit(d[20]))) {
        return 0;
    }
    int year = two(d) * 100 + two(d + 2);
    int month = two(d + 5);
    int day = two(d + 8);
    int hour = two(d + 11);
    int minute = two(d + 14);
    int second = two(d + 17);
    if (year < 1000 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 60 || second > 60) {
        return 0;
    }
    int v;
    if (!blank_digits(p + kColLatDegrees, 2, v) || v > 90) return 0;
    if (!blank_digits(p + 39, 2, v) || v > 60) return 0;
    if (!blank_digits(p + 42, 2, v) || v > 60) return 0;
    if (!blank_digits(p + kColLonDegrees, 3, v) || v > 180) return 0;
    if (!blank_digits(p + 51, 2, v) || v > 60) return 0;
    if (!blank_digits(p + 54, 2, v) || v > 60) return 0;
    int64_t jd = julian_day(year, month - 1, day);
    int64_t t = (jd - kJulianDay1989_12_31) * 1440 + hour * 60 + minute + second / 60;
    if (t >= cutoff) return 0;
    char id[10];
    std::memcpy(id, p + 2, 10);
    number = event_number_of(id);
    return 1;
}

}  // namespace

const char kDataFileHeader[] =
    "V2.5 KESTRA DATA: ORVALIS-DGVN BROADCAST OF EARTHQUAKES\n"
    "EVENT-NUMBER   GREENWICH-TIME        LATITUDE   LONGITUDE  DEPTH MAG Quality\n"
    "TpIdnumberSrV year/mo/da hr:mn:sec  dg mn sec  deg mn sec    km      "
    "NstNphDminRmssErhzErzzGpMNmEmL\n"
    "------------- ---------- ---------- ---------- ----------- ----- --- -----\n";

std::string_view data_file_header() {
    return std::string_view(kDataFileHeader, sizeof kDataFileHeader - 1);
}

const std::string& data_file_name() {
    return g_data_file_name;
}

bool set_data_file_name(const std::string& name) {
    // Opening for update neither creates nor changes the file.
    std::FILE* f = std::fopen(name.c_str(), "r+");
    if (!f) return false;
    std::fclose(f);
    g_data_file_name = name;
    return true;
}

void reset_data_file_name() {
    g_data_file_name = kDefaultDataFileName;
}

namespace {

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
    if (data_len <= 11) return 0;

    char data[kDataRoom + 1];
    size_t copy = std::min(data_len, kDataRoom);
    std::memcpy(data, line.data(), copy);
    data[copy] = '\0';
    const int len = static_cast<int>(std::min<size_t>(data_len, INT_MAX));

    e.source = line;
    if (has_note) e.note = line.substr(data_len + 1);
    e.line_type = line[0];
    e.line_type2 = line[1];
    std::memcpy(e.id, line.data() + 2, 10);
    e.network1 = line[10];
    e.network2 = line[11];
    e.version = line.size() > 12 ? line[12] : '\0';
    switch (e.line_type) {
        case 'C':
            e.kind = 'C';
            break;
        case 'G':
            e.kind = 'G';
            break;
        case 'D':
        case 'M':
            e.kind = e.line_type2;
            break;
        default:
            e.kind = 'E';
            break;
    }
    if (e.line_type == 'D' || e.line_type == 'M') {
        if (len > 12 && !has_note) e.note = line.substr(13, data_len - 13);
        return 16;
    }

    if (len < kMinEventData) return 0;
    int16_t year, month, day, hour, minute;
    int16_t lat_deg, lat_min, lat_sec, lon_deg, lon_min, lon_sec;
    double seconds = 0;
    int pos = kColYear;
    if (!exact_integer<kQuick>(data, pos, 4, year) || !exact_integer<kQuick>(data, pos, 2, month) ||
        !exact_integer<kQuick>(data, pos, 2, day) || !exact_integer<kQuick>(data, pos, 2, hour) ||
        !exact_integer<kQuick>(data, pos, 2, minute)) {
        return 0;
    }
    {
        const char* cursor = nullptr;
        if (real_field<kQuick>(data + pos, seconds, &cursor, 4) != 4) return 0;
    }
    pos = kColLatDegrees;
    if (!exact_integer<kQuick>(data, pos, 2, lat_deg) ||
        !exact_integer<kQuick>(data, pos, 2, lat_min) ||
        !exact_integer<kQuick>(data, pos, 2, lat_sec)) {
        return 0;
    }
    pos = kColLonDegrees;
    if (!exact_integer<kQuick>(data, pos, 3, lon_deg) ||
        !exact_integer<kQuick>(data, pos, 2, lon_min) ||
        !exact_integer<kQuick>(data, pos, 2, lon_sec)) {
        return 0;
    }
    const char lat_hemisphere = data[kColLatHemisphere];
    const char lon_hemisphere = len > kColLonHemisphere ? data[kColLonHemisphere] : '\0';

    if (year < 1000 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 60 || !(seconds >= 0.0 && seconds < 61.0) ||
        lat_deg < -90 || lat_deg > 90 || lon_deg < -180 || lon_deg > 180) {
        return 0;
    }
    for (int16_t arc : {lat_min, lat_sec, lon_min, lon_sec}) {
        if (arc < 0 || arc > 60) return 0;
    }

    int fields = 16;
    e.depth = kUnknownReal;
    e.magnitude = kUnknownReal;
    const char* cursor = nullptr;
    double value = 0;
    if (len > kColDepth && real_field<kQuick>(data + kColDepth, value, &cursor, 6) == 6) {
        // The bounds allow for the reader's decimal fractions (999.9 is read
        // as 999.9000000000001).
        e.depth = (value > -99.9 && value <= 999.9 + 1e-9) ? value : kUnknownReal;
        ++fields;
    }
    if (len > kColMagnitude && real_field<kQuick>(data + kColMagnitude, value, &cursor, 4) == 4) {
        e.magnitude = (value > -9.0 && value <= 9.9 + 1e-9) ? value : kUnknownReal;
        ++fields;
    }
    if (e.line_type == 'G') {
        if (len <= kColGroundMotion || read_real(data + kColGroundMotion, value, &cursor, 5) != 5) {
            return 0;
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
                return 0;
        }
        // The value is required on these lines, so it is not counted among
        // the optional fields.
        e.magnitude = std::min(size, 12.7);
    }
    for (const QualityColumn& q : kQualityColumns) {
        if constexpr (!kQuality) break;
        if (q.column >= len) continue;
        int16_t v = 0;
        if constexpr (kQuick) {
            // Blanks then digits filling the columns, as the writer pads
            // them: read_integer's value.
            int quick = 0;
            if (blank_digits(data + q.column, q.width, quick)) {
                e.quality[q.index] = static_cast<int16_t>(quick);
                ++fields;
                continue;
            }
        }
        if (read_integer(data + q.column, v, &cursor, q.width) == q.width) {
            e.quality[q.index] = v;
            ++fields;
        }
    }
    if (kColMagnitudeType < len) {
        e.magnitude_type = static_cast<unsigned char>(data[kColMagnitudeType]);
        ++fields;
    } else if (e.line_type == 'G') {
        // A ground-motion line ends before the magnitude type column; the
        // decoders give every ground-motion point the type that exempts it
        // from the minimum magnitude, and a reload keeps it the same way.
        e.magnitude_type = kMagnitudeTypeExempt;
    }
    if (kColLocationMethod < len) {
        e.location_method = data[kColLocationMethod];
        ++fields;
    }

    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    int second = static_cast<int>(whole);
    int ms = 100 * static_cast<int>(fraction * 10.0 + 0.5);
    if (ms >= 1000) {
        ms -= 1000;
        ++second;
    }
    e.gmt = BrokenDownTime{};
    e.gmt.second = static_cast<int16_t>(second);
    e.gmt.minute = minute;
    e.gmt.hour = hour;
    e.gmt.day = day;
    e.gmt.month = static_cast<int16_t>(month - 1);
    e.gmt.year = static_cast<int16_t>(year - 1900);
    e.milliseconds = static_cast<int16_t>(ms);

    DmsValue lat{lat_deg, lat_min, lat_sec, static_cast<uint8_t>(lat_hemisphere)};
    DmsValue lon{lon_deg, lon_min, lon_sec, static_cast<uint8_t>(lon_hemisphere)};
    e.latitude = dms_to_degrees(&lat);
    e.longitude = dms_to_degrees(&lon);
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

bool is_event_line_form(const QuakeEvent& e) {
    char t = e.line_type ? e.line_type : ' ';
    char t2 = e.line_type2 ? e.line_type2 : ' ';
    if (t == 'E') return true;
    if ((t == '0' || t == 'C' || t == 'G') && t2 == ' ') return true;
    return t == ';' && (t2 == 'C' || t2 == 'E' || t2 == 'G');
}

void format_event_line(QuakeEvent& e, std::string& out) {
    out.clear();
    const bool full = is_event_line_form(e);
    put_blank_for_zero(e.line_type);
    put_blank_for_zero(e.line_type2);
    put_blank_for_zero(e.version);
    put_blank_for_zero(e.id[8]);
    put_blank_for_zero(e.id[9]);

    out.push_back(e.line_type);
    out.push_back(e.line_type2);
    put_padded(out, e.id, 8);
    put_padded(out, e.id + 8, 2);
    out.push_back(e.version);
    if (!full) {
        if (e.note) put_one_line(out, *e.note);
        out.push_back('\n');
        return;
    }
    out.push_back(' ');

    BrokenDownTime g = e.gmt;
    int ms = e.milliseconds;
    if (ms < 0) ms = 0;  // no milliseconds given: the start of the second
    if (ms >= 950) {
        ++g.second;
        ms = 0;
    }
    // "%04d/%02d/%02d %02d:%02d:%02d.%d"
    put_int(out, int64_t{g.year} + 1900, 4, '0');
    out.push_back('/');
    put_int(out, int64_t{g.month} + 1, 2, '0');
    out.push_back('/');
    put_int(out, g.day, 2, '0');
    out.push_back(' ');
    put_int(out, g.hour, 2, '0');
    out.push_back(':');
    put_int(out, g.minute, 2, '0');
    out.push_back(':');
    put_int(out, g.second, 2, '0');
    out.push_back('.');
    put_int(out, (ms + 50) / 100, 1, '0');

    // "%3d\370%02d'%02d\"%c%4d\370%02d'%02d\"%c"
    DmsValue lat, lon;
    degrees_to_dms(e.latitude, lat);
    degrees_to_dms(e.longitude, lon);
    const DmsValue* dms[2] = {&lat, &lon};
    for (int k = 0; k < 2; ++k) {
        put_int(out, dms[k]->degrees, k == 0 ? 3 : 4, ' ');
        out.push_back('\370');
        put_int(out, dms[k]->minutes, 2, '0');
        out.push_back('\'');
        put_int(out, dms[k]->seconds, 2, '0');
        out.push_back('"');
        const bool negative = dms[k]->hemisphere == kNegativeHemisphere;
        out.push_back(k == 0 ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E'));
    }
    char text[64];

    if (e.depth < -99.9) {
        out.append(" ?????");
    } else {
        std::snprintf(text, sizeof text, "%6.1f", e.depth);
        out.append(text);
    }
    if (e.kind == 'G' || e.line_type == 'G') {
        out.append("    ");
    } else if (e.magnitude < -9.9) {
        out.append(" ???");
    } else {
        std::snprintf(text, sizeof text, "%4.1f", e.magnitude);
        out.append(text);
    }

    std::string_view src = e.source;
    if (!src.empty()) {
        if (src[0] == 'E' && src.size() > 49) {
            src = src.substr(0, 79);
            out.push_back(' ');
            put_one_line(out, src.substr(49));
        } else if (src[0] == 'C' && src.size() > 49) {
            src = src.substr(0, 77);
            out.push_back(' ');
            put_one_line(out, src.substr(47));
        } else if (src[0] == 'G' && src.size() > 41) {
            // A blank first, as for E messages, so that the amplitude of the
            // message (its positions 56-60) lands in columns 84-88 where the
            // reader takes the ground-motion value.
            src = src.substr(0, 63);
            out.push_back(' ');
            put_one_line(out, src.substr(41));
        }
        e.source = src;
    }
    if (e.note) {
        out.append(" $");
        put_one_line(out, *e.note);
    }
    out.push_back('\n');
}

std::string format_event_line(QuakeEvent& e) {
    std::string out;
    format_event_line(e, out);
    return out;
}

bool append_to_list_file(const std::string& path, std::string_view text) {
    return append_whole(path, data_file_header(), text);
}

namespace {

struct AppendFailureState {
    AppendFailureHook hook;
    bool told = false;  // the first failure went to standard error
};
AppendFailureState g_append_failure;

bool append_to_data_file(std::string_view text) {
    if (append_to_list_file(g_data_file_name, text)) return true;
    const int error = errno;
    AppendFailureState& s = g_append_failure;
    if (s.hook.failed) {
        s.hook.failed(s.hook.user, g_data_file_name, error);
    } else if (!s.told) {
        s.told = true;
        std::fprintf(stderr, "Warning: cannot append to '%s': %s\n", g_data_file_name.c_str(),
                     std::strerror(error));
    }
    errno = error;
    return false;
}

}  // namespace

void set_append_failure_hook(const AppendFailureHook& hook) {
    g_append_failure = AppendFailureState{hook, false};
}

bool append_event(QuakeEvent& e) {
    std::string line;
    format_event_line(e, line);
    return append_to_data_file(line);
}

bool append_text_line(std::string_view text) {
    return append_to_data_file(text);
}

LoadProgressHooks text_screen_progress() {
    LoadProgressHooks h;
    h.show_start = stdout_start;
    h.show_count = stdout_count;
    h.show_warning = stdout_warning;
    return h;
}

void set_load_progress_hooks(const LoadProgressHooks& hooks) {
    g_progress = hooks;
    g_progress_set = true;
}

const LoadProgressHooks& load_progress_hooks() {
    return progress();
}

long last_load_line_count() {
    return g_last_line_count;
}

int load_data_file() {
    g_last_line_count = 0;
    if (prepare_quake_list() < 0) return 0;
    const LoadProgressHooks& hooks = progress();
    std::FILE* f = std::fopen(g_data_file_name.c_str(), "rb");
    if (!f) {
        if (hooks.show_warning) {
            std::string text =
                "\nWarning: '" + g_data_file_name + "': " + std::strerror(errno) + "\n";
            hooks.show_warning(hooks.user, text);
        }
        return 0;
    }
    if (hooks.show_start) {
        hooks.show_start(hooks.user, "Reading file   '" + g_data_file_name + "' ... ");
    }
    g_shown_digits = 0;
    hold_list_cutoff();
    const int32_t cutoff = current_list_cutoff();
    // The cutoff of a history that keeps everything.
    constexpr int32_t kNoCutoff = -INT32_MAX;

    long lines = 0;
    long shown = -1;
    int64_t last_show_ms = now_ms();
    auto show = [&](bool force) {
        if (!hooks.show_count || shown == lines) return;
        // A count per line would cost more than the reading itself; the
        // display follows a few times a second and shows the final count.
        if (!force) {
            if ((lines & 1023) != 0) return;
            int64_t ms = now_ms();
            if (ms - last_show_ms < 100) return;
            last_show_ms = ms;
        }
        hooks.show_count(hooks.user, lines);
        shown = lines;
    };

    auto handle = [&](std::string_view line) {
        ++lines;
        line = list_line_content(line);
        if (!line.empty() && line[0] == ';') return;
        show(false);
        if (line.empty()) return;
        const char type = line[0];
        if (is_event_type(type) && cutoff > kNoCutoff) {
            int32_t number = 0;
            if (quick_too_old(line, cutoff, number)) {
                note_event_number(number);
                return;
            }
        }
        QuakeEvent e = blank_event();
        if (parse_line<true, false>(line, e) == 0) return;
        switch (list_line_action(type)) {
            case ListLineAction::kMerge:
                note_event_number(event_number_of(e.id));
                merge_event(e);
                break;
            case ListLineAction::kDelete:
                delete_event_by_id(e);
                break;
            case ListLineAction::kNote:
                set_event_note(e);
                break;
            case ListLineAction::kNone:
                break;
        }
    };

    // Lines are cut from large blocks; a line longer than a block is kept to
    // its first part (only the first kListLineRoom characters count).
    constexpr size_t kBlock = 1 << 16;
    std::vector<char> buffer(kBlock);
    std::string long_line;
    bool in_long = false;
    size_t filled = 0;
    for (;;) {
        size_t n = std::fread(buffer.data() + filled, 1, kBlock - filled, f);
        filled += n;
        const char* p = buffer.data();
        const char* end = p + filled;
        while (p < end) {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) break;
            if (in_long) {
                handle(long_line);
                in_long = false;
                long_line.clear();
            } else {
                handle(std::string_view(p, static_cast<size_t>(nl - p)));
            }
            p = nl + 1;
        }
        size_t rest = static_cast<size_t>(end - p);
        if (n == 0) {
            // End of file: a last line without a line feed.
            if (in_long) {
                handle(long_line);
            } else if (rest > 0) {
                handle(std::string_view(p, rest));
            }
            break;
        }
        if (rest == kBlock) {
            // A line longer than the block: keep its start only.
            if (!in_long) long_line.assign(p, std::min<size_t>(rest, kListLineRoom));
            in_long = true;
            filled = 0;
        } else {
            std::memmove(buffer.data(), p, rest);
            filled = rest;
        }
    }
    show(true);
    release_list_cutoff();
    std::fclose(f);
    g_last_line_count = lines;
    return list_count();
}

}  // namespace kestra
