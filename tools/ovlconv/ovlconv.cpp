// ovlconv: converts a text polygon/polyline overlay file ("$" lines between
// the groups, one "longitude latitude" point a line) into the binary overlay
// format, one record (bounding box, count, points) per group.
//
//   ovlconv <source file> <destination file>
//
// Exit status: 0 after a conversion or the help text; 1 when the source
// cannot be read, the destination is read-only, the user declines to
// overwrite it, or the destination cannot be written; 2 for a wrong number
// of arguments.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/decimal_text.h"
#include "core/fields.h"
#include "core/overlay_format.h"
#include "platform/replace_file.h"
#include "platform/terminal.h"

namespace kestra {
namespace {

// Source lines are read in pieces of at most this many characters.
constexpr size_t kLineMax = 255;
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

void print_usage() {
    std::fputs(
        "Usage: OVLCONV <source file> <destination file>\n"
        "    <source file>     = filename with optional DOS path name\n"
        "                        of KESTRA ASCII text polygon/polyline map file\n"
        "    <destination file>= filename with optional DOS path name\n"
        "                        of KESTRA binary polygon/polyline map file\n",
        stdout);
}

bool is_help(const char* arg) {
    if (arg[0] == '?') return true;
    const char* help = "HELP";
    for (int i = 0; i < 4; ++i) {
        if (std::toupper(static_cast<unsigned char>(arg[i])) != help[i]) return false;
    }
    return arg[4] == '\0';
}

// Reads a text file in large blocks and hands out its lines the way a
// line read of at most kLineMax characters does: a longer line comes in
// pieces, each piece a line of its own; a piece keeps its line feed.
class LineReader {
  public:
    explicit LineReader(std::FILE* f) : file_(f), buffer_(1 << 20) {}

    bool next(const char*& begin, const char*& end) {
        if (pos_ == size_ && !refill()) return false;
        // A line must lie whole in the buffer: refill when the rest is short.
        if (size_ - pos_ < kLineMax && !eof_) {
            const void* nl = std::memchr(buffer_.data() + pos_, '\n', size_ - pos_);
            if (!nl) refill();
        }
        size_t room = size_ - pos_;
        if (room > kLineMax) room = kLineMax;
        const char* b = buffer_.data() + pos_;
        const void* nl = std::memchr(b, '\n', room);
        size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - b) + 1 : room;
        begin = b;
        end = b + n;
        pos_ += n;
        return n > 0;
    }

    bool failed() const { return std::ferror(file_) != 0; }

  private:
    // Moves the unread rest to the front and reads more after it.
    bool refill() {
        if (eof_) return pos_ < size_;
        size_t rest = size_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
        pos_ = 0;
        size_ = rest;
        size_t got = std::fread(buffer_.data() + size_, 1, buffer_.size() - size_, file_);
        size_ += got;
        if (got == 0) eof_ = true;
        return size_ > 0;
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t size_ = 0;
    bool eof_ = false;
};

// A number as the C library's strtod reads it from a point line: leading
// white space skipped; with no number the end is where reading began.
const char* read_number(const char* p, const char* end, double& out) {
    const char* q = p;
    while (q < end && is_field_space(*q)) ++q;
    const char* after = parse_decimal(q, end, out);
    return after == q ? p : after;
}

float to_float(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(v) || std::fabs(v) <= kMax) return static_cast<float>(v);
    // Beyond the largest float: round as IEEE does, to it or to infinity.
    constexpr double kHalfWayToInfinity = 0x1.ffffffp127;
    float big = std::fabs(v) < kHalfWayToInfinity ? std::numeric_limits<float>::max()
                                                  : std::numeric_limits<float>::infinity();
    return v > 0 ? big : -big;
}

// Whether a coordinate is a finite number that a 4-byte float holds.
bool fits_float(double v) {
    return std::isfinite(v) && std::isfinite(to_float(v));
}

struct Converter {
    std::FILE* out = nullptr;
    OverlayHeader header;  // of the record being collected
    std::vector<uint8_t> points;
    float last_lon = 0, last_lat = 0;
    double last_lon_value = 0, last_lat_value = 0;
    int64_t total_points = 0;
    long records = 0;
    bool write_ok = true;

    void write(const void* data, size_t size) {
        if (size && std::fwrite(data, 1, size, out) != size) write_ok = false;
    }

    void add(double lon, double lat) {
        if (header.count == kOverlayMaxPoints) {
            // A record's count is 16-bit: the group goes on in a new record
            // that starts again at the last point, so a line stays unbroken.
            finish();
            append(last_lon_value, last_lat_value);
        }
        append(lon, lat);
    }

    void append(double lon, double lat) {
        if (lon < header.min_longitude) header.min_longitude = lon;
        if (lon > header.max_longitude) header.max_longitude = lon;
        if (lat < header.min_latitude) header.min_latitude = lat;
        if (lat > header.max_latitude) header.max_latitude = lat;
        uint8_t p[kOverlayPointSize];
        put_le_float(p, to_float(lon));
        put_le_float(p + 4, to_float(lat));
        points.insert(points.end(), p, p + sizeof p);
        ++header.count;
        last_lon_value = lon;
        last_lat_value = lat;
    }

    // Writes the record collected so far, if it has points.
    void finish() {
        if (header.count == 0) return;
        uint8_t h[kOverlayHeaderSize];
        encode_overlay_header(header, h);
        write(h, sizeof h);
        write(points.data(), points.size());
        points.clear();
        header = OverlayHeader{};
        ++records;
    }

    // The end of the source: the last record, or the empty header that
    // stands where the next record would have begun.
    void end() {
        if (header.count > 0) {
            finish();
        } else {
            uint8_t h[kOverlayHeaderSize];
            encode_overlay_header(OverlayHeader{}, h);
            write(h, sizeof h);
        }
    }
};

int convert(const std::string& source_name, const std::string& destination_name) {
    std::FILE* source = std::fopen(source_name.c_str(), "r");
    if (!source) {
        std::printf("\nERROR: cannot read file: %s: %s\n", source_name.c_str(),
                    std::strerror(errno));
        return kStatusFailed;
    }
    std::vector<char> out_buffer(1 << 20);  // outlives the destination's stream
    ReplacementFile destination;
    if (!destination.open(destination_name)) {
        std::printf("\nERROR: cannot write file: %s: %s\n", destination_name.c_str(),
                    std::strerror(errno));
        std::fclose(source);
        return kStatusFailed;
    }
    std::setvbuf(destination.file(), out_buffer.data(), _IOFBF, out_buffer.size());

    Converter c;
    c.out = destination.file();
    c.points.reserve(size_t{kOverlayMaxPoints} * kOverlayPointSize);

    std::fputs("Number of points converted = ", stdout);
    std::fflush(stdout);
    RunningCount count(stdout);

    LineReader lines(source);
    const char* b;
    const char* e;
    long line_number = 0;
    while (lines.next(b, e)) {
        ++line_number;
        if (*b == '$') {
            c.finish();
            continue;
        }
        double lon = 0, lat = 0;
        const char* p = read_number(b, e, lon);
        if (p < e) ++p;  // the one separator character
        read_number(p, e, lat);
        // The binary form holds 4-byte floats: a coordinate beyond them
        // would be written as an infinity, where the map stops drawing the
        // file.  The conversion is refused; the destination stays as it was.
        if (!fits_float(lon) || !fits_float(lat)) {
            std::string text(b, e);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            std::fclose(source);
            destination.abandon();
            std::printf(
                "\nERROR: %s: line %ld: a coordinate beyond the range of the binary "
                "format (4-byte floats): %s\n",
                source_name.c_str(), line_number, text.c_str());
            return kStatusFailed;
        }
        c.add(lon, lat);
        ++c.total_points;
        count.update(c.total_points);
    }
    c.end();
    bool read_ok = !lines.failed();
    int read_errno = errno;
    std::fclose(source);

    count.finish(c.total_points);
    std::printf("\nNumber of polygons = %ld", c.records);
    if (!read_ok) {
        std::printf("\nERROR: cannot read file: %s: %s\n", source_name.c_str(),
                    std::strerror(read_errno ? read_errno : EIO));
        destination.abandon();
        return kStatusFailed;
    }
    if (!c.write_ok || !destination.commit()) {
        int err = errno ? errno : EIO;
        destination.abandon();
        std::printf("\nERROR: cannot write file: %s: %s\n", destination_name.c_str(),
                    std::strerror(err));
        return kStatusFailed;
    }
    return 0;
}

int run(int argc, char** argv) {
    std::fputs(
        "\nOVLCONV file conversion utility for KESTRA Version 2.2\n"
        "\nConverts polygon/polyline map files to binary.\n",
        stdout);
    int count = argc - 1;
    if (count >= 1 && is_help(argv[1])) {
        print_usage();
        return 0;
    }
    if (count < 2) {
        std::fputs("\nERROR: not enough parameters\n", stdout);
        print_usage();
        return kStatusUsage;
    }
    if (count > 2) {
        std::fputs("\nERROR: too many parameters\n", stdout);
        print_usage();
        return kStatusUsage;
    }
    std::string source = argv[1];
    std::string destination = argv[2];
    std::FILE* probe = std::fopen(source.c_str(), "r");
    if (!probe) {
        const int why = errno;
        std::printf("\nERROR: file not found:%s", source.c_str());
        std::printf("\n%s: %s\n", source.c_str(), std::strerror(why));
        return kStatusFailed;
    }
    std::fclose(probe);

    std::error_code ec;
    if (std::filesystem::exists(destination, ec)) {
        probe = std::fopen(destination.c_str(), "r+b");
        if (!probe) {
            const int why = errno;
            std::printf("Destination: %s: is a read only file. Can't write output.",
                        destination.c_str());
            std::printf("\n%s: %s\n", destination.c_str(), std::strerror(why));
            return kStatusFailed;
        }
        std::fclose(probe);
        std::printf("%s : File already exists\nDo you want to write over it? (y/n)",
                    destination.c_str());
        std::fflush(stdout);
        int answer = read_answer_char(stdin);
        if (answer != 'y' && answer != 'Y') return kStatusFailed;
    }
    return convert(source, destination);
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
