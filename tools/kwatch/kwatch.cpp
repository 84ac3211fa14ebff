/*
 * Runs a map monitor on a live earthquake feed by starting and supervising other programs.
 * kwatch_main() settles the options, the kit, its map box and the feed, locks the kit's working
 * folder, fills the list from the feed's history and hands over to Chain. The chain starts in the
 * order of its data path, kfeed, rxbuffer, monitor, because the later parts need the
 * pseudo-terminal that kfeed names. The steps share their state through files in the working
 * folder, above all kestra.dat and kfeed.state.
 */
#include "tools/kwatch/kwatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/list_replay.h"
#include "core/quake_list.h"
#include "platform/floor_div.h"
#include "platform/processes.h"
#include "platform/resident_socket.h"
#include "platform/signals.h"
#include "platform/user_dirs.h"
#include "tools/kfeed/kfeed.h"
#include "tools/kwatch/feeds.h"
#include "tools/kwatch/kits.h"
#include "tools/kwatch/private/chain_parts.h"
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
// COM1 is the line that line_env_ ties to kfeed's pseudo-terminal through KESTRA_COM1.
const char kResidentPort[] = "COM1:9600";

// What a step returns when kwatch goes on; otherwise its exit status.
constexpr int kGoOn = -1;

// The wall clock, because the result is set against the times of events. The waits for child
// programs use the steady clock, which does not jump when the date is changed.
int64_t calendar_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// UTC, cut to the whole second below. floor_div() matters before 1970: -1 ms becomes second -1,
// 1969-12-31T23:59:59Z, where plain division would give 0. The text is empty when gmtime_r()
// fails.
std::string iso_time(int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(floor_div(ms, 1000));
    std::tm g{};
    char text[32] = "";
    if (gmtime_r(&t, &g)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &g);
    return text;
}

bool executable(const fs::path& p) {
    std::error_code ec;
    // The file test is needed because X_OK also succeeds on a folder that may be entered.
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The folder of the build tree kwatch runs from (its CMakeCache.txt two
// folders up), or empty when it is installed.
fs::path build_tree() {
    const fs::path dir = program_dir();
    if (dir.empty()) return {};
    // From TREE/tools/kwatch two steps up lead to TREE, and find_program() adds paths such as
    // tools/kfeed/kfeed to it.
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
    // An empty path tells the caller that neither place has the program.
    return {};
}

// The region-kit script: kestra-kit beside kwatch, else the source tree's.
std::string find_kit_maker() {
    const fs::path beside = fs::path(program_dir()) / "kestra-kit";
    if (executable(beside)) return beside.string();
    const fs::path script = fs::path(program_data_dir()) / "scripts" / "make-region-kit.sh";
    std::error_code ec;
    // Execute permission is not asked for, because make_region_kit() hands the script to /bin/sh.
    return fs::is_regular_file(script, ec) ? script.string() : std::string();
}

// --- the steps before the chain ---------------------------------------------

std::string user_kits_dir() {
    const std::string base = user_data_dir();
    // An empty base stays empty; with "/kits" added it would name a folder at the root.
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
    // The same parent folder keeps the later rename within one folder. The leading dot makes the
    // name invalid for valid_kit_name(), so a half-made kit is neither listed nor found by name.
    const std::string building =
        (fs::path(dir).parent_path() / ("." + region.name + ".new")).string();
    std::error_code ec;
    // A stop in an earlier run can leave its half-made folder behind; the script is to start
    // without it.
    fs::remove_all(building, ec);
    std::fprintf(stderr, "kwatch: making the kit of %s in %s (once; it is kept)\n",
                 region.text.c_str(), dir.c_str());
    Part maker_part{"kestra-kit", {}, false, false, 0, {}};
    ChildLaunch launch;
    launch.program = "/bin/sh";
    // region.text holds the same rounded numbers as the kit's name, so the kit made fits the name
    // it is kept under.
    launch.argv = {"sh", maker, "-t", "KESTRA - region " + region.text, region.text, building};
    launch.foreground = true;  // it may ask for a password to install packages
    if (!start_part(maker_part, launch)) return false;
    // False means that a stop was asked for. choose_kit() tells this from a failure by asking
    // end_asked() itself.
    if (!run_to_end(maker_part)) return false;
    // Exit status 0 is not enough: without KESTRA.INI the folder would not count as a kit, and
    // choose_kit() would make it again on each run.
    if (maker_part.status != 0 || !fs::is_regular_file(fs::path(building) / "KESTRA.INI", ec)) {
        tell_end(maker_part);
        fs::remove_all(building, ec);
        return false;
    }
    // The kit gets its final name only when it is complete, so a later run may use what it finds
    // there.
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
    // Goes to kfeed as --days, and only when `live` holds {start}.
    int live_days = 0;
    std::string history;
};

// Turns the name or URL asked for into filled URLs, leaving {start} for kfeed. The table of names
// is tried first, then an http or https URL; anything else is an error, for which kwatch_main()
// returns 2.
bool choose_feed(const KwatchOptions& o, const GeoBox& box, FeedChoice& c, std::string& error) {
    const std::string asked = o.feed.empty() ? default_feed_name(box) : o.feed;
    FeedQuery q;
    q.box = box;
    q.limit = kDefaultListCapacity;
    q.min_magnitude = o.min_magnitude;
    c.name = asked;
    if (const NamedFeed* f = find_named_feed(asked)) {
        // Replaces the address of named feeds only; a URL given by the user is used as it is.
        const char* base = std::getenv("KESTRA_FEED_BASE");
        const std::string b = base ? base : "";
        // Has to be filled before q.min_magnitude is raised below, so that the live URL carries
        // the user's own minimum.
        c.live = with_feed_base(fill_feed_url(f->live, q), b);
        c.live_days = f->live_days;
        // Keeps quakes out of the history that the live feed would not tell of. With usgs-2.5-day,
        // no minimum or one of 1.0 becomes 2.5, while 4.0 stays 4.0.
        if (f->level && (!q.min_magnitude || *q.min_magnitude < *f->level))
            q.min_magnitude = f->level;
        c.history = with_feed_base(fill_feed_url(f->history, q), b);
        return true;
    }
    if (asked.rfind("http://", 0) == 0 || asked.rfind("https://", 0) == 0) {
        // One URL serves both uses; where it holds {start}, the polls look back one day and the
        // history o.history_days.
        c.live = c.history = fill_feed_url(asked, q);
        c.live_days = 1;
        return true;
    }
    error = "--feed: no feed named \"" + asked + "\" (kwatch --feeds lists them), nor a URL";
    return false;
}

void list_feeds() {
    std::printf("%-24s %-8s %s\n", "name", "format", "what");
    // Shows the live templates with their placeholders, as no kit and so no box has been chosen
    // when --feeds runs.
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
    // kfeed is given the limit whatever the URL says, because the summaries' live URLs have no
    // place for a magnitude.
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
    // Set before anything can return, so that false with `failed` still false means a stop.
    // kwatch_main() makes exit status 0 of that and 1 of a failure.
    failed = false;
    std::error_code ec;
    std::vector<std::string> args = {"kfeed",   "--url",       feed.history, "--once",
                                     "--lines", "history.txt", "--state",    "kfeed.state",
                                     "--ini",   "KESTRA.INI"};
    // The days are of use only where the URL has a {start} to put them into.
    if (feed.history.find("{start}") != std::string::npos) {
        args.push_back("--days");
        args.push_back(std::to_string(o.history_days));
    }
    add_magnitude(o, args);
    std::fprintf(stderr, "kwatch: the last %lld days of the feed: %s\n",
                 static_cast<long long>(o.history_days), feed.history.c_str());
    Part history{"kfeed", {}, false, false, 0, {}};
    ChildLaunch launch;
    launch.program = kfeed;
    launch.argv = args;
    launch.cwd = work;
    // The comma expression sets `failed` and then returns false.
    if (!start_part(history, launch)) return failed = true, false;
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
    // `launch` is used again with its cwd unchanged, since the decoder's file names are relative
    // to the working folder too.
    launch.program = kdecode;
    launch.argv = {"kdecode",
                   "--ini",
                   "KESTRA.INI",
                   "--data",
                   "kestra.dat",
                   "--history",
                   std::to_string(o.history_days),
                   "--lines",
                   "history.txt"};
    launch.quiet_stdout = true;
    if (!start_part(decode, launch)) return failed = true, false;
    if (!run_to_end(decode)) return false;
    // Unlike an unreadable feed, a failed decoder ends kwatch. history.txt stays in place, so the
    // next run can decode its messages.
    if (decode.status != 0) {
        tell_end(decode);
        return failed = true, false;
    }
    // Removed only after a successful decode; until then it is the only copy of these messages
    // that this step relies on.
    fs::remove(fs::path(work) / "history.txt", ec);
    return true;
}

// The kit: made for --region on first use, found for --kit, else the
// default one.
int choose_kit(const KwatchOptions& o, Kit& kit) {
    std::string error;
    KitPlaces places{user_kits_dir(), program_data_dir()};
    if (!o.region.empty()) {
        Region region;
        read_region(o.region, region);
        kit.name = region.name;
        // kwatch_main() has already refused an empty user_data_dir(), so this path lies below the
        // user's folder.
        kit.dir = places.user_kits + "/" + region.name;
        std::error_code ec;
        // A finished kit is used without running the script again.
        if (!fs::is_regular_file(fs::path(kit.dir) / "KESTRA.INI", ec) &&
            !make_region_kit(region, kit.dir))
            return end_asked() ? 0 : 1;
    } else if (!o.kit.empty()) {
        if (!find_kit(o.kit, places, kit, error)) {
            std::fprintf(stderr, "kwatch: --kit: %s\n", error.c_str());
            // A kit the user named wrongly is a usage error, 2; a missing default kit is not the
            // user's wording and gives 1.
            return 2;
        }
    } else if (!default_kit(places, kit, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 1;
    }
    return kGoOn;
}

// The kit's working folder, one kwatch at a time: its lock is held until
// kwatch ends.
bool open_work_folder(const Kit& kit, const std::string& work) {
    if (!make_user_dirs(work)) {
        std::fprintf(stderr, "kwatch: %s: %s\n", work.c_str(), std::strerror(errno));
        return false;
    }
    const std::string lock_path = work + "/kwatch.lock";
    // O_CLOEXEC keeps the descriptor from programs that kwatch starts, which could otherwise hold
    // the lock after kwatch has ended.
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a second kwatch fail at once instead of waiting. On success the descriptor is
    // left open on purpose: closing it would release the lock, and the system does so when the
    // process ends.
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock < 0)
            std::fprintf(stderr, "kwatch: %s: %s\n", lock_path.c_str(), std::strerror(errno));
        else
            std::fprintf(stderr,
                         "kwatch: the kit \"%s\" is watched already (by the kwatch "
                         "holding %s)\n",
                         kit.name.c_str(), lock_path.c_str());
        return false;
    }
    std::string error;
    // Done under the lock, so two runs cannot change the same links at the same time.
    if (!link_kit_files(kit.dir, work, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The programs of the chain.
struct Programs {
    std::string kfeed, kdecode, rxbuffer, kestra;
};

// Runs before the history is fetched, so a missing program is told before any of them is started.
// The search stops at the first one not found.
bool find_programs(Programs& found) {
    struct Program {
        const char* name;
        const char* in_build_tree;
        // Points to the field of `found` that receives the path.
        std::string* path;
    };
    const Program programs[] = {{"kfeed", "tools/kfeed/kfeed", &found.kfeed},
                                {"kdecode", "tools/kdecode/kdecode", &found.kdecode},
                                {"rxbuffer", "resident/rxbuffer", &found.rxbuffer},
                                {"kestra", "app/kestra", &found.kestra}};
    for (const Program& p : programs) {
        *p.path = find_program(p.name, p.in_build_tree);
        if (p.path->empty()) {
            std::fprintf(stderr, "kwatch: cannot find %s (beside kwatch, in %s)\n", p.name,
                         program_dir().c_str());
            return false;
        }
    }
    return true;
}

// rxbuffer's folder, of this kit's own, so that a resident buffer of a
// real pager and other kits' chains are left alone.
bool kit_runtime_dir(const Kit& kit, std::string& runtime) {
    std::string error;
    // An empty result means failure, with the reason in `error`.
    const std::string runtime_base = resident_runtime_dir(&error, true);
    if (runtime_base.empty()) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return false;
    }
    // Named by a hash of the kit's name, so that the socket's path stays short.
    uint32_t hash = 2166136261u;
    // This is the 32-bit FNV-1a hash; the product wraps round, which is well defined for unsigned
    // numbers. The same kit name gives the same folder on every run.
    for (unsigned char c : kit.name) hash = (hash ^ c) * 16777619u;
    char runtime_name[16];
    // "kw-" and eight hex digits make 11 characters, which fit the 16 bytes with the closing zero.
    std::snprintf(runtime_name, sizeof runtime_name, "kw-%08x", static_cast<unsigned>(hash));
    runtime = runtime_base + "/" + runtime_name;
    return true;
}

// The live chain: kfeed on its pseudo-terminal, rxbuffer on that line and
// the monitor on it, until the monitor quits, a part ends by itself, or a
// stop is asked for.
class Chain {
  public:
    // Only references are kept, so the arguments must outlive the object. kwatch_main() passes its
    // own locals and calls run() in the same expression.
    Chain(const KwatchOptions& o, const FeedChoice& feed, const Programs& programs,
          const std::string& work, const std::string& runtime)
        : o_(o), feed_(feed), programs_(programs), work_(work), runtime_(runtime) {}

    // Starts each part only after the one before it has reported that it is ready. Once kfeed
    // runs, every early return has gone through give_up(), so that no part is left behind.
    int run(const std::vector<std::string>& monitor_args) {
        // Nothing else runs yet, so there is nothing to end.
        if (!start_feeder()) return 1;
        std::string pty;
        // What follows the prefix on kfeed's line is the path of its pseudo-terminal, which the
        // next two parts need.
        if (const int status = started(feeder_, "kfeed: pager on ", pty); status != kGoOn)
            return status;
        // rxbuffer and the monitor get the same two variables, so they agree on the line and on
        // the runtime folder.
        line_env_ = {"KESTRA_COM1=" + pty, "KESTRA_RUNTIME_DIR=" + runtime_};
        if (!start_resident()) {
            give_up(nullptr);
            return 1;
        }
        std::string installed;
        // The monitor must not start before the buffer is in place. Only the line's arrival
        // counts; the text after it is not used.
        if (const int status = started(resident_, "Pager buffer installed.", installed);
            status != kGoOn)
            return status;
        if (!start_monitor(monitor_args)) {
            give_up(nullptr);
            return 1;
        }
        return watch();
    }

  private:
    // The chain ended; 1 when a part ended by itself (told) or none was
    // asked to end, 0 for a stop.
    int give_up(Part* told) {
        // Told before the others are ended, so the cause comes ahead of any message about a part
        // that had to be killed.
        if (told) tell_end(*told);
        end_chain(feeder_, monitor_, resident_);
        // Groups as (told || !end_asked()) ? 1 : 0, so a part that ended by itself gives 1 even if
        // a stop was asked for as well.
        return told || !end_asked() ? 1 : 0;
    }

    // Waits for a part's line of its start; the status to end with when
    // it does not come.
    int started(Part& p, const std::string& wanted, std::string& line) {
        // On any result but kFound the chain has been ended by the time this returns, and the
        // caller has only to pass the status on.
        switch (wait_for_line(p, wanted, line)) {
            case Wait::kFound:
                return kGoOn;
            case Wait::kEnded:
                return give_up(&p);
            case Wait::kStopped:
                return give_up(nullptr);
            case Wait::kTimedOut:
                std::fprintf(stderr, "kwatch: %s did not start within %d s\n", p.name.c_str(),
                             kStartWaitMs / 1000);
                // The result is dropped, because a part that did not start in time gives 1 even if
                // a stop comes while the chain is being ended.
                give_up(nullptr);
                return 1;
        }
        return 1;
    }

    bool start_feeder() {
        ChildLaunch launch;
        launch.program = programs_.kfeed;
        // list_floor_ms() reads kestra.dat at this point, after fill_history() has decoded into
        // it, so the --not-before time takes account of the history just added.
        launch.argv = {"kfeed",
                       "--url",
                       feed_.live,
                       "--interval",
                       std::to_string(o_.interval_s),
                       "--pty",
                       "--settings",
                       kLineSettings,
                       "--state",
                       "kfeed.state",
                       "--ini",
                       "KESTRA.INI",
                       "--not-before",
                       iso_time(list_floor_ms(work_ + "/kestra.dat", kDefaultListCapacity,
                                              o_.history_days, calendar_now_ms())),
                       "--activity"};
        if (feed_.live.find("{start}") != std::string::npos) {
            launch.argv.push_back("--days");
            launch.argv.push_back(std::to_string(feed_.live_days));
        }
        add_magnitude(o_, launch.argv);
        launch.cwd = work_;
        // The pipe brings the line that started() waits for. watch() has to go on emptying it,
        // since kfeed would block on a full pipe.
        launch.pipe_stdout = true;
        return start_part(feeder_, launch);
    }

    // rxbuffer on the line, in the foreground of kwatch.
    bool start_resident() {
        ChildLaunch launch;
        launch.program = programs_.rxbuffer;
        // In the foreground, the process kwatch started stays the one it watches and signals.
        launch.argv = {"rxbuffer", kResidentPort, "--foreground"};
        launch.env = line_env_;
        launch.cwd = work_;
        launch.pipe_stdout = true;
        return start_part(resident_, launch);
    }

    // The monitor, in the working folder.  Started without a folder in its
    // name, it reads the kit's station databases from there.
    bool start_monitor(const std::vector<std::string>& monitor_args) {
        ChildLaunch launch;
        launch.program = programs_.kestra;
        launch.argv = {"kestra"};
        launch.argv.insert(launch.argv.end(), monitor_args.begin(), monitor_args.end());
        launch.env = line_env_;
        launch.cwd = work_;
        // The monitor's output is not piped, and so watch() reads only from the other two parts.
        return start_part(monitor_, launch);
    }

    // Each pass empties the pipes first, then looks for a reason to end: the monitor, the feeder,
    // the buffer, and last a stop. The first one found decides the exit status.
    int watch() {
        for (;;) {
            take_output(feeder_, "", nullptr);
            take_output(resident_, "", nullptr);
            // Asked first, so a monitor that quit with status 0 makes kwatch return 0 even if
            // another part ended in the same pass. Any other status is told and gives 1.
            if (has_ended(monitor_)) {
                if (monitor_.status == 0) {
                    end_chain(feeder_, monitor_, resident_);
                    return 0;
                }
                return give_up(&monitor_);
            }
            // Parts that kwatch asked to end do not count here, and watch() asks none before it
            // returns.
            if (ended_by_itself(feeder_)) return give_up(&feeder_);
            if (ended_by_itself(resident_)) return give_up(&resident_);
            if (end_asked()) return give_up(nullptr);
            // The time limit brings the loop round again even when the feeder and the buffer are
            // silent.
            wait_for_children({feeder_.child.stdout_fd, resident_.child.stdout_fd}, 250);
        }
    }

    const KwatchOptions& o_;
    const FeedChoice& feed_;
    const Programs& programs_;
    const std::string& work_;
    const std::string& runtime_;
    // Filled in run() once the pseudo-terminal is known, so kfeed itself is started without it.
    std::vector<std::string> line_env_;
    Part feeder_{"kfeed", {}, false, false, 0, {}};
    Part resident_{"rxbuffer", {}, false, false, 0, {}};
    Part monitor_{"kestra", {}, false, false, 0, {}};
};

}  // namespace

// Gives the time before which events need not be sent, because they are too old or would not fit
// the list. It is the start of the history, or a later time when the data file already holds
// `capacity` events since then.
int64_t list_floor_ms(const std::string& data_file, int capacity, int64_t history_days,
                      int64_t now) {
    // Seven days are 604,800,000 ms; the 64-bit history_days keeps the product from overflowing an
    // int.
    const int64_t start = now - history_days * 86400 * 1000;
    std::FILE* f = std::fopen(data_file.c_str(), "rb");
    // Without a readable data file, as on a kit's first run, only the age counts.
    if (!f) return start;
    ListReplay replay;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        replay.take_bytes(std::string_view(buffer, n));
    std::fclose(f);
    // Tells the replay that no more bytes follow, before its events are read.
    replay.finish_input();
    std::vector<int64_t> times;
    for (const ReplayedEvent* e : replay.events()) {
        const int64_t t = event_unix_ms(e->record);
        if (t >= start) times.push_back(t);
    }
    // With fewer events than the list holds there is still room, so the whole history period stays
    // open. The test also keeps the subtraction below from going under zero.
    if (capacity <= 0 || times.size() < static_cast<size_t>(capacity)) return start;
    // With a capacity of 512 and 600 times this is times[88], with 511 entries after it. It is the
    // 512th newest only as long as events() gives them in order of time.
    return times[times.size() - static_cast<size_t>(capacity)];
}

// Goes from the cheap checks to the lasting effects: options first, then the kit, its box and the
// feed, then the locked folder, the history and the chain. Bad usage returns 2 and other failures
// 1.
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
    // Has to come before monitor_arguments(), which builds the monitor's options from `o`.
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
    // Checked before choose_kit(), which builds paths on the same folder.
    const std::string user_dir = user_data_dir();
    if (user_dir.empty()) {
        std::fprintf(stderr, "kwatch: no per-user folder: set HOME (or XDG_DATA_HOME)\n");
        return 1;
    }

    Kit kit;
    if (const int status = choose_kit(o, kit); status != kGoOn) return status;
    GeoBox box;
    // Read from the kit's own folder, as the working folder has not been linked yet.
    const std::string ini = kit.dir + "/KESTRA.INI";
    if (!configured_view_box(ini, box)) {
        std::fprintf(stderr, "kwatch: the map view of %s is not valid\n", ini.c_str());
        return 1;
    }
    FeedChoice feed;
    // Needs the box, both for the URL's edges and for the default feed when none is named.
    if (!choose_feed(o, box, feed, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return 2;
    }
    const std::string work = user_dir + "/" + kit.name;
    Programs programs;
    std::string runtime;
    // The order counts: the lock is taken first, so a second kwatch on the same kit stops here,
    // before it could touch the history or the state file.
    if (!open_work_folder(kit, work) || !find_programs(programs) || !kit_runtime_dir(kit, runtime))
        return 1;

    std::fprintf(stderr, "kwatch: kit %s (%s), feed %s; working files in %s\n", kit.name.c_str(),
                 kit.dir.c_str(), feed.name.c_str(), work.c_str());
    bool failed = false;
    // A stop during the history is a normal end with status 0.
    if (!fill_history(o, feed, programs.kfeed, programs.kdecode, work, failed))
        return failed ? 1 : 0;
    return Chain(o, feed, programs, work, runtime).run(monitor_args);
}

}  // namespace kestra
