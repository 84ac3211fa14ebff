// kexport: writes the events of a list data file as CSV or GeoJSON, for a
// spreadsheet, a GIS, a web map or a notebook.
//
//   kexport [--data FILE] [--format csv|geojson] [--since TIME] [--until TIME]
//           [--min-magnitude M] [--bbox WEST,SOUTH,EAST,NORTH] [--kinds ECG]
//           [--output FILE [--follow]]
//
// The file is read as the monitor's load reads it (the same line reader,
// the same merge of repeats and revisions, deletions and note changes) but
// every event is kept, however many and however old, each in its latest
// version, in time order.  With --follow the output file is written again
// whenever lines appended to the data file change the events.
//
// Exit status: 0 done, 1 the data file or the output could not be used, 2 a
// command-line error.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/calendar.h"
#include "core/iso_time.h"
#include "core/list_replay.h"
#include "core/long_options.h"
#include "export_format.h"
#include "platform/followed_file.h"
#include "platform/replace_file.h"
#include "platform/signals.h"

namespace kestra::kexport {
namespace {

const char kUsage[] =
    "Usage: kexport [OPTION]...\n"
    "Write the events of a list data file as GeoJSON or CSV: every event the file\n"
    "holds, in its latest version (revisions, deletions and notes replayed as the\n"
    "monitor replays them), in time order.\n"
    "\n"
    "  --data FILE          list data file (default kestra.dat)\n"
    "  --format FORMAT      geojson (default) or csv\n"
    "  --since TIME         only events at or after TIME (GMT): YYYY-MM-DD or\n"
    "                       YYYY-MM-DDTHH:MM:SS\n"
    "  --until TIME         only events before TIME (GMT)\n"
    "  --min-magnitude M    only events of magnitude M or more (ground-motion\n"
    "                       points are not filtered by it)\n"
    "  --bbox W,S,E,N       only events inside the box (degrees; W above E\n"
    "                       crosses the 180th meridian)\n"
    "  --kinds LETTERS      only these kinds: E epicentres, C centroids,\n"
    "                       G ground-motion points (default ECG)\n"
    "  --output FILE        write to FILE (replaced whole when complete) instead of\n"
    "                       standard output\n"
    "  --follow             with --output: keep reading the data file as lines are\n"
    "                       appended, and write FILE again after each change; ends\n"
    "                       on an interrupt or a termination signal\n"
    "  --help               show this help and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be used, 2 usage error.\n";

struct Options {
    std::string data = "kestra.dat";
    Format format = Format::kGeoJson;
    Selection selection;
    std::string output;  // empty: standard output
    bool follow = false;
    bool help = false;
};

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (a blank for the T and a final Z
// allowed), GMT, as ms since 1970.
bool parse_time(const std::string& s, int64_t& ms) {
    const std::optional<int64_t> t = read_iso_time_ms(s, kSelectionTimeForm);
    if (t) ms = *t;
    return t.has_value();
}

bool parse_bbox(const std::string& s, std::optional<double> (&box)[4]) {
    double corners[4];
    if (!read_box_corners(s, corners)) return false;
    for (int i = 0; i < 4; ++i) box[i] = corners[i];
    return true;
}

bool parse_kinds(const std::string& s, bool (&kinds)[3]) {
    if (s.empty()) return false;
    bool k[3] = {false, false, false};
    for (char c : s) {
        switch (c) {
            case 'E':
            case 'e':
                k[0] = true;
                break;
            case 'C':
            case 'c':
                k[1] = true;
                break;
            case 'G':
            case 'g':
                k[2] = true;
                break;
            default:
                return false;
        }
    }
    for (int i = 0; i < 3; ++i) kinds[i] = k[i];
    return true;
}

// Returns 0, or 2 with a message on `err`.
int parse_arguments(int argc, char** argv, Options& o, std::ostream& err) {
    LongOptions args(argc, argv, "kexport", err);
    while (args.next()) {
        const std::string& name = args.name();
        std::string value;
        if (name == "--help") {
            if (!args.no_value()) return 2;
            o.help = true;
        } else if (name == "--follow") {
            if (!args.no_value()) return 2;
            o.follow = true;
        } else if (name == "--data") {
            if (!args.take_value(value)) return 2;
            o.data = value;
        } else if (name == "--output") {
            if (!args.take_value(value)) return 2;
            o.output = value == "-" ? std::string() : value;
        } else if (name == "--format") {
            if (!args.take_value(value)) return 2;
            if (value == "geojson") {
                o.format = Format::kGeoJson;
            } else if (value == "csv") {
                o.format = Format::kCsv;
            } else {
                err << "kexport: invalid format '" << value << "' (csv or geojson)\n";
                return 2;
            }
        } else if (name == "--since" || name == "--until") {
            if (!args.take_value(value)) return 2;
            int64_t ms = 0;
            if (!parse_time(value, ms)) {
                err << "kexport: invalid time '" << value
                    << "' (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, GMT)\n";
                return 2;
            }
            (name == "--since" ? o.selection.since_ms : o.selection.until_ms) = ms;
        } else if (name == "--min-magnitude") {
            if (!args.take_value(value)) return 2;
            double m = 0;
            if (!read_option_number(value, m)) {
                err << "kexport: invalid magnitude '" << value << "'\n";
                return 2;
            }
            o.selection.minimum_magnitude = m;
        } else if (name == "--bbox") {
            if (!args.take_value(value)) return 2;
            if (!parse_bbox(value, o.selection.bbox)) {
                err << "kexport: invalid box '" << value
                    << "' (WEST,SOUTH,EAST,NORTH in degrees, south not above north)\n";
                return 2;
            }
        } else if (name == "--kinds") {
            if (!args.take_value(value)) return 2;
            if (!parse_kinds(value, o.selection.kinds)) {
                err << "kexport: invalid kinds '" << value << "' (letters of E, C and G)\n";
                return 2;
            }
        } else {
            args.unrecognized();
            return 2;
        }
    }
    if (o.follow && o.output.empty()) {
        err << "kexport: --follow needs --output FILE (the file is written again at each "
               "change)\n";
        return 2;
    }
    return 0;
}

// --- output ----------------------------------------------------------------

class FileSink final : public TextSink {
  public:
    explicit FileSink(std::FILE* f) : file_(f) {}
    bool write(const std::string& text) override {
        if (text.empty()) return true;
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    }

  private:
    std::FILE* file_;
};

// A pipe or a device under the output's name is written to as it is: it
// cannot be replaced whole, and a file put in its place would break it.
bool writes_in_place(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(name, ec);
    return !ec && fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
}

// Writes the export to standard output, to a pipe or device as it is, or
// to the output file through a replacement, so that the file is always a whole export (the last one
// when a write fails).  False after telling why.
bool write_output(const ListReplay& replay, const Options& o, std::ostream& err) {
    if (o.output.empty()) {
        FileSink sink(stdout);
        if (!write_export(replay, o.selection, o.format, sink) || std::fflush(stdout) != 0) {
            err << "kexport: cannot write to standard output: " << std::strerror(errno) << "\n";
            return false;
        }
        return true;
    }
    if (writes_in_place(o.output)) {
        std::FILE* f = std::fopen(o.output.c_str(), "wb");
        if (!f) {
            err << "kexport: cannot write '" << o.output << "': " << std::strerror(errno) << "\n";
            return false;
        }
        FileSink sink(f);
        bool ok = write_export(replay, o.selection, o.format, sink) && std::fflush(f) == 0;
        int error = errno;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok)
            err << "kexport: cannot write '" << o.output << "': " << std::strerror(error) << "\n";
        return ok;
    }
    ReplacementFile file;
    if (!file.open(o.output)) {
        err << "kexport: cannot write '" << o.output << "': " << std::strerror(errno) << "\n";
        return false;
    }
    FileSink sink(file.file());
    if (!write_export(replay, o.selection, o.format, sink)) {
        const int error = errno;
        file.abandon();
        err << "kexport: cannot write '" << o.output << "': " << std::strerror(error) << "\n";
        return false;
    }
    if (!file.commit()) {
        err << "kexport: cannot write '" << o.output << "': " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

// --- input -----------------------------------------------------------------

// Reads what the file holds beyond what was read into the replay.  False
// after telling of a read error.
bool read_appended(FollowedFile& file, ListReplay& replay, const std::string& name,
                   std::ostream& err) {
    static std::vector<char> block(size_t{1} << 22);
    for (;;) {
        const long n = file.read_more(block.data(), block.size());
        if (n < 0) {
            err << "kexport: cannot read '" << name << "': " << file.error() << "\n";
            return false;
        }
        if (n == 0) return true;
        replay.take_bytes(std::string_view(block.data(), static_cast<size_t>(n)));
    }
}

bool stop_requested() {
    return termination_signal() != 0 || interrupt_key_noted(InterruptKey::ctrl_c);
}

// Waits quietly for the data file to change; writes the output again after
// each change of the events.  Ends on an interrupt or a termination signal.
int follow(FollowedFile& file, ListReplay& replay, const Options& o, std::ostream& err) {
    install_signal_handlers();
    FileChangeWait change;
    change.start(o.data);
    uint64_t written = replay.changes();
    // Without word of a change the file is looked at every so often anyway.
    constexpr int64_t kLookMs = 1000;
    // A burst of appends is written out once, when it has paused this long,
    // or when it has gone on this long without a pause.
    constexpr int64_t kSettleMs = 100;
    constexpr auto kLongestBurst = std::chrono::milliseconds(1000);
    while (!stop_requested()) {
        change.wait(kLookMs);
        if (stop_requested()) break;
        // Once a change came, more of the burst is read before writing.
        const auto burst_end = std::chrono::steady_clock::now() + kLongestBurst;
        do {
            if (file.replaced()) {
                // Rewritten (archiving) or put back under the name: read it
                // again from its start once it is there.
                if (!file.open(o.data)) continue;
                replay.clear();
            }
            if (!read_appended(file, replay, o.data, err)) return 1;
        } while (!stop_requested() && std::chrono::steady_clock::now() < burst_end &&
                 change.wait(kSettleMs));
        if (replay.changes() != written) {
            // A failed write is told and tried again at the next change;
            // the output file keeps the last complete export.
            if (write_output(replay, o, err)) written = replay.changes();
        }
    }
    restore_signal_handlers();
    return 0;
}

int run(int argc, char** argv) {
    Options o;
    if (int status = parse_arguments(argc, argv, o, std::cerr); status != 0) {
        std::cerr << "Try 'kexport --help' for more information.\n";
        return status;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    std::error_code same_error;
    if (!o.output.empty() && std::filesystem::equivalent(o.data, o.output, same_error)) {
        std::cerr << "kexport: the output '" << o.output << "' is the data file itself\n"
                  << "Try 'kexport --help' for more information.\n";
        return 2;
    }
    // An interrupted export leaves no temporary file behind (once its first
    // export is written, a following one notes the signal and ends between
    // two writes instead); a write past the file size limit is told.
    remove_temporary_file_on_signals();
    fail_writes_past_file_size_limit();
    FollowedFile file;
    if (!file.open(o.data)) {
        std::cerr << "kexport: cannot open '" << o.data << "': " << file.error() << "\n";
        return 1;
    }
    ListReplay replay;
    replay.reserve(static_cast<size_t>(file.size() / 100));
    if (!read_appended(file, replay, o.data, std::cerr)) return 1;
    // A line still being written when following is read when its end comes.
    if (!o.follow) replay.finish_input();
    if (!write_output(replay, o, std::cerr)) return 1;
    if (!o.follow) return 0;
    return follow(file, replay, o, std::cerr);
}

}  // namespace
}  // namespace kestra::kexport

int main(int argc, char** argv) {
    return kestra::kexport::run(argc, argv);
}
