#include "core/list_line.h"

#include <cassert>
#include <cstdio>

#include "core/fields.h"

// The writer of the list data file line (see list_line.h for the columns).

namespace kestra {

namespace {

using namespace data_line;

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

    // The writer goes from column to column: each field follows the one
    // before it where the table puts it.
    static_assert(kLineType2.column == kLineType.end() && kEventNumber.column == kLineType2.end() &&
                  kNetwork.column == kEventNumber.end() && kVersion.column == kNetwork.end() &&
                  kShortNote == kVersion.end() && kTime.column == kVersion.end() + 1);
    out.push_back(e.line_type);
    out.push_back(e.line_type2);
    put_padded(out, e.id, kEventNumber.width);
    put_padded(out, e.id + kEventNumber.width, kNetwork.width);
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
    // "%04d/%02d/%02d %02d:%02d:%02d.%d", one separator between fields.
    static_assert(kYear.column == kTime.column && kMonth.column == kYear.end() + 1 &&
                  kDay.column == kMonth.end() + 1 && kHour.column == kDay.end() + 1 &&
                  kMinute.column == kHour.end() + 1 && kSeconds.column == kMinute.end() + 1 &&
                  kSeconds.end() == kTime.end() && kSeconds.width == 4);
    put_int(out, int64_t{g.year} + 1900, kYear.width, '0');
    out.push_back('/');
    put_int(out, int64_t{g.month} + 1, kMonth.width, '0');
    out.push_back('/');
    put_int(out, g.day, kDay.width, '0');
    out.push_back(' ');
    put_int(out, g.hour, kHour.width, '0');
    out.push_back(':');
    put_int(out, g.minute, kMinute.width, '0');
    out.push_back(':');
    put_int(out, g.second, 2, '0');
    out.push_back('.');
    put_int(out, (ms + 50) / 100, 1, '0');

    // "%3d\370%02d'%02d\"%c%4d\370%02d'%02d\"%c": the degrees one column
    // wider than the reader takes them, then the degree sign, minutes, "'",
    // seconds, '"' and the hemisphere letter.
    static_assert(kLatitude.column == kTime.end() && kLongitude.column == kLatitude.end() &&
                  kDepth.column == kLongitude.end() && kMagnitude.column == kDepth.end());
    static_assert(
        kLatDegrees.end() == kLatitude.column + 3 && kLatMinutes.column == kLatDegrees.end() + 1 &&
        kLatSeconds.column == kLatMinutes.end() + 1 &&
        kLatHemisphere.column == kLatSeconds.end() + 1 && kLatHemisphere.end() == kLatitude.end());
    static_assert(
        kLonDegrees.end() == kLongitude.column + 4 && kLonMinutes.column == kLonDegrees.end() + 1 &&
        kLonSeconds.column == kLonMinutes.end() + 1 &&
        kLonHemisphere.column == kLonSeconds.end() + 1 && kLonHemisphere.end() == kLongitude.end());
    DmsValue lat, lon;
    degrees_to_dms(e.latitude, lat);
    degrees_to_dms(e.longitude, lon);
    const DmsValue* dms[2] = {&lat, &lon};
    for (int k = 0; k < 2; ++k) {
        put_int(
            out, dms[k]->degrees,
            k == 0 ? kLatDegrees.end() - kLatitude.column : kLonDegrees.end() - kLongitude.column,
            ' ');
        out.push_back('\370');
        put_int(out, dms[k]->minutes, kLatMinutes.width, '0');
        out.push_back('\'');
        put_int(out, dms[k]->seconds, kLatSeconds.width, '0');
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

    // The tail of the message after a blank, from column kTail: for a G
    // message its amplitude (positions 56-60) lands in the columns where
    // the reader takes the ground-motion value.
    static_assert(kTail == kMagnitude.end() + 1);
    std::string_view src = e.source;
    if (!src.empty()) {
        for (const TailCut& cut : kTailCuts) {
            if (src[0] != cut.letter || src.size() <= static_cast<size_t>(cut.longer_than))
                continue;
            src = src.substr(0, static_cast<size_t>(cut.keep));
            out.push_back(' ');
            put_one_line(out, src.substr(static_cast<size_t>(cut.from)));
            break;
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

}  // namespace kestra
