// statab: builds the binary station database from a station text file, shows
// its header, and looks up or lists its stations.
//
//   statab <sourcefile> <outputfile>   build <outputfile> from the text file
//   statab <database>                  header and query mode
//   statab                             asks for the names
//
// Exit status: 0 when the database was built, or shown and queried; 1 when
// the source cannot be read, the output is refused or cannot be written, or
// the file to query is not a station database.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "core/decimal_text.h"
#include "core/station_format.h"
#include "platform/clock.h"
#include "platform/replace_file.h"
#include "platform/terminal.h"

namespace kestra {
namespace {

// Lines of the station text file are read in pieces of at most this many
// characters, each piece handled as a line of its own.
constexpr int kTextLineMax = 511;
// Counts stations printed, not numbers tried: gaps in the numbering do not use up a dump.
constexpr int kDumpCount = 10;

// Passed by reference through one run. The source handle serves both modes, as station text for
// build and as the database for query, and run closes it at the end.
struct Statab {
    std::FILE* source = nullptr;
    std::string source_name;
    ReplacementFile output;
    // Set once the temporary file is open, so a refused or failed output leaves it false. It is
    // what run tests to choose between building and querying.
    bool output_open = false;
    std::string output_name;
    bool usage_shown = false;
};

void print_usage(Statab& s) {
    std::fputs(
        "statab.exe -  Creates binary station table file from\n"
        "               RSTN-format station text file.\n"
        "\nUsage:  statab <sourcefile> <outputfile>\n"
        "     <sourcefile> = filename of text file containing station table\n"
        "     <outputfile> = filename of binary database file to be created\n"
        "\n If <outputfile> is not given, the program provides\n"
        " access to station database in binary <sourcefile>.\n",
        stdout);
    // Remembered so that run does not print the text a second time when no output gets opened.
    s.usage_shown = true;
}

void ask(const char* prompt, std::string& answer) {
    std::fputs(prompt, stdout);
    // The prompt ends without a newline, so a line-buffered terminal could hold it back while the
    // program already waits for the answer.
    std::fflush(stdout);
    read_answer_line(stdin, answer);
}

bool open_source(Statab& s, const std::string& name) {
    s.source_name = name;
    // Binary mode because the same handle may turn out to be a database, where translated bytes
    // would spoil the offsets. In text files the CR therefore stays, and is_separator treats it as
    // a blank.
    s.source = std::fopen(name.c_str(), "rb");
    if (!s.source) {
        std::printf("File not found: %s : %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Opens the output for building.  The database is built in a temporary file
// that replaces the named file only when it is complete.
bool open_output(Statab& s, const std::string& name) {
    // Kept before any check, since build needs it for its messages and to reopen the finished
    // file.
    s.output_name = name;
    // An empty name is refused without a message: at the prompt it is the way to ask for query
    // mode.
    if (name.empty()) return false;
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) {
        std::printf("Warning: File already exists: '%s'\nDo you want to overwrite this file? (Y/N)",
                    name.c_str());
        std::fflush(stdout);
        int c = read_answer_char(stdin);
        // Anything but Y or y counts as no, end of input included.
        if (c != 'Y' && c != 'y') return false;
        // A file we may not change is not replaced either.
        std::FILE* probe = std::fopen(name.c_str(), "r+b");
        if (!probe) {
            std::printf("Unable to open file: %s : %s\n", name.c_str(), std::strerror(errno));
            return false;
        }
        std::fclose(probe);
    }
    if (!s.output.open(name)) {
        std::printf("Unable to open file: %s : %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    s.output_open = true;
    return true;
}

// Fills the whole buffer or fails: a short read at the end of the file is a failure. The range
// check matters where long has 32 bits, as the cast would otherwise seek to a different place. The
// seek before each transfer also lets build alternate writing and reading on one stream, which C
// requires to be separated by a positioning call.
bool read_at(std::FILE* f, int64_t offset, void* data, size_t size) {
    if (offset < 0 || offset > std::numeric_limits<long>::max()) return false;
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(data, 1, size, f) == size;
}

// Leaves the position just behind the data, which build relies on when it writes the zeroed index
// straight after the header.
bool write_at(std::FILE* f, int64_t offset, const void* data, size_t size) {
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fwrite(data, 1, size, f) == size;
}

// A station through the index: found only when its entry points past the
// entry itself and a whole record can be read there.
bool read_station(std::FILE* f, int number, StationRecord& out) {
    if (number < 0 || number > kSdbHighestBuilt) return false;
    int64_t entry_offset = station_index_entry_offset(number);
    uint8_t entry[4];
    if (!read_at(f, entry_offset, entry, sizeof entry)) return false;
    // Read as signed, so an entry of 0x80000000 or more turns negative and fails the next test. An
    // entry of zero, the mark of an absent station, fails it too, because the entry's own offset
    // is not negative.
    int64_t offset = static_cast<int32_t>(get_le32(entry));
    if (offset <= entry_offset) return false;
    uint8_t record[kSdbRecordSize];
    if (!read_at(f, offset, record, sizeof record)) return false;
    out = decode_station_record(record);
    return true;
}

// ---- the station text file ---------------------------------------------

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Cuts a long token and adds no terminator: ABCDEF in a field of four is stored as ABCD. A shorter
// token leaves the rest of the field as it was, so the record has to start out zeroed.
void copy_field(char* field, size_t size, const char* token, size_t length) {
    std::memcpy(field, token, length < size ? length : size);
}

// The text value is scaled by 1000, so 0.345 becomes 345. Converting a double beyond the range of
// float is undefined in C++, hence the explicit infinity with the sign kept; NaN passes through
// the ordinary cast.
float elevation_value(double v) {
    double e = v * 1000.0;
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(e) || std::fabs(e) <= kMax) return static_cast<float>(e);
    return std::copysign(std::numeric_limits<float>::infinity(), e);
}

// One line of the text file into a zeroed record; the station number is
// returned in full so that numbers beyond 16 bits are refused, not wrapped.
StationRecord parse_station_line(const char* line, int64_t& number) {
    StationRecord r;
    number = 0;
    int index = 0;
    const char* p = line;
    // Each pass takes one token, and its position alone decides which field it fills. A value left
    // out in the middle of a line therefore moves all later ones one field forward.
    while (*p) {
        while (*p && is_separator(*p)) ++p;
        // Blanks at the end of the line, usually its CR and LF, must not count as another field.
        if (!*p) break;
        const char* start = p;
        while (*p && !is_separator(*p)) ++p;
        size_t length = static_cast<size_t>(p - start);
        const char* end = p;
        double real = 0;
        switch (++index) {
            case 1:
                copy_field(r.code, sizeof r.code, start, length);
                break;
            case 2:
                copy_field(r.channel, sizeof r.channel, start, length);
                break;
            case 3:
                copy_field(r.field_a, sizeof r.field_a, start, length);
                break;
            case 4:
                copy_field(r.field_b, sizeof r.field_b, start, length);
                break;
            case 5:
                parse_decimal_integer(start, end, number);
                break;
            case 6:
                parse_decimal(start, end, r.latitude);
                break;
            case 7:
                parse_decimal(start, end, r.longitude);
                break;
            case 8:
                parse_decimal(start, end, real);
                r.elevation = elevation_value(real);
                break;
            case 9:
                copy_field(r.field_c, sizeof r.field_c, start, length);
                break;
            // Text after the ninth token is ignored, so a line may end in free remarks.
            default:
                break;
        }
    }
    // Narrowed only after the range check: 70000 cast directly to 16 bits would become station
    // 4464. Outside the range the record keeps its default number, and build tests the full number
    // for itself.
    if (number >= 1 && number <= kSdbHighestBuilt) r.number = static_cast<int16_t>(number);
    return r;
}

// ---- header ---------------------------------------------------------------

void write_text_field(uint8_t* out, size_t keep, const std::string& text) {
    // Writes no terminator; callers pass one less than the field size where a closing NUL must
    // remain, and depend on the header having been cleared first.
    std::memcpy(out, text.data(), text.size() < keep ? text.size() : keep);
}

// Taking the array by reference keeps its size in the type, so the sizeof below covers the whole
// header and not a pointer.
void make_header(uint8_t (&h)[kSdbHeaderSize], const std::string& broadcaster,
                 const std::string& abbreviation, const std::string& full_name, int64_t created) {
    std::memset(h, 0, sizeof h);
    std::memcpy(h, kSdbSignature, kSdbSignatureSize);
    h[kSdbHeaderVersionMajor] = kSdbVersionMajor;
    h[kSdbHeaderVersionMinor] = kSdbVersionMinor;
    // Four bytes of seconds since 1970, unsigned: good until 2106.
    uint32_t t = created < 0                     ? 0
                 : created > int64_t{UINT32_MAX} ? UINT32_MAX
                                                 : static_cast<uint32_t>(created);
    put_le32(h + kSdbHeaderCreated, t);
    put_le32(h + kSdbHeaderCreatedAgain, t);
    // Both bytes may be used, leaving no NUL; show_header reads the field back with the same limit
    // of two.
    write_text_field(h + kSdbHeaderBroadcaster, 2, broadcaster);
    write_text_field(h + kSdbHeaderAbbreviation, kSdbAbbreviationSize - 1, abbreviation);
    write_text_field(h + kSdbHeaderFullName, kSdbFullNameSize - 1, full_name);
}

// The C library's ctime form: "Wed Jun 30 21:49:08 1993\n".
std::string ctime_text(int64_t seconds) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    BrokenDownTime t;
    // Weekday and month index the tables above, so values outside them must be turned away here.
    if (!local_time(seconds, t) || t.weekday < 0 || t.weekday > 6 || t.month < 0 || t.month > 11) {
        return "(unknown)\n";
    }
    char text[64];
    // The newline is part of the result, and show_header relies on it to end its "Created on"
    // line.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[t.weekday],
                  kMonths[t.month], t.day, t.hour, t.minute, t.second, t.year + 1900);
    return text;
}

// A NUL-padded text field of at most `size` characters.
std::string field_text(const void* data, size_t size) {
    // Stops at the first NUL or at the size limit, so fields filled to the last byte, which have
    // no terminator, can still be printed with %s.
    const char* p = static_cast<const char*>(data);
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return std::string(p, n);
}

// Also the test for whether a file is a database: it returns false before printing anything when
// the header is short or its signature is wrong, and run then skips the query.
bool show_header(std::FILE* f) {
    uint8_t h[kSdbHeaderSize];
    if (!read_at(f, 0, h, sizeof h) || !station_signature_valid(h)) return false;
    std::printf("\n%s  Version: %d.%d\nCreated on:      %s", kSdbSignature,
                h[kSdbHeaderVersionMajor], h[kSdbHeaderVersionMinor],
                ctime_text(get_le32(h + kSdbHeaderCreated)).c_str());
    std::printf("Broadcaster ID:  %s\nSeismic Network: %s\nDescription:     %s\n",
                field_text(h + kSdbHeaderBroadcaster, 2).c_str(),
                field_text(h + kSdbHeaderAbbreviation, kSdbAbbreviationSize).c_str(),
                field_text(h + kSdbHeaderFullName, kSdbFullNameSize).c_str());
    return true;
}

// ---- build ----------------------------------------------------------------

bool same_station(const StationRecord& a, const StationRecord& b) {
    // The comparison is exact, so the record format has to give coordinates back bit for bit. A
    // NaN coordinate equals nothing and would make its station count as invalid.
    return a.number == b.number && a.latitude == b.latitude && a.longitude == b.longitude;
}

// Lays down the header and an empty index, then appends records and points the index at them one
// by one. Everything goes to the temporary file, which takes the final name in commit. When a
// number occurs twice, the second record is appended as well and the index entry is overwritten,
// so the later line wins, while both count as written.
bool build(Statab& s) {
    std::string broadcaster, abbreviation, full_name;
    ask("\nPlease enter Seismic Broadcaster I.D. (2 char FDSN) > ", broadcaster);
    ask("Please enter Seismic Network Abreviation (4 char) > ", abbreviation);
    ask("Please enter Seismic Network Full Name (63 char) > ", full_name);

    std::FILE* out = s.output.file();
    uint8_t header[kSdbHeaderSize];
    make_header(header, broadcaster, abbreviation, full_name, now_seconds());
    bool ok = write_at(out, 0, header, sizeof header);
    static const uint8_t kZeros[1024] = {};
    // Zero entries make every station absent until its record is stored. The division drops a
    // remainder, so the index size has to be a multiple of 1024.
    for (int i = 0; i < kSdbIndexEntries * kSdbIndexEntrySize / 1024; ++i) {
        // The write stands before "&& ok" so that it is carried out even after an earlier failure.
        ok = std::fwrite(kZeros, 1, sizeof kZeros, out) == sizeof kZeros && ok;
    }
    int64_t end = kSdbRecordsOffset;

    long written = 0;
    char line[kTextLineMax + 1];
    while (std::fgets(line, sizeof line, s.source)) {
        // A line that starts with blanks gets past this test; if it holds nothing else, its number
        // stays 0 and the range check below drops it.
        if (line[0] == '#' || line[0] == '\r' || line[0] == '\n') continue;
        int64_t number = 0;
        StationRecord r = parse_station_line(line, number);
        if (number >= 1 && number <= kSdbHighestBuilt) {
            uint8_t record[kSdbRecordSize];
            encode_station_record(r, record);
            uint8_t entry[4];
            put_le32(entry, static_cast<uint32_t>(end));
            // The record goes first and its index entry second, so an entry is not written for a
            // record whose write failed.
            bool stored = write_at(out, end, record, sizeof record) &&
                          write_at(out, station_index_entry_offset(r.number), entry, 4);
            // After a failed write the offset stays, and the next station is written over the same
            // place.
            if (stored) end += kSdbRecordSize;
            StationRecord back;
            // Reads the station back through its index entry, the way query will find it, which
            // checks the entry and the record together.
            if (!stored || !read_station(out, r.number, back) || !same_station(back, r)) {
                std::fputs("\nInvalid station.", stdout);
                // Only a failed write spoils the whole build. A station that merely reads back
                // differently is reported and left out of the count, and the build goes on.
                ok = ok && stored;
            } else {
                ++written;
            }
        }
        if (written % 100 == 0) {
            // Shown at once: a terminal would hold it until the line ends.
            std::fputc('=', stdout);
            std::fflush(stdout);
        }
    }
    int read_error = std::ferror(s.source) ? (errno ? errno : EIO) : 0;
    // The count is told as written only once the database is in place.
    if (read_error) {
        // Drops the temporary file, so a database already present under the output name stays as
        // it was.
        s.output.abandon();
        std::printf("\nUnable to read file: %s : %s\n", s.source_name.c_str(),
                    std::strerror(read_error));
        return false;
    }
    // After a failed write commit is not even attempted, so an incomplete file cannot take the
    // final name.
    if (!ok || !s.output.commit()) {
        // Saved first, because abandon and printf may change errno; EIO stands in when no error
        // number was left.
        int e = errno ? errno : EIO;
        s.output.abandon();
        std::printf("\nUnable to write file: %s : %s\n", s.output_name.c_str(), std::strerror(e));
        return false;
    }
    std::printf("\n%ld stations written to station data base file.\n", written);
    s.output_open = false;
    // Opened again under its final name to show the header as it was stored. The database is
    // already in place, so failing to open it here does not change the result.
    std::FILE* f = std::fopen(s.output_name.c_str(), "rb");
    if (f) {
        show_header(f);
        std::fclose(f);
    }
    return true;
}

// ---- query ----------------------------------------------------------------

void print_station(bool dump, const StationRecord& r) {
    // The dump form ends its line and rounds the elevation to a whole number. The single form
    // shows one decimal and ends without a newline, since the next prompt begins with one.
    std::string code = field_text(r.code, 4), channel = field_text(r.channel, 3),
                c = field_text(r.field_c, 3);
    if (dump) {
        std::printf("%4.4d %4.4s %3.3s %9.4lf %10.4lf %5.0f %3.3s\n", r.number, code.c_str(),
                    channel.c_str(), r.latitude, r.longitude, static_cast<double>(r.elevation),
                    c.c_str());
    } else {
        std::printf("%4.4d %4.4s %3.3s %9.4lf %10.4lf %8.1f %3.3s", r.number, code.c_str(),
                    channel.c_str(), r.latitude, r.longitude, static_cast<double>(r.elevation),
                    c.c_str());
    }
}

void query(Statab& s) {
    // Kept between commands: a dump carries on where the last one stopped, and after looking up
    // 100 a dump starts at 100 itself.
    int16_t p = 0;
    std::string line;
    for (;;) {
        std::fputs("\nStation number? ('d'=dump): ", stdout);
        std::fflush(stdout);
        if (!read_answer_line(stdin, line) || line.empty() || line[0] == 'q') break;
        StationRecord r;
        if (line[0] == 'd') {
            // Numbers count as signed 16-bit and wrap around.  A whole turn
            // without a station (an empty database) ends the dump.
            int found = 0;
            // Counts misses in a row and starts again at each hit, so 65536 means that every
            // 16-bit number was tried. A file with three stations never gets there: the dump goes
            // round and repeats them until ten lines are printed.
            int32_t tried_without = 0;
            while (found < kDumpCount) {
                int n = p;
                // The step is made in unsigned arithmetic, so 32767 is followed by -32768 without
                // signed overflow. read_station refuses the negative numbers, and the count passes
                // through them back to 0.
                p = static_cast<int16_t>(static_cast<uint16_t>(p) + 1u);
                if (read_station(s.source, n, r)) {
                    print_station(true, r);
                    ++found;
                    tried_without = 0;
                } else if (++tried_without >= 65536) {
                    std::fputs("No stations in the file.\n", stdout);
                    break;
                }
            }
        } else {
            int64_t v = 0;
            const char* text = line.c_str();
            while (*text == ' ' || *text == '\t') ++text;
            parse_decimal_integer(text, line.c_str() + line.size(), v);
            // Keeps the low 16 bits: 65537 looks up station 1, and 40000 becomes -25536, which is
            // also the number shown in the message below.
            p = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
            if (read_station(s.source, p, r)) {
                print_station(false, r);
            } else {
                std::printf("Station %d is not in the file.", p);
            }
        }
    }
}

// Builds when both files are open, and otherwise queries the source if it is a database. An output
// that was asked for but refused still leads to the query, with exit status 1.
int run(int argc, char** argv) {
    Statab s;
    std::fputs("\nSeismic Station Table version 1.00\n", stdout);

    bool source_ok = false;
    bool output_wanted = false;
    if (argc < 2) {
        print_usage(s);
        std::string name;
        ask("\nSource File Name> ", name);
        source_ok = open_source(s, name);
        if (source_ok) {
            ask("Output File Name> ", name);
            // An empty answer is a choice of query mode, not a failure, and must not affect the
            // exit status.
            output_wanted = !name.empty();
            // The result can be ignored because output_open carries it.
            open_output(s, name);
        }
    } else {
        source_ok = open_source(s, argv[1]);
        if (argc > 2) {
            output_wanted = true;
            // Without a readable source the output is not touched, and no question about
            // overwriting is asked.
            if (source_ok) open_output(s, argv[2]);
        }
    }
    if (!s.output_open && !s.usage_shown) print_usage(s);

    int status = 0;
    if (source_ok && s.output_open) {
        if (!build(s)) status = 1;
    } else if (source_ok && show_header(s.source)) {
        query(s);
        if (output_wanted) status = 1;
    } else {
        status = 1;
    }
    if (s.source) std::fclose(s.source);
    std::fflush(stdout);
    return status;
}

}  // namespace
}  // namespace kestra

int main(int argc, char** argv) {
    // Comes before run because the creation time in the header is shown as local time.
    kestra::load_time_zone();
    kestra::remove_temporary_file_on_signals();
    kestra::fail_writes_past_file_size_limit();
    return kestra::run(argc, argv);
}
