// kfeed's command line.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/iso_time.h"
#include "core/long_options.h"
#include "pager/link.h"
#include "tools/kfeed/feed_parser.h"
#include "tools/kfeed/kfeed.h"

namespace kestra {

namespace {

// A whole number from `low` to `high`; false for an option without a value.
bool read_count(const char* text, int64_t low, int64_t high, int64_t& out) {
    // The null test comes first because the value lambda below gives nullptr for an option at the
    // end of the line; the number reader is then not called.
    return text && read_option_whole_number(text, low, high, out);
}

// One option into `o`; `targets` counts the line options.  False with
// `error` set when it is not usable.
bool read_kfeed_option(LongOptions& args, KfeedOptions& o, int& targets, std::string& error) {
    const std::string& a = args.name();
    // The option's value, or nullptr when there is none.
    std::string text;
    // The pointer refers to `text` and stays good until the next call, which overwrites it.
    // Calling this consumes an argument, so each branch calls it once and only when its option
    // takes a value.
    auto value = [&]() -> const char* { return args.take_value(text) ? text.c_str() : nullptr; };
    if (a == "--help") {
        o.help = true;
    } else if (a == "--url") {
        const char* v = value();
        // The comma expression sets `error` first and then returns false; the same form is used
        // for the failures below.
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
        // Each line option adds one, so a repeated --pty counts twice and is turned down just like
        // --pty with --device.
        ++targets;
    } else if (a == "--device") {
        const char* v = value();
        if (!v || !*v) return error = "--device: needs a path", false;
        o.device = v;
        ++targets;
    } else if (a == "--port") {
        // The callee words this failure itself: an empty string means success, and any other text
        // goes to the user unchanged.
        error = read_port_option(value(), o.device, o.settings);
        if (!error.empty()) return false;
        ++targets;
    } else if (a == "--settings") {
        const char* v = value();
        // Zero is success here. The settings byte is shared with --port, so the option read last
        // has the final say over what both write.
        if (!v || read_port_settings(v, o.settings) != 0)
            return error = "--settings: bad settings (as 9600,E,7,1)", false;
    } else if (a == "--baud") {
        int64_t n = 0;
        // Read into a 64-bit local because the reader fills an int64_t; the upper limit of 4000000
        // fits int32_t, so the cast below loses nothing. The lower limit keeps 0 free to mean that
        // no rate was given.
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
        // Recorded apart from the path, so that `--ini KESTRA.INI` can still be told from the
        // default of the same name.
        o.ini_given = true;
    } else if (a == "--bbox") {
        const char* v = value();
        // Read into a local first, so o.box stays unset unless the whole value was good.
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
        // The order matters: `end` is still null when there is no value. An empty value would
        // leave `end` at its terminator and pass as 0, hence the `*v` test; "4.5x" leaves it at
        // the x and fails. NaN compares false with both limits, so only isfinite stops it.
        if (!v || !*v || *end != '\0' || !std::isfinite(m) || m < -10 || m > 10)
            return error = "--min-magnitude: a magnitude from -10 to 10", false;
        o.min_magnitude = m;
    } else if (a == "--not-before") {
        const char* v = value();
        // The optional is empty both for a missing value and for a time that does not read, so one
        // test covers the two.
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
    return true;
}

}  // namespace

// The defaults and ranges are written out by hand here: a change to an initialiser in KfeedOptions
// or to a limit in read_kfeed_option needs the same change in this text.
const char kKfeedUsage[] =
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

// Only options that are given are written, so `o` must come in with its defaults. A repeated
// option that takes a value replaces the earlier one. Rules between options wait until all are
// read, so their order on the line does not matter to them.
bool parse_kfeed_arguments(int argc, const char* const* argv, KfeedOptions& o, std::string& error) {
    // The reader's own messages are not kfeed's: each option says its own.
    std::ostringstream unused;
    LongOptions args(argc, argv, "kfeed", unused);
    int targets = 0;
    while (args.next())
        if (!read_kfeed_option(args, o, targets, error)) return false;
    // Help skips the rules below, so `--help` needs no feed. It does not excuse an unusable
    // option, before or after it, since the loop has already read the whole line.
    if (o.help) return true;
    // Equal means both empty (no feed named) or both filled (two feeds named); either is refused.
    if (o.url.empty() == o.file.empty())
        return error = "give exactly one of --url and --file", false;
    if (o.follow && o.file.empty()) return error = "--follow goes with --file", false;
    if (o.once && o.url.empty()) return error = "--once goes with --url", false;
    // {start} and --days need each other: without the days the placeholder could not be filled,
    // and without the placeholder the days would have no effect. With --file the URL is empty, so
    // --days is refused there too.
    const bool has_start = o.url.find("{start}") != std::string::npos;
    if (o.days && !has_start) return error = "--days goes with a URL that holds {start}", false;
    if (has_start && !o.days) return error = "the URL holds {start}: give --days", false;
    // None at all is fine: the messages then go to standard output.
    if (targets > 1)
        return error = "give at most one of --pty, --device, --port and --lines", false;
    // The low two bits hold the data bits, with 2 for 7 and 3 for 8; the default 0x83 gives 3.
    // This is checked only for a serial line or pseudo-terminal, since --lines has no use for line
    // settings.
    if ((o.create_pty || !o.device.empty()) && (o.settings & 0x03) < 2)
        return error = "the messages need a line of 7 or 8 data bits", false;
    return true;
}

}  // namespace kestra
