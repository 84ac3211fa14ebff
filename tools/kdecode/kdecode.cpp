// kdecode: decodes a recorded pager feed through the monitor's own message
// processing, appends to the list data file what the monitor would, and
// prints one line per message: the decoder's result, what became of the
// message, and the message as received.
//
//   kdecode [--ini FILE] [--data FILE] [--history DAYS] [--min-magnitude M]
//           [--no-checksum] (--lines FILE | --raw FILE | --port COMn[:settings] [--log])
//
// With --port it is the monitor's pipeline without its screen, for a
// logging station: it opens the pager's port as the monitor does, takes
// over what the resident buffer collected, and decodes live messages until
// interrupted (SIGINT or SIGTERM).
//
// Exit status: 0 done, 1 an input or data file or the port could not be
// used, 2 a command-line error.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/long_options.h"
#include "core/quake_list.h"
#include "map/map.h"
#include "map/places.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "pager/raw_log.h"
#include "pager/record.h"
#include "pager/station_db.h"
#include "platform/replace_file.h"
#include "platform/serial_port.h"
#include "platform/signals.h"
#include "ui/config.h"

namespace kestra {
namespace {

const char kUsage[] =
    "Usage: kdecode [OPTION]... (--lines FILE | --raw FILE | --port COMn[:settings])\n"
    "Decode recorded pager messages as the monitor does, append to the list data\n"
    "file what the monitor would, and print one line per message:\n"
    "the decoder's result, what became of the message, and the message.\n"
    "\n"
    "  --ini FILE           configuration file (default KESTRA.INI); its\n"
    "                       [reference] pointfile names the place file\n"
    "  --data FILE          list data file (default kestra.dat); created when missing\n"
    "  --history DAYS       days of history the list keeps (default 7; negative: all)\n"
    "  --min-magnitude M    smallest magnitude the list takes (default 0.0: any)\n"
    "  --no-checksum        do not refuse messages for a wrong check character\n"
    "  --lines FILE         a text file with one message per line\n"
    "  --raw FILE           a raw message log (kestra.msg): <nnn> then nnn bytes\n"
    "  --port COMn[:SET]    live from the pager on COM1 or COM2 (settings as\n"
    "                       9600,E,7,1), after what rxbuffer collected; ends on\n"
    "                       an interrupt\n"
    "  --log                with --port: write the raw message log kestra.msg\n"
    "  --help               show this help and exit\n"
    "\n"
    "Station databases (CI.sdb and the like) are read from kdecode's own folder\n"
    "(the current folder when it is started without a folder in its name).\n"
    "Outcomes: stored, refused, repeat, checksum error, deletion, note, activity,\n"
    "or ignored.  Exit status: 0 done, 1 a file could not be used, 2 usage error.\n";

enum class InputKind { kNone, kLines, kRaw, kPort };

struct Options {
    std::string ini = "KESTRA.INI";
    std::string data = "kestra.dat";
    std::optional<int> history;
    std::optional<double> minimum_magnitude;
    bool no_checksum = false;
    bool help = false;
    InputKind kind = InputKind::kNone;
    std::string input;
    int port_index = 0;                       // --port
    uint8_t settings = kDefaultLineSettings;  // --port COMn:settings
    bool log = false;                         // --log
};

bool parse_int(const std::string& s, int& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

// Returns 0, or 2 with a message on `err`.
int parse_arguments(int argc, char** argv, Options& o, std::ostream& err) {
    LongOptions args(argc, argv, "kdecode", err);
    while (args.next()) {
        const std::string& name = args.name();
        std::string value;
        if (name == "--help") {
            if (!args.no_value()) return 2;
            o.help = true;
        } else if (name == "--no-checksum") {
            if (!args.no_value()) return 2;
            o.no_checksum = true;
        } else if (name == "--ini") {
            if (!args.take_value(value)) return 2;
            o.ini = value;
        } else if (name == "--data") {
            if (!args.take_value(value)) return 2;
            o.data = value;
        } else if (name == "--history") {
            if (!args.take_value(value)) return 2;
            int days = 0;
            if (!parse_int(value, days)) {
                err << "kdecode: invalid number of days '" << value << "'\n";
                return 2;
            }
            o.history = days;
        } else if (name == "--min-magnitude") {
            if (!args.take_value(value)) return 2;
            double m = 0;
            if (!read_option_number(value, m)) {
                err << "kdecode: invalid magnitude '" << value << "'\n";
                return 2;
            }
            o.minimum_magnitude = m;
        } else if (name == "--port") {
            if (!args.take_value(value)) return 2;
            if (o.kind != InputKind::kNone) {
                err << "kdecode: give only one of --lines, --raw and --port\n";
                return 2;
            }
            if (read_port_name(value.c_str(), o.port_index, o.settings) != 0) {
                err << "kdecode: invalid port '" << value
                    << "' (COM1 or COM2, optionally with :settings such as :9600,E,7,1)\n";
                return 2;
            }
            o.kind = InputKind::kPort;
        } else if (name == "--log") {
            if (!args.no_value()) return 2;
            o.log = true;
        } else if (name == "--lines" || name == "--raw") {
            if (!args.take_value(value)) return 2;
            if (o.kind != InputKind::kNone) {
                err << "kdecode: give only one of --lines, --raw and --port\n";
                return 2;
            }
            o.kind = name == "--lines" ? InputKind::kLines : InputKind::kRaw;
            o.input = value;
        } else {
            args.unrecognized();
            return 2;
        }
    }
    if (!o.help && o.kind == InputKind::kNone) {
        err << "kdecode: one of --lines, --raw and --port is required\n";
        return 2;
    }
    if (o.log && o.kind != InputKind::kPort) {
        err << "kdecode: --log goes with --port\n";
        return 2;
    }
    return 0;
}

// The outcomes of one message, as the recording tells them.
class MessageReport final : public PagerObserver {
  public:
    std::string outcomes;
    void recorded(DecodeOutcome what, const QuakeEvent&, int result) override {
        switch (what) {
            case DecodeOutcome::kRecorded:
                add(result >= 0 ? "stored" : result == -2 ? "repeat" : "refused");
                break;
            case DecodeOutcome::kChecksumError:
                add("checksum error");
                break;
            case DecodeOutcome::kDeletion:
                add("deletion");
                break;
            case DecodeOutcome::kNote:
                add("note");
                break;
            case DecodeOutcome::kActivity:
                add("activity");
                break;
        }
    }

  private:
    void add(const char* what) {
        if (!outcomes.empty()) outcomes += ", ";
        outcomes += what;
    }
};

// Appends to the data file that failed: the first is told with the
// system's reason, the count at the end, and the run ends with status 1.
class AppendFailures final : public AppendFailureReport {
  public:
    explicit AppendFailures(std::ostream& err) : err_(err) {}
    void append_failed(const std::string& path, int error) override {
        if (count_++ == 0)
            err_ << "kdecode: cannot append to '" << path << "': " << std::strerror(error) << "\n";
        path_ = path;
    }
    int report(int status) const {
        if (count_ == 0) return status;
        err_ << "kdecode: " << count_ << (count_ == 1 ? " line" : " lines")
             << " could not be appended to '" << path_ << "'\n";
        return 1;
    }

  private:
    std::ostream& err_;
    long count_ = 0;
    std::string path_;
};

// The message being processed live: the framing hands it over on its way
// to the processing, the recording reports what became of it.
struct LiveMessage {
    std::string text;
    bool pending = false;
};

// What kdecode decodes into: its own configuration, map (the reference
// places, in the configuration's distance unit), quake list, data file and
// decoder state, the monitor's rules on each.
struct Decoding {
    explicit Decoding(std::ostream& err) : failures(err) {}
    ConfigState config;
    MapContext map;
    QuakeList list;
    DataFile data;
    DecoderState decoder;
    ReferencePlaces places{map};
    MessageReport report;
    AppendFailures failures;
    LiveMessage live;
    std::ostream* out = &std::cout;

    ProgramDecoding targets() { return {&decoder, &list, &data, &places, &report}; }
};

std::string escaped(const char* text, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\r':
                s += "\\r";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\t':
                s += "\\t";
                break;
            case '\\':
                s += "\\\\";
                break;
            default:
                if (c < 32 || c >= 127) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    s += hex;
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    return s;
}

// One collected message through the monitor's processing, and its line;
// `line_ended` as the framing tells it (a piece cut from a longer line has
// no line end).
void decode_piece(Decoding& d, const char* bytes, size_t n, bool line_ended, std::ostream& out) {
    char buffer[kMessageBufferSize];
    std::memcpy(buffer, bytes, n);
    buffer[n] = '\0';
    d.report.outcomes.clear();
    const int16_t result = process_message(buffer, static_cast<int>(n), line_ended);
    if (d.report.outcomes.empty()) d.report.outcomes = "ignored";
    out << result << '\t' << d.report.outcomes << '\t' << escaped(bytes, n) << '\n';
}

// A line of a message file (its line feed not part of it, so the line
// ends with the text), or a record of a raw log (holding its own line
// characters).  A text longer than the monitor's message buffer is cut as
// the live framing cuts it: the rest is the next message.
void decode_message(Decoding& d, const char* bytes, size_t n, bool raw, std::ostream& out) {
    const size_t room = static_cast<size_t>(kMessageMaxLength);
    const auto piece = [&](size_t length, bool last) {
        const bool ended = raw ? message_has_line_end(bytes, static_cast<int>(length)) : last;
        decode_piece(d, bytes, length, ended, out);
    };
    while (n > room) {
        piece(room, false);
        bytes += room;
        n -= room;
    }
    piece(n, true);
}

// A failed read of the input, with the file's name and the system's reason.
int read_failed(std::FILE* in, const std::string& name, std::ostream& err) {
    if (!std::ferror(in)) return 0;
    err << "kdecode: cannot read '" << name << "': " << std::strerror(errno) << "\n";
    return 1;
}

// A text file, one message per line (the line feed is not part of it).
int decode_lines(Decoding& d, std::FILE* in, const std::string& name, std::ostream& out,
                 std::ostream& err) {
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') {
            decode_message(d, line.data(), line.size(), false, out);
            line.clear();
            any = false;
        } else {
            line += static_cast<char>(c);
        }
    }
    if (read_failed(in, name, err)) return 1;
    if (any) decode_message(d, line.data(), line.size(), false, out);
    return 0;
}

// A raw message log: records of "<nnn>" and nnn bytes, one after another.
// A stretch that holds no whole record (a record cut short by a full disk
// or a kill) is told and skipped, and the records after it are read; the
// run then ends with status 1.
int decode_raw(Decoding& d, std::FILE* in, const std::string& name, std::ostream& out,
               std::ostream& err) {
    std::string log;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) log.append(block, n);
    if (read_failed(in, name, err)) return 1;
    const RawLogRecords records = read_raw_log(log);
    size_t gap = 0;
    for (size_t i = 0; i < records.messages.size(); ++i) {
        for (; gap < records.gaps.size() && records.gaps[gap].at < records.offsets[i]; ++gap)
            err << "kdecode: " << name << ": " << raw_log_gap_text(records.gaps[gap], log.size())
                << "\n";
        const std::string& message = records.messages[i];
        decode_message(d, message.data(), message.size(), true, out);
    }
    for (; gap < records.gaps.size(); ++gap)
        err << "kdecode: " << name << ": " << raw_log_gap_text(records.gaps[gap], log.size())
            << "\n";
    return records.gaps.empty() ? 0 : 1;
}

// The list data file, created with its header when it does not exist.
bool use_data_file(DataFile& data, const std::string& name, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
        if (!append_to_list_file(name, "")) {
            err << "kdecode: cannot create '" << name << "': " << std::strerror(errno) << "\n";
            return false;
        }
    }
    if (!data.set_data_file_name(name)) {
        err << "kdecode: cannot write '" << name << "': " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

// --- live mode on the pager's port -----------------------------------------

void print_live(Decoding& d, const std::string& result) {
    LiveMessage& live = d.live;
    if (!live.pending) return;
    if (d.report.outcomes.empty()) d.report.outcomes = "ignored";
    *d.out << result << '\t' << d.report.outcomes << '\t'
           << escaped(live.text.data(), live.text.size()) << '\n'
           << std::flush;
    live = LiveMessage{};
    d.report.outcomes.clear();
}

void live_collected(void* user, const char* text, size_t n) {
    Decoding& d = *static_cast<Decoding*>(user);
    // A message drained from the resident buffer has no result of its own.
    print_live(d, "-");
    log_raw_message(text, static_cast<int>(n));
    d.live.text.assign(text, n);
    d.live.pending = true;
}

// The load's progress: only a file that cannot be opened is told.
class WarningsOnly final : public LoadProgress {
  public:
    void show_start(std::string_view) override {}
    void show_count(long) override {}
    void show_warning(std::string_view text) override { std::cerr << text; }
};

int decode_live(Decoding& d, const Options& o, std::ostream& out, std::ostream& err) {
    set_port_index(o.port_index);
    set_line_settings(o.settings);
    set_raw_log(o.log);
    const std::string name = "COM" + std::to_string(o.port_index + 1);
    if (port_open(o.port_index) == 0) {
        err << "kdecode: cannot open " << name << " (" << serial_device_path(o.port_index) << ")\n";
        return 1;
    }
    port_set_line(o.settings);
    mark_pager_active();

    d.out = &out;
    FramingHooks framing;
    framing.user = &d;
    framing.log_raw = &live_collected;
    set_framing_hooks(framing);
    // An interrupt or a termination request ends the listening (the
    // platform's handlers only note them).
    install_signal_handlers(false);

    take_over_resident_buffer();
    print_live(d, "-");
    err << "kdecode: listening on " << name << " (" << serial_device_path(o.port_index)
        << "); interrupt to end\n";
    while (!end_asked()) {
        if (!port_wait(200)) continue;
        int16_t result = poll_pager(1);
        print_live(d, std::to_string(result));
    }
    clear_framing_hooks();
    port_close();
    restore_signal_handlers();
    err << "kdecode: interrupted\n";
    return 0;
}

int run(int argc, char** argv) {
    Options o;
    if (int status = parse_arguments(argc, argv, o, std::cerr); status != 0) {
        std::cerr << "Try 'kdecode --help' for more information.\n";
        return status;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }

    Decoding d(std::cerr);
    // Station databases are found beside the program, as the monitor finds
    // them beside its own.
    if (argc > 0 && argv[0]) d.decoder.stations.set_program_directory(argv[0]);

    // The configuration's progress goes where the decoded lines do not.
    d.config.file_name = o.ini;
    read_configuration(d.config, d.map, nullptr, std::cerr, std::cerr);
    if (o.history) d.list.set_history_length(*o.history);
    if (o.minimum_magnitude) d.list.set_minimum_magnitude(*o.minimum_magnitude);
    set_checksum_test(!o.no_checksum);
    if (!use_data_file(d.data, o.data, std::cerr)) return 1;

    std::FILE* in = o.kind == InputKind::kPort ? nullptr : std::fopen(o.input.c_str(), "rb");
    if (!in && o.kind != InputKind::kPort) {
        std::cerr << "kdecode: cannot open '" << o.input << "': " << std::strerror(errno) << "\n";
        return 1;
    }

    // Loading the data file is the monitor's load, its progress on the
    // error output.
    WarningsOnly progress;
    d.data.set_load_progress(&progress);
    const int loaded = load_quake_list(d.list, d.data);
    if (loaded < 0) {
        std::cerr << "kdecode: not enough memory for the quake list\n";
        if (in) std::fclose(in);
        return 1;
    }
    std::cerr << "kdecode: " << loaded << " quakes in the list from '" << o.data << "'\n";

    d.data.set_failure_report(&d.failures);
    set_program_decoding(d.targets());
    int status = 0;
    if (o.kind == InputKind::kPort) {
        status = decode_live(d, o, std::cout, std::cerr);
    } else {
        status = o.kind == InputKind::kLines ? decode_lines(d, in, o.input, std::cout, std::cerr)
                                             : decode_raw(d, in, o.input, std::cout, std::cerr);
        std::fclose(in);
        std::cout.flush();
    }
    set_program_decoding(ProgramDecoding{});
    return d.failures.report(status);
}

}  // namespace
}  // namespace kestra

int main(int argc, char** argv) {
    kestra::fail_writes_past_file_size_limit();
    return kestra::run(argc, argv);
}
