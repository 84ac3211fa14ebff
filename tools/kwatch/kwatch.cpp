#include "tools/kwatch/kwatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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

#include "core/list_replay.h"
#include "core/long_options.h"
#include "core/quake_list.h"
#include "platform/processes.h"
#include "platform/resident_socket.h"
#include "platform/signals.h"
#include "platform/user_dirs.h"
#include "tools/kfeed/kfeed.h"
#include "tools/kwatch/feeds.h"
#include "tools/kwatch/kits.h"
#include "ui/settings_file.h"

namespace kestra {

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: kwatch [--kit DIR|NAME | --region W/E/S/N] [--feed NAME|URL]\n"
    "              [--interval S] [--min-magnitude M] [--history DAYS]\n"
    "              [-- MONITOR OPTIONS]\n"
    "       kwatch --feeds | --help\n"
    "Watch today's earthquakes: the monitor's map with a public feed's quakes of\n"
    "the last days at once, then every new one as the feed tells of it.  kwatch\n"
    "runs kfeed on a pseudo-terminal, rxbuffer on that line and the monitor on\n"
    "it, and ends them all when the monitor quits or kwatch is interrupted,\n"
    "terminated or hung up.\n"
    "\n"
    "  --kit DIR|NAME     the map kit: a folder holding KESTRA.INI, or a kit's\n"
    "                     name (default: world, else demo)\n"
    "  --region W/E/S/N   a kit of this region (degrees), made on first use with\n"
    "                     kestra-kit and kept\n"
    "  --feed NAME|URL    a named feed (kwatch --feeds lists them) or a feed's URL\n"
    "                     (default: one chosen for the kit's region)\n"
    "  --interval S       seconds between polls (default 60)\n"
    "  --min-magnitude M  only quakes of magnitude M or more\n"
    "  --history DAYS     fill the list with the last DAYS days of the feed\n"
    "                     (default 7, or the monitor's kept history; also its /H)\n"
    "  --feeds            list the named feeds and exit\n"
    "  --help             show this help and exit\n"
    "  -- OPTIONS         the monitor's own options (/A6.5, /NOA, /MSG ...); kwatch\n"
    "                     gives /A5.0 and /PL1 unless they are given (or the\n"
    "                     alarm is kept in the monitor's settings)\n"
    "\n"
    "Each kit's working files (kestra.dat, kfeed.state, kestra.msg) are in\n"
    "$XDG_DATA_HOME/kestra/KIT/ (default ~/.local/share/kestra/KIT/); kits made\n"
    "with --region in $XDG_DATA_HOME/kestra/kits/.\n"
    "Exit status: 0 the monitor quit, or kwatch was interrupted, terminated or\n"
    "hung up; 1 a part could not start or ended by itself (told in one line), or\n"
    "a kit or the working folder could not be used; 2 usage error.\n";

// The pager line between kfeed and the monitor.
const char kLineSettings[] = "9600,N,8,1";
const char kMonitorPort[] = "/COM1:9600";
const char kResidentPort[] = "COM1:9600";

constexpr int kPartEndWaitMs = 5000;  // SIGTERM, then this long, then SIGKILL
constexpr int kStartWaitMs = 10000;   // for kfeed's line and rxbuffer's start
// After kfeed has ended, the monitor takes what is still on the line: the
// framing ends a message at its line end, or after 500 ms of silence.
constexpr int kSettleMs = 1000;

bool stop_asked() {
    return termination_signal() != 0 || interrupt_key_noted(InterruptKey::ctrl_c);
}

int64_t calendar_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string iso_time(int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    std::tm g{};
    char text[32] = "";
    if (gmtime_r(&t, &g)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &g);
    return text;
}

bool read_whole_number(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool executable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The folder of the build tree kwatch runs from (its CMakeCache.txt two
// folders up), or empty when it is installed.
fs::path build_tree() {
    const fs::path dir = program_dir();
    if (dir.empty()) return {};
    const fs::path root = dir.parent_path().parent_path();
    std::error_code ec;
    return fs::exists(root / "CMakeCache.txt", ec) ? root : fs::path();
}

// A program beside kwatch (installed), else at its place in the build tree.
std::string find_program(const std::string& name, const std::string& in_build_tree) {
    const fs::path beside = fs::path(program_dir()) / name;
    if (executable(beside)) return beside.string();
    const fs::path tree = build_tree();
    if (!tree.empty() && executable(tree / in_build_tree)) return (tree / in_build_tree).string();
    return {};
}

// The region-kit script: kestra-kit beside kwatch, else the source tree's.
std::string find_kit_maker() {
    const fs::path beside = fs::path(program_dir()) / "kestra-kit";
    if (executable(beside)) return beside.string();
    const fs::path script = fs::path(program_data_dir()) / "scripts" / "make-region-kit.sh";
    std::error_code ec;
    return fs::is_regular_file(script, ec) ? script.string() : std::string();
}

bool equal_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

bool starts_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    return a.size() >= n && equal_ignoring_case(a.substr(0, n), b);
}

// --- the parts --------------------------------------------------------------

// One program of the chain.
struct Part {
    std::string name;
    Child child;
    bool ended = false;
    bool asked_to_end = false;
    int status = 0;
    std::string pending;  // what it wrote that is not a whole line yet

    bool running() const { return child.pid > 0 && !ended; }
};

bool has_ended(Part& p) {
    if (p.child.pid > 0 && !p.ended && child_ended(p.child.pid, p.status)) p.ended = true;
    return p.ended || p.child.pid <= 0;
}

// Takes what the part wrote on its standard output: whole lines go on to
// ours, except the first beginning with `wanted`, which is returned in
// `line` (true).  At its end, what is left goes on too.
bool take_output(Part& p, const std::string& wanted, std::string* line) {
    if (p.child.stdout_fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    bool closed = false;
    while ((n = ::read(p.child.stdout_fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more now
        }
        p.pending.append(buffer, static_cast<size_t>(n));
    }
    if (n == 0) closed = true;
    bool found = false;
    for (size_t end; (end = p.pending.find('\n')) != std::string::npos;) {
        std::string text = p.pending.substr(0, end);
        p.pending.erase(0, end + 1);
        if (!found && line && !wanted.empty() && text.rfind(wanted, 0) == 0) {
            *line = text.substr(wanted.size());
            found = true;
            continue;
        }
        std::fprintf(stdout, "%s\n", text.c_str());
    }
    if (closed) {
        if (!p.pending.empty()) std::fprintf(stdout, "%s\n", p.pending.c_str());
        p.pending.clear();
        ::close(p.child.stdout_fd);
        p.child.stdout_fd = -1;
    }
    std::fflush(stdout);
    return found;
}

bool start_part(Part& p, const ChildSpec& spec) {
    std::string error;
    if (!start_child(spec, p.child, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Ends a part that is still running: SIGTERM to its process group, and
// SIGKILL if it has not ended within a few seconds.
void end_part(Part& p) {
    if (!p.running()) return;
    p.asked_to_end = true;
    signal_child(p.child.pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPartEndWaitMs);
    while (!has_ended(p) && std::chrono::steady_clock::now() < until) {
        wait_for_children({p.child.stdout_fd}, 100);
        take_output(p, "", nullptr);
    }
    if (!has_ended(p)) {
        std::fprintf(stderr, "kwatch: %s did not end within %d s: killed\n", p.name.c_str(),
                     kPartEndWaitMs / 1000);
        signal_child(p.child.pid, SIGKILL);
        while (!has_ended(p)) wait_for_children({}, 100);
    }
    take_output(p, "", nullptr);
}

// A part that ended without being asked to: told in one line.
bool ended_by_itself(Part& p) {
    if (p.asked_to_end || !has_ended(p) || p.child.pid <= 0) return false;
    return true;
}

void tell_end(const Part& p) {
    std::fprintf(stderr, "kwatch: %s %s\n", p.name.c_str(), describe_end(p.status).c_str());
}

// Runs a part to its end; false when a stop was asked for on the way (the
// part is then ended).
bool run_to_end(Part& p) {
    while (!has_ended(p)) {
        if (stop_asked()) {
            end_part(p);
            return false;
        }
        wait_for_children({p.child.stdout_fd}, 250);
        take_output(p, "", nullptr);
    }
    take_output(p, "", nullptr);
    return true;
}

enum class Wait { kFound, kEnded, kStopped, kTimedOut };

// Waits for the part's line beginning with `wanted`.
Wait wait_for_line(Part& p, const std::string& wanted, std::string& line) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    for (;;) {
        if (take_output(p, wanted, &line)) return Wait::kFound;
        if (has_ended(p)) return Wait::kEnded;
        if (stop_asked()) return Wait::kStopped;
        if (std::chrono::steady_clock::now() >= until) return Wait::kTimedOut;
        wait_for_children({p.child.stdout_fd}, 250);
    }
}

// The chain, ended in the order that loses nothing: kfeed first (what it
// sent whole is on the line), then the monitor once it has taken that, then
// rxbuffer.
void end_chain(Part& feed, Part& monitor, Part& resident) {
    const bool feed_was_running = feed.running();
    end_part(feed);
    if (feed_was_running && monitor.running()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
        while (!has_ended(monitor) && std::chrono::steady_clock::now() < until)
            wait_for_children({}, 100);
    }
    end_part(monitor);
    end_part(resident);
}

// --- the steps before the chain ---------------------------------------------

std::string user_kits_dir() {
    const std::string base = user_data_dir();
    return base.empty() ? base : base + "/kits";
}

// Makes the kit of a region with the region-kit script, into a folder
// beside its place that is renamed there once it is complete.
bool make_region_kit(const Region& region, const std::string& dir) {
    const std::string maker = find_kit_maker();
    if (maker.empty()) {
        std::fprintf(stderr, "kwatch: cannot find kestra-kit (the region-kit script)\n");
        return false;
    }
    if (!make_user_dirs(fs::path(dir).parent_path().string())) {
        std::fprintf(stderr, "kwatch: %s: %s\n", fs::path(dir).parent_path().c_str(),
                     std::strerror(errno));
        return false;
    }
    const std::string building =
        (fs::path(dir).parent_path() / ("." + region.name + ".new")).string();
    std::error_code ec;
    fs::remove_all(building, ec);
    std::fprintf(stderr, "kwatch: making the kit of %s in %s (once; it is kept)\n",
                 region.text.c_str(), dir.c_str());
    Part maker_part{"kestra-kit", {}, false, false, 0, {}};
    ChildSpec spec;
    spec.program = "/bin/sh";
    spec.argv = {"sh", maker, "-t", "KESTRA - region " + region.text, region.text, building};
    spec.foreground = true;  // it may ask for a password to install packages
    if (!start_part(maker_part, spec)) return false;
    if (!run_to_end(maker_part)) return false;
    if (maker_part.status != 0 || !fs::is_regular_file(fs::path(building) / "KESTRA.INI", ec)) {
        tell_end(maker_part);
        fs::remove_all(building, ec);
        return false;
    }
    fs::rename(building, dir, ec);
    if (ec) {
        std::fprintf(stderr, "kwatch: %s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// The feed's URLs and whether they hold {start}.
struct FeedChoice {
    std::string name;  // the named feed, or the URL
    std::string live;
    int live_days = 0;
    std::string history;
};

bool choose_feed(const KwatchOptions& o, const GeoBox& box, FeedChoice& c, std::string& error) {
    const std::string asked = o.feed.empty() ? default_feed_name(box) : o.feed;
    FeedQuery q;
    q.box = box;
    q.limit = kDefaultListCapacity;
    q.min_magnitude = o.min_magnitude;
    c.name = asked;
    if (const NamedFeed* f = find_named_feed(asked)) {
        const char* base = std::getenv("KESTRA_FEED_BASE");
        const std::string b = base ? base : "";
        c.live = with_feed_base(fill_feed_url(f->live, q), b);
        c.live_days = f->live_days;
        if (f->level && (!q.min_magnitude || *q.min_magnitude < *f->level))
            q.min_magnitude = f->level;
        c.history = with_feed_base(fill_feed_url(f->history, q), b);
        return true;
    }
    if (asked.rfind("http://", 0) == 0 || asked.rfind("https://", 0) == 0) {
        c.live = c.history = fill_feed_url(asked, q);
        c.live_days = 1;
        return true;
    }
    error = "--feed: no feed named \"" + asked + "\" (kwatch --feeds lists them), nor a URL";
    return false;
}

void list_feeds() {
    std::printf("%-24s %-8s %s\n", "name", "format", "what");
    for (const NamedFeed& f : named_feeds())
        std::printf("%-24s %-8s %s\n                                  %s\n", f.name.c_str(),
                    f.format.c_str(), f.what.c_str(), f.live.c_str());
    std::printf(
        "\nA feed's URL may be given instead (--feed URL); {west} {south} {east} {north}\n"
        "{east180} {limit} {&minmagnitude} and {start} in it are filled as for the named\n"
        "feeds.  The history of a GeoJSON summary comes from the USGS event service.\n");
}

// kfeed's --min-magnitude, when one is asked for.
void add_magnitude(const KwatchOptions& o, std::vector<std::string>& args) {
    if (!o.min_magnitude) return;
    char m[32];
    std::snprintf(m, sizeof m, "%g", *o.min_magnitude);
    args.push_back("--min-magnitude");
    args.push_back(m);
}

// One whole kfeed run of the history into history.txt, and kdecode of it
// into the list data file.  False when kwatch is to end (a stop, or a data
// file that cannot be written); a feed that cannot be read is told and
// the live feed goes on from there.
bool fill_history(const KwatchOptions& o, const FeedChoice& feed, const std::string& kfeed,
                  const std::string& kdecode, const std::string& work, bool& failed) {
    failed = false;
    std::error_code ec;
    std::vector<std::string> args = {"kfeed",   "--url",       feed.history, "--once",
                                     "--lines", "history.txt", "--state",    "kfeed.state",
                                     "--ini",   "KESTRA.INI"};
    if (feed.history.find("{start}") != std::string::npos) {
        args.push_back("--days");
        args.push_back(std::to_string(o.history_days));
    }
    add_magnitude(o, args);
    std::fprintf(stderr, "kwatch: the last %lld days of the feed: %s\n",
                 static_cast<long long>(o.history_days), feed.history.c_str());
    Part history{"kfeed", {}, false, false, 0, {}};
    ChildSpec spec;
    spec.program = kfeed;
    spec.argv = args;
    spec.cwd = work;
    if (!start_part(history, spec)) return failed = true, false;
    if (!run_to_end(history)) return false;
    if (history.status != 0)
        std::fprintf(stderr,
                     "kwatch: the feed's history could not be read (kfeed %s); the live feed "
                     "fills the list\n",
                     describe_end(history.status).c_str());
    // The messages written, also those of an earlier run that ended before
    // they were decoded: the decoder loads the list first, so what the list
    // holds already is not written twice.
    if (!fs::exists(fs::path(work) / "history.txt", ec)) return true;
    Part decode{"kdecode", {}, false, false, 0, {}};
    spec.program = kdecode;
    spec.argv = {"kdecode",
                 "--ini",
                 "KESTRA.INI",
                 "--data",
                 "kestra.dat",
                 "--history",
                 std::to_string(o.history_days),
                 "--lines",
                 "history.txt"};
    spec.quiet_stdout = true;
    if (!start_part(decode, spec)) return failed = true, false;
    if (!run_to_end(decode)) return false;
    if (decode.status != 0) {
        tell_end(decode);
        return failed = true, false;
    }
    fs::remove(fs::path(work) / "history.txt", ec);
    return true;
}

}  // namespace

bool parse_kwatch_arguments(int argc, const char* const* argv, KwatchOptions& o,
                            std::string& error) {
    int own = argc;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            own = i;
            break;
        }
    for (int i = own + 1; i < argc; ++i) o.monitor.push_back(argv[i]);
    std::ostringstream err;
    LongOptions args(own, argv, "kwatch", err);
    auto fail = [&](const std::string& text) {
        error = text.empty() ? err.str() : "kwatch: " + text + "\n";
        if (!error.empty() && error.back() == '\n') error.pop_back();
        return false;
    };
    while (args.next()) {
        const std::string& name = args.name();
        std::string v;
        if (name == "--help" || name == "--feeds") {
            if (!args.no_value()) return fail("");
            (name == "--help" ? o.help : o.list_feeds) = true;
        } else if (name == "--kit") {
            if (!args.take_value(v)) return fail("");
            if (v.empty()) return fail("--kit: needs a folder or a kit's name");
            o.kit = v;
        } else if (name == "--region") {
            if (!args.take_value(v)) return fail("");
            Region r;
            if (!read_region(v, r))
                return fail(
                    "--region: WEST/EAST/SOUTH/NORTH in degrees (west < east, south < north)");
            o.region = v;
        } else if (name == "--feed") {
            if (!args.take_value(v)) return fail("");
            if (v.empty()) return fail("--feed: needs a feed's name or URL");
            o.feed = v;
        } else if (name == "--interval") {
            if (!args.take_value(v)) return fail("");
            if (!read_whole_number(v, 1, 86400, o.interval_s))
                return fail("--interval: a whole number of seconds, 1 to 86400");
        } else if (name == "--history") {
            if (!args.take_value(v)) return fail("");
            if (!read_whole_number(v, 1, 3650, o.history_days))
                return fail("--history: a whole number of days, 1 to 3650");
            o.history_given = true;
        } else if (name == "--min-magnitude") {
            if (!args.take_value(v)) return fail("");
            double m = 0;
            if (!read_option_number(v, m) || m < -10 || m > 10)
                return fail("--min-magnitude: a magnitude from -10 to 10");
            o.min_magnitude = m;
        } else {
            args.unrecognized();
            return fail("");
        }
    }
    if (!o.kit.empty() && !o.region.empty()) return fail("give at most one of --kit and --region");
    return true;
}

bool monitor_arguments(const KwatchOptions& o, std::vector<std::string>& args, std::string& error) {
    bool alarm_given = false, silence_given = false;
    for (const std::string& a : o.monitor) {
        const std::string rest = a.size() > 1 && a[0] == '/' ? a.substr(1) : std::string();
        const char letter = rest.empty() ? 0 : static_cast<char>(std::toupper(rest[0]));
        const char* own = nullptr;
        if (letter == 'C' || starts_ignoring_case(rest, "NOC"))
            own = "kwatch gives the monitor its pager line itself";
        else if (letter == 'I' || letter == 'L')
            own =
                "kwatch runs the monitor in the kit's working folder, on its KESTRA.INI and "
                "kestra.dat (choose the kit with --kit)";
        else if (letter == 'H')
            own = "give kwatch --history DAYS (the history fill and the monitor's /H)";
        if (own) {
            error = "\"" + a + "\": " + own;
            return false;
        }
        if ((letter == 'A' && !equal_ignoring_case(rest, "ARC")) ||
            starts_ignoring_case(rest, "NOA"))
            alarm_given = true;
        if (starts_ignoring_case(rest, "PL")) silence_given = true;
    }
    args = {kMonitorPort, "/H" + std::to_string(o.history_days)};
    if (!alarm_given && !o.alarm_kept) args.push_back("/A5.0");
    if (!silence_given) args.push_back("/PL1");
    args.insert(args.end(), o.monitor.begin(), o.monitor.end());
    return true;
}

void take_kept_settings(const std::string& path, KwatchOptions& o) {
    SettingsParse kept;
    std::string why;
    if (!read_user_settings(path, kept, why)) return;
    o.alarm_kept = kept.values.alarm_enabled || kept.values.alarm_magnitude;
    const std::optional<int> days = kept.values.history_days;
    if (!o.history_given && days && *days >= 1 && *days <= 3650) o.history_days = *days;
}

int64_t list_floor_ms(const std::string& data_file, int capacity, int64_t history_days,
                      int64_t now) {
    const int64_t start = now - history_days * 86400 * 1000;
    std::FILE* f = std::fopen(data_file.c_str(), "rb");
    if (!f) return start;
    ListReplay replay;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        replay.take_bytes(std::string_view(buffer, n));
    std::fclose(f);
    replay.finish_input();
    std::vector<int64_t> times;
    for (const ReplayedEvent* e : replay.events()) {
        const int64_t t = event_unix_ms(e->record);
        if (t >= start) times.push_back(t);
    }
    if (capacity <= 0 || times.size() < static_cast<size_t>(capacity)) return start;
    return times[times.size() - static_cast<size_t>(capacity)];
}

int kwatch_main(int argc, const char* const* argv) {
    KwatchOptions o;
    std::string error;
    if (!parse_kwatch_arguments(argc, argv, o, error)) {
        std::fprintf(stderr, "%s\nTry 'kwatch --help'.\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.list_feeds) {
        list_feeds();
        return 0;
    }
    take_kept_settings(user_settings_path(), o);
    std::vector<std::string> monitor_args;
    if (!monitor_arguments(o, monitor_args, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 2;
    }
    // From here a stop ends kwatch through its own steps (a kit being made,
    // the history, the chain).
    install_signal_handlers();
    ::signal(SIGPIPE, SIG_IGN);  // a closed terminal must not end kwatch before its parts
    const std::string user_dir = user_data_dir();
    if (user_dir.empty()) {
        std::fprintf(stderr, "kwatch: no per-user folder: set HOME (or XDG_DATA_HOME)\n");
        return 1;
    }

    // The kit.
    KitPlaces places{user_kits_dir(), program_data_dir()};
    Kit kit;
    if (!o.region.empty()) {
        Region region;
        read_region(o.region, region);
        kit.name = region.name;
        kit.dir = places.user_kits + "/" + region.name;
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(kit.dir) / "KESTRA.INI", ec) &&
            !make_region_kit(region, kit.dir))
            return stop_asked() ? 0 : 1;
    } else if (!o.kit.empty()) {
        if (!find_kit(o.kit, places, kit, error)) {
            std::fprintf(stderr, "kwatch: --kit: %s\n", error.c_str());
            return 2;
        }
    } else if (!default_kit(places, kit, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 1;
    }
    GeoBox box;
    const std::string ini = kit.dir + "/KESTRA.INI";
    if (!configured_view_box(ini, box)) {
        std::fprintf(stderr, "kwatch: the map view of %s is not valid\n", ini.c_str());
        return 1;
    }
    FeedChoice feed;
    if (!choose_feed(o, box, feed, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 2;
    }

    // The working folder, one kwatch at a time.
    const std::string work = user_dir + "/" + kit.name;
    if (!make_user_dirs(work)) {
        std::fprintf(stderr, "kwatch: %s: %s\n", work.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string lock_path = work + "/kwatch.lock";
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock < 0)
            std::fprintf(stderr, "kwatch: %s: %s\n", lock_path.c_str(), std::strerror(errno));
        else
            std::fprintf(stderr,
                         "kwatch: the kit \"%s\" is watched already (by the kwatch "
                         "holding %s)\n",
                         kit.name.c_str(), lock_path.c_str());
        return 1;
    }
    if (!link_kit_files(kit.dir, work, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 1;
    }

    // The programs.
    struct Program {
        const char* name;
        const char* in_build_tree;
        std::string path;
    };
    Program programs[] = {{"kfeed", "tools/kfeed/kfeed", {}},
                          {"kdecode", "tools/kdecode/kdecode", {}},
                          {"rxbuffer", "resident/rxbuffer", {}},
                          {"kestra", "app/kestra", {}}};
    for (Program& p : programs) {
        p.path = find_program(p.name, p.in_build_tree);
        if (p.path.empty()) {
            std::fprintf(stderr, "kwatch: cannot find %s (beside kwatch, in %s)\n", p.name,
                         program_dir().c_str());
            return 1;
        }
    }
    const std::string& kfeed = programs[0].path;
    const std::string& kdecode = programs[1].path;
    const std::string& rxbuffer = programs[2].path;
    const std::string& kestra = programs[3].path;

    // rxbuffer's folder, of this kit's own, so that a resident buffer of a
    // real pager and other kits' chains are left alone.
    const std::string runtime_base = resident_runtime_dir(&error, true);
    if (runtime_base.empty()) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 1;
    }
    // Named by a hash of the kit's name, so that the socket's path stays short.
    uint32_t hash = 2166136261u;
    for (unsigned char c : kit.name) hash = (hash ^ c) * 16777619u;
    char runtime_name[16];
    std::snprintf(runtime_name, sizeof runtime_name, "kw-%08x", static_cast<unsigned>(hash));
    const std::string runtime = runtime_base + "/" + runtime_name;

    std::fprintf(stderr, "kwatch: kit %s (%s), feed %s; working files in %s\n", kit.name.c_str(),
                 kit.dir.c_str(), feed.name.c_str(), work.c_str());
    bool failed = false;
    if (!fill_history(o, feed, kfeed, kdecode, work, failed)) return failed ? 1 : 0;

    Part feeder{"kfeed", {}, false, false, 0, {}};
    Part resident{"rxbuffer", {}, false, false, 0, {}};
    Part monitor{"kestra", {}, false, false, 0, {}};
    auto give_up = [&](Part* told) {
        if (told) tell_end(*told);
        end_chain(feeder, monitor, resident);
        return told || !stop_asked() ? 1 : 0;
    };

    // kfeed on its pseudo-terminal.
    {
        ChildSpec spec;
        spec.program = kfeed;
        spec.argv = {"kfeed",
                     "--url",
                     feed.live,
                     "--interval",
                     std::to_string(o.interval_s),
                     "--pty",
                     "--settings",
                     kLineSettings,
                     "--state",
                     "kfeed.state",
                     "--ini",
                     "KESTRA.INI",
                     "--not-before",
                     iso_time(list_floor_ms(work + "/kestra.dat", kDefaultListCapacity,
                                            o.history_days, calendar_now_ms())),
                     "--activity"};
        if (feed.live.find("{start}") != std::string::npos) {
            spec.argv.push_back("--days");
            spec.argv.push_back(std::to_string(feed.live_days));
        }
        add_magnitude(o, spec.argv);
        spec.cwd = work;
        spec.pipe_stdout = true;
        if (!start_part(feeder, spec)) return 1;
    }
    // Waits for a part's line of its start; the status to end with when
    // it does not come.
    auto started = [&](Part& p, const std::string& wanted, std::string& line) -> int {
        switch (wait_for_line(p, wanted, line)) {
            case Wait::kFound:
                return -1;
            case Wait::kEnded:
                return give_up(&p);
            case Wait::kStopped:
                return give_up(nullptr);
            case Wait::kTimedOut:
                std::fprintf(stderr, "kwatch: %s did not start within %d s\n", p.name.c_str(),
                             kStartWaitMs / 1000);
                give_up(nullptr);
                return 1;
        }
        return 1;
    };
    std::string pty;
    if (const int status = started(feeder, "kfeed: pager on ", pty); status >= 0) return status;
    const std::vector<std::string> line_env = {"KESTRA_COM1=" + pty,
                                               "KESTRA_RUNTIME_DIR=" + runtime};

    // rxbuffer on the line, in the foreground of kwatch.
    {
        ChildSpec spec;
        spec.program = rxbuffer;
        spec.argv = {"rxbuffer", kResidentPort, "--foreground"};
        spec.env = line_env;
        spec.cwd = work;
        spec.pipe_stdout = true;
        if (!start_part(resident, spec)) {
            give_up(nullptr);
            return 1;
        }
    }
    std::string installed;
    if (const int status = started(resident, "Pager buffer installed.", installed); status >= 0)
        return status;

    // The monitor, in the working folder.  Started without a folder in its
    // name, it reads the kit's station databases from there.
    {
        ChildSpec spec;
        spec.program = kestra;
        spec.argv = {"kestra"};
        spec.argv.insert(spec.argv.end(), monitor_args.begin(), monitor_args.end());
        spec.env = line_env;
        spec.cwd = work;
        if (!start_part(monitor, spec)) {
            give_up(nullptr);
            return 1;
        }
    }

    // Until the monitor quits, a part ends by itself, or a signal.
    for (;;) {
        take_output(feeder, "", nullptr);
        take_output(resident, "", nullptr);
        if (has_ended(monitor)) {
            if (monitor.status == 0) {
                end_chain(feeder, monitor, resident);
                return 0;
            }
            return give_up(&monitor);
        }
        if (ended_by_itself(feeder)) return give_up(&feeder);
        if (ended_by_itself(resident)) return give_up(&resident);
        if (stop_asked()) return give_up(nullptr);
        wait_for_children({feeder.child.stdout_fd, resident.child.stdout_fd}, 250);
    }
}

}  // namespace kestra
