// kconv22: converts an earthquake list file of the old list format 2.10 into
// the list format 2.21, whose event lines have the monitor's fixed columns.
//
//   kconv22 <infilename> <outfilename>
//
// Exit status: 0 after a conversion or the help text ("?"); 1 when the input
// cannot be read, the user declines to overwrite the output, or the output
// cannot be written; 2 when a file name is missing.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal_text.h"
#include "core/fields.h"
#include "core/list_file.h"
#include "core/quake.h"
#include "platform/replace_file.h"
#include "platform/terminal.h"

namespace kestra {
namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
// Input lines are read in pieces of at most this many characters.
constexpr int kLineMax = 255;
constexpr size_t kNoteMax = 59;

const char kHeader[] =
    "V2.21 PAGER DATA: ORVALIS-DGVN BROADCAST OF EARTHQUAKES\n"
    "EVENT-NUMBER   GREENWICH-TIME        LATITUDE   LONGITUDE  DEPTH MAG Codes\n"
    "TpIdNumberSrV year/mo/da hr:mn:sec  dg mn sec  deg mn sec    km      "
    "NstNphDminRmsErhErzGpMNmEmL\n"
    "------------- ---------- ---------- ---------- ----------- ----- --- -----\n";

// ---- the old line's scan ----------------------------------------------------
//
// The old format is read with one scan of the pattern
//   "%2d/%2d/%2d %2d:%2d %3lf %2d%c%2d%c%2d%c%c %3d%c%2d%c%2d%c%c"
// (date, time, magnitude, latitude and longitude in degrees, minutes and
// seconds with separators and the hemisphere letter); all 20 conversions must
// succeed.  The scanner follows the C library's rules: a number skips white
// space first and reads at most its width (sign included); "%c" takes the
// next character as it is; a blank in the pattern skips any white space.

struct Scanner {
    const char* p;
    const char* end;

    void skip_space() {
        while (p < end && is_field_space(*p)) ++p;
    }
    bool literal(char c) {
        if (p >= end || *p != c) return false;
        ++p;
        return true;
    }
    bool character(char& out) {
        if (p >= end) return false;
        out = *p++;
        return true;
    }
    bool integer(int width, int& out) {
        skip_space();
        const char* start = p;
        const char* limit = end - p > width ? p + width : end;
        const char* q = p;
        if (q < limit && (*q == '+' || *q == '-')) ++q;
        const char* digits = q;
        while (q < limit && *q >= '0' && *q <= '9') ++q;
        if (q == digits) return false;
        int64_t v = 0;
        parse_decimal_integer(start, q, v);
        out = static_cast<int>(v);
        p = q;
        return true;
    }
    bool real(int width, double& out) {
        skip_space();
        const char* limit = end - p > width ? p + width : end;
        const char* after = parse_decimal(p, limit, out);
        if (after == p) return false;
        p = after;
        return true;
    }
};

struct OldPosition {
    int degrees = 0, minutes = 0, seconds = 0;
    char hemisphere = 0;
};

bool scan_position(Scanner& s, int degree_width, OldPosition& out) {
    char separator;
    return s.integer(degree_width, out.degrees) && s.character(separator) &&
           s.integer(2, out.minutes) && s.character(separator) && s.integer(2, out.seconds) &&
           s.character(separator) && s.character(out.hemisphere);
}

double position_degrees(const OldPosition& v) {
    DmsValue d;
    d.degrees = static_cast<int16_t>(v.degrees);
    d.minutes = static_cast<int16_t>(v.minutes);
    d.seconds = static_cast<int16_t>(v.seconds);
    d.hemisphere = static_cast<uint8_t>(v.hemisphere);
    return dms_to_degrees(&d);
}

// Converts one old-format line (without its line end) into `e`; false when
// the line is not a complete old event.
bool convert_line(std::string_view line, QuakeEvent& e, char (&id)[11]) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) return false;
    Scanner s{line.data(), line.data() + line.size()};
    int year, month, day, hour, minute;
    double magnitude;
    OldPosition lat, lon;
    bool scanned = s.integer(2, year) && s.literal('/') && s.integer(2, month) && s.literal('/') &&
                   s.integer(2, day) && (s.skip_space(), true) && s.integer(2, hour) &&
                   s.literal(':') && s.integer(2, minute) && (s.skip_space(), true) &&
                   s.real(3, magnitude) && (s.skip_space(), true) && scan_position(s, 2, lat) &&
                   (s.skip_space(), true) && scan_position(s, 3, lon);
    if (!scanned || line.size() < 51) return false;

    // The field readers stop at the end of a terminated text.
    std::string text(line);
    const char* cursor = nullptr;
    double depth = 0;
    if (read_real(text.c_str() + 41, depth, &cursor, 5) == 0) depth = -9999.9;
    int32_t number = 0;
    if (read_long(text.c_str() + 46, number, &cursor, 6) == 0) return false;

    e.line_type = 'E';
    e.line_type2 = ' ';
    e.kind = 'E';
    // Six digits at most, so the number and "P " fill the ten characters.
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%08ldP ", static_cast<long>(number));
    std::memcpy(id, formatted, sizeof id - 1);
    id[sizeof id - 1] = '\0';
    std::memcpy(e.id, id, sizeof e.id);
    e.network1 = 'P';
    e.network2 = ' ';
    e.version = line.size() >= 53 ? line[52] : ' ';
    e.gmt = BrokenDownTime{};
    e.gmt.second = 0;
    e.gmt.minute = static_cast<int16_t>(minute);
    e.gmt.hour = static_cast<int16_t>(hour);
    e.gmt.day = static_cast<int16_t>(day);
    e.gmt.month = static_cast<int16_t>(month - 1);
    e.gmt.year = static_cast<int16_t>(year);
    e.milliseconds = 0;
    e.latitude = position_degrees(lat);
    e.longitude = position_degrees(lon);
    e.depth = depth;
    e.magnitude = magnitude;
    e.source = std::string_view();
    if (line.size() >= 57) {
        e.note = line.substr(55, kNoteMax);
    } else {
        e.note.reset();
    }
    return true;
}

// ---- the program ------------------------------------------------------------

void print_error(const std::string& name, int error) {
    std::printf("\nError: '%s': %s\n", name.c_str(), std::strerror(error));
}

int run(int argc, char** argv) {
    std::fputs(
        "Converts KESTRA version 2.10 list file format\n"
        "      to KESTRA version 2.21 list file format\n",
        stdout);
    if (argc < 2 || argv[1][0] == '?') {
        std::fputs("\nUsage: KCONV22 <infilename> <outfilename>", stdout);
        return argc < 2 ? kStatusUsage : 0;
    }
    std::string input_name = argv[1];
    std::FILE* input = std::fopen(input_name.c_str(), "r");
    if (!input) {
        print_error(input_name, errno);
        return kStatusFailed;
    }
    if (argc < 3 || argv[2][0] == '\0') {
        std::fclose(input);
        std::fputs("\nUsage: KCONV22 <infilename> <outfilename>", stdout);
        return kStatusUsage;
    }
    std::string output_name = argv[2];
    std::error_code ec;
    if (std::filesystem::exists(output_name, ec)) {
        std::fputs("File exists; do you want to overwrite it? (y/n)", stdout);
        std::fflush(stdout);
        int answer = read_answer_char(stdin);
        if (answer != 'y' && answer != 'Y') {
            std::fclose(input);
            return kStatusFailed;
        }
        // A file we may not change is not replaced either.
        std::FILE* probe = std::fopen(output_name.c_str(), "r+");
        if (!probe) {
            print_error(output_name, errno);
            std::fclose(input);
            return kStatusFailed;
        }
        std::fclose(probe);
    }
    ReplacementFile output;
    if (!output.open(output_name)) {
        print_error(output_name, errno);
        std::fclose(input);
        return kStatusFailed;
    }
    std::FILE* out = output.file();
    bool write_ok = std::fputs(kHeader, out) >= 0;

    std::printf("\nReading file '%s' ... ", input_name.c_str());
    std::fflush(stdout);
    RunningCount shown(stdout);
    long events = 0;
    char buffer[kLineMax + 1];
    std::string line_text;
    while (std::fgets(buffer, sizeof buffer, input)) {
        std::string_view line(buffer);
        size_t nl = line.find('\n');
        if (nl != std::string_view::npos) {
            line = line.substr(0, nl);
            // A list file from DOS: the carriage return belongs to the line end.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        QuakeEvent e = blank_event();
        char id[11];
        if (convert_line(line, e, id)) {
            format_event_line(e, line_text);
            if (std::fwrite(line_text.data(), 1, line_text.size(), out) != line_text.size()) {
                write_ok = false;
            }
            ++events;
        }
        shown.update(events);
    }
    int read_error = std::ferror(input) ? (errno ? errno : EIO) : 0;
    std::fclose(input);
    shown.finish(events);
    // The count is told as written only once the output is in place.
    if (read_error) {
        output.abandon();
        print_error(input_name, read_error);
        return kStatusFailed;
    }
    if (!write_ok || !output.commit()) {
        int error = errno ? errno : EIO;
        output.abandon();
        print_error(output_name, error);
        return kStatusFailed;
    }
    std::printf(" events written to %s", output_name.c_str());
    return 0;
}

}  // namespace
}  // namespace kestra

int main(int argc, char** argv) {
    kestra::remove_temporary_file_on_signals();
    kestra::fail_writes_past_file_size_limit();
    int status = kestra::run(argc, argv);
    std::fflush(stdout);
    return status;
}
