#include "tools/kfeed/kfeed.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "map/map.h"
#include "map/view.h"
#include "pager/link.h"
#include "platform/followed_file.h"
#include "platform/idle.h"
#include "platform/line_writer.h"
#include "platform/read_only_file.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "tools/kfeed/feed_fetch.h"
#include "tools/kfeed/feed_parser.h"
#include "tools/kfeed/feed_state.h"
#include "ui/config.h"

namespace kestra {

namespace {

const char kUsage[] =
    "Usage: kfeed (--url URL [--interval S] [--timeout S] | --file FILE [--follow])\n"
    "             [--pty | --device PATH | --port COMn[:settings] | --lines FILE]\n"
    "             [--settings S] [--baud N] [--state FILE] [--ini FILE]\n"
    "             [--bbox W,S,E,N]\n"
    "             [--min-magnitude M] [--not-before TIME] [--once] [--days D]\n"
    "             [--activity]\n"
    "Turn a public earthquake feed (GeoJSON or QuakeML 1.2) into the broadcast's\n"
    "messages and write them to the monitor's pager line.\n"
    "\n"
    "  --url URL            poll this feed (HTTP or HTTPS)\n"
    "  --interval S         seconds between polls (default 60)\n"
    "  --timeout S          give up on a poll after S seconds (default 30)\n"
    "  --file FILE          read this feed file once\n"
    "  --follow             with --file: read it again whenever it changes\n"
    "  --pty                create a pseudo-terminal and name it (the monitor's /COMn\n"
    "                       with KESTRA_COMn set to that name)\n"
    "  --device PATH        a serial device\n"
    "  --port COMn[:SET]    COM1 or COM2 (KESTRA_COM1, KESTRA_COM2), settings as\n"
    "                       9600,E,7,1\n"
    "  --settings S         line settings of --pty or --device (default 1200,N,8,1)\n"
    "  --baud N             the line's rate in baud (50 to 4000000), for a rate the\n"
    "                       settings do not name (115200)\n"
    "  --lines FILE         append the messages to FILE, one a line (\"-\": standard\n"
    "                       output, also without any line option)\n"
    "  --state FILE         what was sent (default kfeed.state)\n"
    "  --ini FILE           the monitor's configuration (default KESTRA.INI): its\n"
    "                       view is the default box\n"
    "  --bbox W,S,E,N       send new events inside this box only (degrees; a west\n"
    "                       above the east crosses the 180 degree meridian)\n"
    "  --min-magnitude M    send new events of magnitude M or more only\n"
    "  --not-before TIME    send new events of that time (YYYY-MM-DDTHH:MM:SSZ) or\n"
    "                       later only\n"
    "  --once               with --url: poll once and end (status 1 when the poll\n"
    "                       failed)\n"
    "  --days D             {start} in the URL becomes the time D days before each\n"
    "                       poll (an FDSN query's starttime={start})\n"
    "  --activity           after every poll that reached the feed, send a pager\n"
    "                       activity page, so that the monitor's silence warning\n"
    "                       (/PL) tells of a feed that is down\n"
    "  --help               show this help and exit\n"
    "\n"
    "Exit status: 0 done (or ended by a signal), 1 a file, the line or the state\n"
    "could not be used, 2 usage error.\n";

bool read_count(const char* text, int64_t low, int64_t high, int64_t& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool stop_asked() {
    return termination_signal() != 0 || interrupt_key_noted(InterruptKey::ctrl_c);
}

// Waits up to `ms`, waking early when a stop is asked for.  The wait
// blocks in the idle wait, a quarter of a second at a time, so that a
// signal is seen soon.
void wait_for(int64_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_asked()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return;
        idle_wait(std::min<int64_t>(left, 250));
    }
}

std::string read_whole(std::FILE* f, bool& failed) {
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    failed = std::ferror(f) != 0;
    return text;
}

// The file's size and time of last change, to see that it changed.
struct FileMark {
    bool exists = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    bool operator==(const FileMark&) const = default;
};

FileMark mark_of(const std::string& path) {
    FileMark m;
    std::error_code ec;
    m.size = std::filesystem::file_size(path, ec);
    if (ec) return m;
    m.time = std::filesystem::last_write_time(path, ec);
    if (ec) return m;
    m.exists = true;
    return m;
}

// Where the messages go.
class Output {
  public:
    ~Output() {
        if (file_ && file_ != stdout) std::fclose(file_);
    }
    bool open(const KfeedOptions& o, std::string& error) {
        SerialLine line = serial_line_from_settings(o.settings);
        if (o.baud) line.baud = o.baud;
        if (o.create_pty) {
            // Not held open here: messages go out only while a reader (the
            // monitor, or rxbuffer while it is not running) has the line.
            if (!line_.open_pty(line, name_, error, false)) return false;
            std::printf("kfeed: pager on %s\n", name_.c_str());
            std::fflush(stdout);
            return true;
        }
        if (!o.device.empty()) return line_.open_device(o.device, line, error);
        if (o.lines.empty() || o.lines == "-") {
            file_ = stdout;
            name_ = "standard output";
            return true;
        }
        file_ = std::fopen(o.lines.c_str(), "ab");
        name_ = o.lines;
        if (!file_) {
            error = o.lines + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool send(const std::string& message, std::string& error) {
        // A reader of the pseudo-terminal that leaves takes with it what it
        // has not read, and so does this program's end: a message counts as
        // sent only once the reader has taken it, and one it has not goes
        // out again, whole, to the next reader (one it took twice is a
        // repeat to the monitor).
        while (line_.is_pty()) {
            if (!line_.reader_present()) {
                std::fprintf(stderr, "kfeed: waiting for a reader of %s\n", name_.c_str());
                while (!line_.reader_present() && !stop_asked()) wait_for(250);
                if (stop_asked()) return true;
            }
            const auto stop_or_gone = [&] { return stop_asked() || !line_.reader_present(); };
            if (!line_.write_paced(message + "\r\n", stop_or_gone, error)) return false;
            if (stop_asked()) return true;
            // A busy reader may take nothing for a long time: that is
            // waited out, however long.  Where what waits cannot be told,
            // what was written counts as taken.
            int left = 0;
            while (!stop_or_gone() && !line_.wait_until_taken(stop_or_gone, 60000, &left) &&
                   left >= 0) {
            }
            if (stop_asked() || line_.reader_present()) return true;
        }
        if (line_.is_open()) {
            if (!line_.write_paced(message + "\r\n", stop_asked, error)) return false;
            return true;
        }
        if (std::fputs((message + "\n").c_str(), file_) < 0) {
            error = name_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool flush(std::string& error) {
        if (file_ && std::fflush(file_) != 0) {
            error = name_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // What is still on a pseudo-terminal goes with it when it closes: at
    // the end of a run it is given to the reader first.
    void close(bool finish) {
        int left = 0;
        if (finish && !line_.wait_until_taken(stop_asked, 60000, &left) && left > 0 &&
            !stop_asked())
            std::fprintf(stderr,
                         "kfeed: the reader of %s took nothing for a minute: %d characters "
                         "still on the line are lost with it\n",
                         name_.c_str(), left);
        line_.close();
    }

  private:
    LineWriter line_;
    std::FILE* file_ = nullptr;
    std::string name_;
};

int64_t now_s() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the state says apart from when each event was last seen.
std::string state_signature(const FeedState& state) {
    std::string s;
    for (const auto& [id, e] : state.events)
        s += id + '\t' + e.event_id + e.version + (e.deleted ? 'D' : 'S') +
             (e.updated_ms ? std::to_string(*e.updated_ms) : std::string("-")) + e.fingerprint +
             '\n';
    return s;
}

// Entries not seen in the feed for this long are forgotten.
constexpr int64_t kForgetDays = 30;

}  // namespace

std::string url_with_start(const std::string& url, int64_t start_s) {
    const std::time_t t = static_cast<std::time_t>(start_s);
    std::tm g{};
    char text[32] = "";
    if (gmtime_r(&t, &g)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &g);
    std::string out = url;
    const std::string key = "{start}";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at))
        out.replace(at, key.size(), text), at += std::strlen(text);
    return out;
}

bool parse_kfeed_arguments(int argc, const char* const* argv, KfeedOptions& o, std::string& error) {
    int targets = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string inline_value;
        bool has_inline = false;
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                inline_value = a.substr(eq + 1);
                a = a.substr(0, eq);
                has_inline = true;
            }
        }
        auto value = [&]() -> const char* {
            if (has_inline) return inline_value.c_str();
            return i + 1 < argc ? argv[++i] : nullptr;
        };
        if (a == "--help") {
            o.help = true;
        } else if (a == "--url") {
            const char* v = value();
            if (!v || !*v) return error = "--url: needs a URL", false;
            o.url = v;
        } else if (a == "--file") {
            const char* v = value();
            if (!v || !*v) return error = "--file: needs a file", false;
            o.file = v;
        } else if (a == "--follow") {
            o.follow = true;
        } else if (a == "--interval") {
            if (!read_count(value(), 1, 86400, o.interval_s))
                return error = "--interval: a whole number of seconds, 1 to 86400", false;
        } else if (a == "--timeout") {
            if (!read_count(value(), 1, 3600, o.timeout_s))
                return error = "--timeout: a whole number of seconds, 1 to 3600", false;
        } else if (a == "--pty") {
            o.create_pty = true;
            ++targets;
        } else if (a == "--device") {
            const char* v = value();
            if (!v || !*v) return error = "--device: needs a path", false;
            o.device = v;
            ++targets;
        } else if (a == "--port") {
            const char* v = value();
            int index = 0;
            const int bad = read_port_name(v, index, o.settings);
            if (bad == 1) return error = "--port: COM1 or COM2, optionally with :settings", false;
            if (bad == 2)
                return error = std::string("--port: bad settings \"") + (v + 5) + "\"", false;
            o.device = serial_device_path(index);
            ++targets;
        } else if (a == "--settings") {
            const char* v = value();
            if (!v || read_port_settings(v, o.settings) != 0)
                return error = "--settings: bad settings (as 9600,E,7,1)", false;
        } else if (a == "--baud") {
            int64_t n = 0;
            if (!read_count(value(), 50, 4000000, n))
                return error = "--baud: a rate from 50 to 4000000", false;
            o.baud = static_cast<int32_t>(n);
        } else if (a == "--lines") {
            const char* v = value();
            if (!v || !*v) return error = "--lines: needs a file (\"-\": standard output)", false;
            o.lines = v;
            ++targets;
        } else if (a == "--state") {
            const char* v = value();
            if (!v || !*v) return error = "--state: needs a file", false;
            o.state = v;
        } else if (a == "--ini") {
            const char* v = value();
            if (!v || !*v) return error = "--ini: needs a file", false;
            o.ini = v;
            o.ini_given = true;
        } else if (a == "--bbox") {
            const char* v = value();
            GeoBox box;
            if (!v || !read_geo_box(v, box))
                return error =
                           "--bbox: WEST,SOUTH,EAST,NORTH in degrees (south below north, "
                           "longitudes -180 to 180, latitudes -90 to 90)",
                       false;
            o.box = box;
        } else if (a == "--min-magnitude") {
            const char* v = value();
            char* end = nullptr;
            const double m = v ? std::strtod(v, &end) : 0.0;
            if (!v || !*v || *end != '\0' || !std::isfinite(m) || m < -10 || m > 10)
                return error = "--min-magnitude: a magnitude from -10 to 10", false;
            o.min_magnitude = m;
        } else if (a == "--not-before") {
            const char* v = value();
            const std::optional<int64_t> t = v ? read_iso_time_ms(v) : std::nullopt;
            if (!t) return error = "--not-before: a time as 2026-12-31T08:00:00Z", false;
            o.not_before_ms = t;
        } else if (a == "--once") {
            o.once = true;
        } else if (a == "--days") {
            int64_t d = 0;
            if (!read_count(value(), 1, 36500, d))
                return error = "--days: a whole number of days, 1 to 36500", false;
            o.days = d;
        } else if (a == "--activity") {
            o.activity = true;
        } else {
            return error = a + ": unknown option", false;
        }
    }
    if (o.help) return true;
    if (o.url.empty() == o.file.empty())
        return error = "give exactly one of --url and --file", false;
    if (o.follow && o.file.empty()) return error = "--follow goes with --file", false;
    if (o.once && o.url.empty()) return error = "--once goes with --url", false;
    const bool has_start = o.url.find("{start}") != std::string::npos;
    if (o.days && !has_start) return error = "--days goes with a URL that holds {start}", false;
    if (has_start && !o.days) return error = "the URL holds {start}: give --days", false;
    if (targets > 1)
        return error = "give at most one of --pty, --device, --port and --lines", false;
    if ((o.create_pty || !o.device.empty()) && (o.settings & 0x03) < 2)
        return error = "the messages need a line of 7 or 8 data bits", false;
    return true;
}

bool configured_view_box(const std::string& ini, GeoBox& box) {
    ConfigState config;
    config.file_name = ini;
    MapContext map;
    std::ostringstream screen, errors;
    read_configuration(config, map, nullptr, screen, errors);
    const MapViewSettings& s = map.view_settings;
    const TextMetrics t = metrics_for(640, 480);
    const MapRect r = map_rect_for(t.columns, t.rows, t.cell_width, t.cell_height, true);
    MapView v;
    v.pixel_aspect = static_cast<double>(t.width) / t.height * s.aspect_factor;
    if (!set_view(v, r, s.configured_top, s.configured_bottom, s.configured_central_meridian))
        return false;
    box.south = std::max(-90.0, std::min(v.top, v.bottom));
    box.north = std::min(90.0, std::max(v.top, v.bottom));
    if (v.east - v.west >= 360.0) {
        box.west = -180;
        box.east = 180;
    } else {
        box.west = v.west;
        box.east = v.east;
        while (box.west < -180.0) box.west += 360.0, box.east += 360.0;
        while (box.west > 180.0) box.west -= 360.0, box.east -= 360.0;
    }
    return true;
}

int kfeed_main(int argc, const char* const* argv) {
    KfeedOptions o;
    std::string error;
    if (!parse_kfeed_arguments(argc, argv, o, error)) {
        std::fprintf(stderr, "kfeed: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    FeedFilters filters;
    filters.min_magnitude = o.min_magnitude;
    filters.not_before_ms = o.not_before_ms;
    if (o.box) {
        filters.box = o.box;
    } else {
        if (o.ini_given && !std::filesystem::exists(o.ini)) {
            std::fprintf(stderr, "kfeed: %s: no such configuration file\n", o.ini.c_str());
            return 2;
        }
        GeoBox box;
        if (!configured_view_box(o.ini, box)) {
            std::fprintf(stderr,
                         "kfeed: the map view of %s is not valid: give the box with --bbox\n",
                         o.ini.c_str());
            return 2;
        }
        filters.box = box;
        std::fprintf(stderr, "kfeed: new events inside %.4f,%.4f,%.4f,%.4f (the view of %s%s)\n",
                     box.west, box.south, box.east > 180 ? box.east - 360 : box.east, box.north,
                     o.ini.c_str(),
                     std::filesystem::exists(o.ini) ? "" : ", which is missing: the built-in view");
    }

    FeedState state;
    if (!load_feed_state(o.state, state, error)) {
        std::fprintf(stderr,
                     "kfeed: %s: %s; kfeed stops rather than send every event again: move the "
                     "file away to start afresh\n",
                     o.state.c_str(), error.c_str());
        return 1;
    }

    install_signal_handlers();
    Output out;
    if (!out.open(o, error)) {
        std::fprintf(stderr, "kfeed: %s\n", error.c_str());
        restore_signal_handlers();
        return 1;
    }
    const bool seven_bits =
        (o.create_pty || !o.device.empty()) && serial_line_from_settings(o.settings).data_bits == 7;
    Feeder feeder(state, filters, seven_bits);
    FeedFetcher fetcher;
    const std::string source = o.url.empty() ? o.file : o.url;
    FileMark last_mark;
    // Woken by a change of the followed file (where the system tells of
    // changes; a look once a second in any case).
    FileChangeWait change;
    if (o.follow) change.start(o.file);
    int status = 0;
    std::string saved_signature = state_signature(state);
    int64_t saved_at = now_s();
    // The last write of the state failed: what was sent since its last
    // good write would be sent again after a restart.
    bool state_unsaved = false;
    int64_t saved_ms = steady_ms();
    bool output_failed = false;
    // The state as it is now, by replace-and-rename; what went to a file of
    // messages is flushed first, so the state never holds a message that
    // the file lacks.
    const auto save_state = [&] {
        saved_ms = steady_ms();
        if (output_failed) return false;
        if (!out.flush(error)) {
            std::fprintf(stderr, "kfeed: %s\n", error.c_str());
            output_failed = true;
            status = 1;
            return false;
        }
        state_unsaved = !save_feed_state(o.state, state, error);
        if (state_unsaved) {
            std::fprintf(stderr,
                         "kfeed: %s: cannot be written: %s; what was sent now will be sent again "
                         "after a restart\n",
                         o.state.c_str(), error.c_str());
            return true;
        }
        saved_signature = state_signature(state);
        saved_at = now_s();
        return true;
    };

    while (!stop_asked()) {
        // One reading of the feed.
        std::string text;
        bool have_text = false;
        bool reached = false;     // the feed answered (also "not modified")
        bool no_content = false;  // an FDSN service's answer when nothing matches
        if (!o.url.empty()) {
            const std::string url =
                o.days ? url_with_start(o.url, now_s() - *o.days * 86400) : o.url;
            FetchResult f = fetcher.fetch(url, static_cast<long>(o.timeout_s), stop_asked);
            if (stop_asked()) break;
            reached = f.ok || f.not_modified;
            if (f.ok) {
                text = std::move(f.body);
                no_content = f.no_content;
                have_text = true;
            } else if (!f.not_modified) {
                if (o.once) {
                    std::fprintf(stderr, "kfeed: %s: %s\n", o.url.c_str(), f.error.c_str());
                    status = 1;
                    break;
                }
                std::fprintf(stderr, "kfeed: %s: %s; next poll in %lld s\n", o.url.c_str(),
                             f.error.c_str(), static_cast<long long>(o.interval_s));
            }
        } else {
            last_mark = mark_of(o.file);
            std::FILE* f = open_regular_file(o.file);
            if (!f) {
                std::fprintf(stderr, "kfeed: %s: cannot be read (missing, or not a regular file)\n",
                             o.file.c_str());
                if (!o.follow) {
                    status = 1;
                    break;
                }
            } else {
                bool failed = false;
                text = read_whole(f, failed);
                std::fclose(f);
                if (failed) {
                    std::fprintf(stderr, "kfeed: %s: read error\n", o.file.c_str());
                    if (!o.follow) {
                        status = 1;
                        break;
                    }
                } else {
                    have_text = true;
                }
            }
        }
        if (have_text) {
            FeedParseResult feed;
            if (no_content)
                feed.ok = true;  // a feed without events
            else
                feed = parse_feed(text);
            if (!feed.ok) {
                reached = false;
                if (o.url.empty() || o.once)
                    std::fprintf(stderr, "kfeed: %s: not a feed: %s\n", source.c_str(),
                                 feed.error.c_str());
                else
                    std::fprintf(stderr, "kfeed: %s: not a feed: %s; next poll in %lld s\n",
                                 source.c_str(), feed.error.c_str(),
                                 static_cast<long long>(o.interval_s));
                if ((o.file.size() && !o.follow) || o.once) {
                    status = 1;
                    break;
                }
            } else {
                PollReport report;
                const int64_t now = now_s();
                const std::vector<FeedDispatch> dispatches =
                    feeder.dispatches(feed.events, now, report);
                for (const std::string& n : report.notes)
                    std::fprintf(stderr, "kfeed: %s\n", n.c_str());
                bool sent_all = true;
                for (const FeedDispatch& d : dispatches) {
                    bool whole = true;
                    for (const std::string& m : d.messages) {
                        if (stop_asked()) {
                            whole = false;
                            break;
                        }
                        if (!out.send(m, error)) {
                            std::fprintf(stderr, "kfeed: %s\n", error.c_str());
                            whole = false;
                            status = 1;
                            break;
                        }
                        // A stop asked for while it went out may have cut it
                        // short: it is not kept as sent.
                        if (stop_asked()) {
                            whole = false;
                            break;
                        }
                    }
                    if (!whole) {
                        sent_all = false;
                        break;
                    }
                    record_sent(state, d);
                    // What went out is on record within a second, so that a
                    // crash sends again at most the last second's messages.
                    if (steady_ms() - saved_ms >= 1000 && !save_state()) {
                        sent_all = false;
                        break;
                    }
                }
                if (sent_all) {
                    if (report.new_events || report.revised || report.deleted)
                        std::fprintf(stderr,
                                     "kfeed: %s: %d new, %d revised, %d deleted, %d not in the "
                                     "filters\n",
                                     source.c_str(), report.new_events, report.revised,
                                     report.deleted, report.filtered);
                    const std::string outside =
                        outside_summary(report, o.box ? "the box" : "the view");
                    if (!outside.empty())
                        std::fprintf(stderr, "kfeed: %s: %s\n", source.c_str(), outside.c_str());
                    forget_old_events(state, now, kForgetDays);
                }
                // Written when anything but the times last seen changed, and
                // once an hour for those; also after a run cut short, with
                // what had gone out by then.
                if (state_signature(state) != saved_signature ||
                    (sent_all && now - saved_at >= 3600))
                    save_state();
                // A failed line ends kfeed; what was not sent stays unsent
                // in the state file.
                if (status != 0) break;
            }
        }
        // A sign of life for the monitor's silence warning: the feed is up,
        // whether or not it held anything new.
        if (reached && o.activity && !stop_asked()) {
            if (!out.send(kActivityPage, error) || !out.flush(error)) {
                std::fprintf(stderr, "kfeed: %s\n", error.c_str());
                status = 1;
                break;
            }
        }
        if (o.once) break;
        if (!o.file.empty() && !o.follow) break;
        // Until the next poll, or until the file changes.
        if (!o.url.empty()) {
            wait_for(o.interval_s * 1000);
        } else {
            while (!stop_asked() && mark_of(o.file) == last_mark) change.wait(1000);
        }
    }
    out.close(status == 0 && !stop_asked());
    restore_signal_handlers();
    return status == 0 && state_unsaved ? 1 : status;
}

}  // namespace kestra
