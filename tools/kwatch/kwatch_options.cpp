// kwatch's command line, the monitor's arguments it gives, and what it
// takes from the monitor's kept settings.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/long_options.h"
#include "tools/kwatch/kits.h"
#include "tools/kwatch/kwatch.h"
#include "ui/settings_file.h"

namespace kestra {

namespace {

const char kMonitorPort[] = "/COM1:9600";  // the pager line between kfeed and the monitor

// Only `a` is folded to upper case, so `b` must be given in capitals: "arc" equals "ARC", but
// nothing with a letter in it could equal "arc" as `b`.
bool equal_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// The length test comes first, so an `a` shorter than `b` is refused before its prefix is cut out
// and compared.
bool starts_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    return a.size() >= n && equal_ignoring_case(a.substr(0, n), b);
}

}  // namespace

bool parse_kwatch_arguments(int argc, const char* const* argv, KwatchOptions& o,
                            std::string& error) {
    // Without a "--", `own` stays at argc, so all arguments are kwatch's and the copy loop below
    // takes none. The search stops at the first "--"; a later one goes to the monitor like any
    // other argument.
    int own = argc;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            own = i;
            break;
        }
    for (int i = own + 1; i < argc; ++i) o.monitor.push_back(argv[i]);
    std::ostringstream err;
    LongOptions args(own, argv, "kwatch", err);
    // An empty `text` means that LongOptions has already written its message to `err`. One closing
    // newline is dropped in either case, so the caller gets the bare message.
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
            // The region is parsed only to refuse a bad one here; the options keep the text as
            // typed.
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
            if (!read_option_whole_number(v, 1, 86400, o.interval_s))
                return fail("--interval: a whole number of seconds, 1 to 86400");
        } else if (name == "--history") {
            if (!args.take_value(v)) return fail("");
            if (!read_option_whole_number(v, 1, 3650, o.history_days))
                return fail("--history: a whole number of days, 1 to 3650");
            // Lets take_kept_settings tell a typed --history 7 from the default 7, which a kept
            // setting may replace.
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
    // Tested after the loop, so that the order of the two options does not matter.
    if (!o.kit.empty() && !o.region.empty()) return fail("give at most one of --kit and --region");
    return true;
}

// Checks the user's options first and fills `args` only when none is refused; on failure `args` is
// left as it was. With the defaults and no options the result is /COM1:9600 /H7 /A5.0 /PL1.
bool monitor_arguments(const KwatchOptions& o, std::vector<std::string>& args, std::string& error) {
    bool alarm_given = false, silence_given = false;
    for (const std::string& a : o.monitor) {
        // An argument without a leading slash, or a lone "/", gives an empty `rest` and a zero
        // letter. It matches none of the tests below and is passed on unchanged.
        const std::string rest = a.size() > 1 && a[0] == '/' ? a.substr(1) : std::string();
        const char letter = rest.empty() ? 0 : static_cast<char>(std::toupper(rest[0]));
        const char* own = nullptr;
        // The first letter alone decides, in either case: "/com2:9600" is refused just as "/C" is.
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
        // "/ARC" also begins with A but does not count as an alarm choice, so /A5.0 is still added
        // beside it. An option beginning with "/NOA" does count, so the default is not set against
        // it.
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

// Must run after parse_kwatch_arguments, which sets `history_given`, and before monitor_arguments,
// which reads `alarm_kept` and `history_days`.
void take_kept_settings(const std::string& path, KwatchOptions& o) {
    SettingsParse kept;
    std::string why;
    if (!read_user_settings(path, kept, why)) return;
    o.alarm_kept = kept.values.alarm_enabled || kept.values.alarm_magnitude;
    const std::optional<int> days = kept.values.history_days;
    // A kept value out of range is ignored, not clamped: 0 or 4000 leaves the default of 7 days.
    if (!o.history_given && days && *days >= 1 && *days <= 3650) o.history_days = *days;
}

}  // namespace kestra
