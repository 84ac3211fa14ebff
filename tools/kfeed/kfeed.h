// kfeed: turns a public earthquake feed (GeoJSON or QuakeML, from a URL
// polled at an interval or from a file) into the broadcast's messages and
// writes them to the monitor's pager line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/kfeed/feeder.h"

namespace kestra {

struct KfeedOptions {
    std::string url;                    // --url
    std::string file;                   // --file
    bool follow = false;                // --follow
    int64_t interval_s = 60;            // --interval
    int64_t timeout_s = 30;             // --timeout
    std::string device;                 // --device, or from --port
    bool create_pty = false;            // --pty
    std::string lines;                  // --lines FILE ("-" or none: standard output)
    uint8_t settings = 0x83;            // --port COMn:settings, --settings
    int32_t baud = 0;                   // --baud: another rate than the settings' (0: theirs)
    std::string state = "kfeed.state";  // --state
    std::string ini = "KESTRA.INI";     // --ini
    bool ini_given = false;
    std::optional<GeoBox> box;             // --bbox
    std::optional<double> min_magnitude;   // --min-magnitude
    bool once = false;                     // --once
    std::optional<int64_t> days;           // --days: {start} in the URL
    std::optional<int64_t> not_before_ms;  // --not-before
    bool activity = false;                 // --activity
    bool help = false;
};

// The URL with every "{start}" replaced by the GMT time `start_s` (seconds
// since 1970) as YYYY-MM-DDTHH:MM:SS.
std::string url_with_start(const std::string& url, int64_t start_s);

// The pager activity page kfeed sends after every poll that reached the
// feed with --activity: the monitor takes it as a sign of life only.
inline constexpr char kActivityPage[] = "A kfeed polled";

// The usage text (--help).
extern const char kKfeedUsage[];

// Reads the command line; false with `error` set when it is not usable.
bool parse_kfeed_arguments(int argc, const char* const* argv, KfeedOptions& options,
                           std::string& error);

// The monitor's configured view, as it shows it on its first screen
// (640 x 480 with the menu bar), from the configuration file: the box of
// its edges.  False when the view is not valid.
bool configured_view_box(const std::string& ini, GeoBox& box);

int kfeed_main(int argc, const char* const* argv);

}  // namespace kestra
